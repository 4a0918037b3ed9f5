// The field forms of the action stream: every integer and boolean is an int32, strings are
// archive strings. One call serialises a record's fields in order, in the archive's direction.
#pragma once

#include <afx.h>
#include <afxtempl.h>

// A list of strings that owns its elements, as the commands keep their choices and names.
class OwnedStringList : public CList<CString *, CString *>
{
public:
    OwnedStringList() : CList<CString *, CString *>(10) {}
    ~OwnedStringList() { mvDeleteAll(); }
    OwnedStringList(const OwnedStringList &) = delete;
    OwnedStringList &operator=(const OwnedStringList &) = delete;

    void mvDeleteAll();
    void mvAppend(const CString &s) { AddTail(new CString(s)); }
};

void gvSerializeField(CArchive &ar, CString &s);
void gvSerializeField(CArchive &ar, int &n);
// Written as 0 or 1; read as true only for exactly 1.
void gvSerializeField(CArchive &ar, bool &b);
// int32 count, then the strings; loading empties the list first.
void gvSerializeField(CArchive &ar, OwnedStringList &list);

template <class... Fields> void gvSerializeFields(CArchive &ar, Fields &...fields)
{
    (gvSerializeField(ar, fields), ...);
}
