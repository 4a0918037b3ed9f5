#pragma once
// The COM object of one row of the print dialog's file list, made each time the list control
// walks to a row. Its count is the RefObj count, shared by all four interfaces.
#include "FileInfo.h"
#include "XRefTree.h"

class PrintUIDlg;

class FileRefItemImp : public RefObj, public IFileRefItem, public IFileRefItem2, public IFileRefItem3, public IFileRefItemIcon
{
public:
    // The check-box column of the list.
    static constexpr long PrintColumn = 27;

    FileRefItemImp(FileInfo *pRow, PrintUIDlg *pOwner) : m_row(pRow), m_pOwner(pOwner) {}

    // A new item for a row with one reference for the caller, as IFileRefItem.
    static IFileRefItem *mpMake(FileInfo *pRow, PrintUIDlg *pOwner);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(RefObj::AddRef()); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(RefObj::Release()); }

    // IFileRefItem
    STDMETHODIMP StartChildWalk(long, long, IUnknown **ppoPosition) override;
    STDMETHODIMP NextChildItem(long, long, IUnknown *poPosition, IFileRefItem **ppoItem) override;
    STDMETHODIMP StartChildWalkAgain(long, long, IUnknown **ppoPosition) override;
    STDMETHODIMP NextChildItemFlagged(long, long, IUnknown *poPosition, long *plFlag, IFileRefItem **ppoItem) override;
    STDMETHODIMP GetStatusMessage(long, long *plKind, long *plValue, BSTR *pbsText) override;
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP GetName(long, BSTR *pbsName) override;
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
    STDMETHODIMP GetPath(long, BSTR *pbsPath) override;
    STDMETHODIMP GetCheckState(long, long, long lColumnId, long *plState, long *plEnabled) override;
    STDMETHODIMP SetCheckState(long, long, long, long lColumnId, long lValue) override;
    STDMETHODIMP GetStateValue(long lKind, long *plValue) override;
    STDMETHODIMP Reserved16() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved17() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved18() override { return E_NOTIMPL; }
    STDMETHODIMP GetItemId(BSTR *pbsId) override;

    // IFileRefItem2
    STDMETHODIMP StartSecondChildWalk(long, long, IUnknown **ppoPosition) override;

    // IFileRefItem3
    STDMETHODIMP GetProperty(long lProperty, long, VARIANT *pvValue) override;
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }

    // IFileRefItemIcon
    STDMETHODIMP GetIcon(VARIANT *pvIcon) override;

    // A walk of a position over rows, whose items have this owner: S_FALSE at its end.
    static HRESULT mlNextItem(IUnknown *poPosition, PrintUIDlg *pOwner, IFileRefItem **ppoItem);

private:
    static HRESULT mlStartWalk(const FileInfoList &rows, IUnknown **ppoPosition);

    RefPtr<FileInfo> m_row;
    PrintUIDlg *m_pOwner;
};
