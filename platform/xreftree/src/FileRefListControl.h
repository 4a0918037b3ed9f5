// The file-reference list control: a tree list window with a check box per row. It asks its host
// (IFileRefCmd) for its columns and rows and hands check-box changes back to the rows.
#pragma once
#include <atlbase.h>
#include <atlcom.h>
#include <commctrl.h>
#include <map>
#include <string>
#include <vector>
#include "XRefTree.h"
#include "resource.h"

class ATL_NO_VTABLE CFileRefListControl : public CComObjectRootEx<CComSingleThreadModel>,
                                          public CComCoClass<CFileRefListControl, &CLSID_FileRefListControl>,
                                          public IXRefTreeListCtrl
{
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_FILEREFLISTCONTROL)
    DECLARE_NOT_AGGREGATABLE(CFileRefListControl)

    BEGIN_COM_MAP(CFileRefListControl)
        COM_INTERFACE_ENTRY(IXRefTreeListCtrl)
    END_COM_MAP()

    void FinalRelease();

    // IXRefTreeListCtrl
    STDMETHOD(CreateCtrl)(long lParentWnd, long lLeft, long lTop, long lWidth, long lHeight, IFileRefCmd *poHost,
                          BSTR bsHostName) override;
    STDMETHOD(DestroyCtrl)() override;
    STDMETHOD(Reload)() override;
    STDMETHOD(Reserved6)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved7)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved8)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved9)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved10)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved11)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved12)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved13)() override { return E_NOTIMPL; }
    STDMETHOD(GetWindowHandle)(long *plWnd) override;

    // The list view inside the control's window.
    static constexpr int ListId = 1;
    // The column id of the check boxes.
    static constexpr long CheckColumn = 27;

private:
    struct Row
    {
        CComPtr<IFileRefItem> item;
        std::wstring id;
        int depth;
    };
    struct Column
    {
        long id;
        std::wstring caption;
    };

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnNotify(NMHDR *header);
    HRESULT LoadColumns();
    HRESULT AddRows(IUnknown *position, int depth, bool drawings, IFileRefItem *parent, std::vector<std::wstring> &path);
    HRESULT AddRow(IFileRefItem *item, int depth, std::vector<std::wstring> &path);
    std::wstring CellText(IFileRefItem *item, long columnId);
    void ShowRows();
    void ShowCheck(int index);
    void OnCheckChanged(int index);

    HWND m_hwnd = nullptr;
    HWND m_list = nullptr;
    HIMAGELIST m_images = nullptr;
    CComPtr<IFileRefCmd> m_host;
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    std::multimap<std::wstring, int> m_rowsById;
    bool m_showing = false;  // rows are being put into the list: no check change goes to a row
};

OBJECT_ENTRY_AUTO(CLSID_FileRefListControl, CFileRefListControl)
