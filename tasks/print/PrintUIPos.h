#pragma once
// A position of the list control's walk over rows: its own references to the rows, so that a
// rebuild of the rows does not disturb a walk in progress.
#include <unknwn.h>
#include "FileInfo.h"

// The position's private interface id: asked for it, a position answers with itself.
extern const IID IID_PrintUIPos;

class PrintUIPos : public RefObj, public IUnknown
{
public:
    explicit PrintUIPos(const FileInfoList &rows);

    // The row at the cursor, moving the cursor on; null at the end.
    FileInfo *mpNext();

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(RefObj::AddRef()); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(RefObj::Release()); }

    // The position behind an IUnknown that the control hands back; null (and the query's failure
    // in *phr) when it is none of ours.
    static RefPtr<PrintUIPos> mpFrom(IUnknown *pUnknown, HRESULT *phr);

private:
    FileInfoList m_rows;
    FileInfoList::Node *m_pCursor;
};
