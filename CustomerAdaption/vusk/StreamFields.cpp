/*
 * Stores or loads one field per call, the archive's own direction deciding which, so a single
 * sequence of fields serves both and their order cannot drift apart.
 */
#include "StreamFields.h"

void OwnedStringList::mvDeleteAll()
{
    for (POSITION pos = GetHeadPosition(); pos;)
        delete GetNext(pos);
    RemoveAll();
}

void gvSerializeField(CArchive &ar, CString &s)
{
    if (ar.IsStoring())
        ar << s;
    else
        ar >> s;
}

void gvSerializeField(CArchive &ar, int &n)
{
    if (ar.IsStoring())
        ar << n;
    else
        ar >> n;
}

void gvSerializeField(CArchive &ar, bool &b)
{
    int n = b ? 1 : 0;
    // When storing, n comes back unchanged, so the next line leaves b as it was.
    gvSerializeField(ar, n);
    b = n == 1;
}

void gvSerializeField(CArchive &ar, OwnedStringList &list)
{
    if (ar.IsStoring()) {
        ar << static_cast<int>(list.GetCount());
        for (POSITION pos = list.GetHeadPosition(); pos;)
            ar << *list.GetNext(pos);
        return;
    }
    list.mvDeleteAll();
    int nCount = 0;
    ar >> nCount;
    for (int i = 0; i < nCount; i++) {
        CString s;
        ar >> s;
        list.mvAppend(s);
    }
}
