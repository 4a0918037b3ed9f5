/*
 * Shows a host's tree of file references as a flat, indented list with check boxes. CreateCtrl
 * makes a container window with a list view inside; Reload then fetches the columns, walks the
 * host's items depth first into m_rows and fills the list from there. A list index is also an
 * index into m_rows, and m_rowsById gathers the places where the same id appears. A box the user
 * changes arrives through WindowProc and OnNotify, goes to the item and is read back for all its
 * places. m_showing is on while the control changes the list itself, so that those changes are not
 * taken for the user's.
 */
#include "FileRefListControl.h"
#include <commctrl.h>

namespace {

constexpr wchar_t WindowClass[] = L"XRefTreeListCtrl";

// Icons of the rows: a file, a file the host marks with an icon id of its own, a row with a status.
enum RowImage { e_imageFile, e_imageMarked, e_imageStatus };

struct OwnColumn
{
    long id;
    const wchar_t *caption;
    // In pixels; the list uses this width whatever widths the host sends.
    int width;
};
// The columns the control knows; ids it does not know are not shown.
const OwnColumn OwnColumns[] = {
    {0, L"Name", 200}, {1, L"Found In", 220}, {2, L"Configuration", 100}, {19, L"Version", 60}, {29, L"Status", 140},
};

const OwnColumn *FindOwnColumn(long id)
{
    for (const OwnColumn &column : OwnColumns)
        if (column.id == id)
            return &column;
    return nullptr;
}

// Takes over the string and frees it, so the caller's pointer is dead afterwards. A null BSTR
// gives an empty text, and the stored length is used, so embedded null characters survive.
std::wstring TakeText(BSTR text)
{
    std::wstring result = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return result;
}

// The instance of the module holding this code, which in a DLL differs from that of the process;
// the window class is registered and looked up under it.
HINSTANCE ThisModule()
{
    return _AtlBaseModule.GetModuleInstance();
}

// May be called for each new control: a class that is already registered counts as success.
bool RegisterWindowClass()
{
    WNDCLASSEXW wc = {sizeof wc};
    if (GetClassInfoExW(ThisModule(), WindowClass, &wc))
        return true;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    // The class starts with the default procedure, and CreateCtrl installs WindowProc later, so
    // messages sent during creation do not reach a control that is not ready.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = ThisModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows expects a system colour given as a brush to be raised by one, so that colour 0
    // differs from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = WindowClass;
    return RegisterClassExW(&wc) != 0;
}

} // namespace

// The window holds a raw pointer to this object, so it has to go before the object's memory does.
void CFileRefListControl::FinalRelease()
{
    DestroyCtrl();
}

STDMETHODIMP CFileRefListControl::CreateCtrl(long lParentWnd, long lLeft, long lTop, long lWidth, long lHeight,
                                             IFileRefCmd *poHost, BSTR)
{
    // Going through LONG_PTR sign-extends the 32-bit value, which is how a handle is widened in a
    // 64-bit process.
    HWND parent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(lParentWnd));
    if (!poHost || !IsWindow(parent))
        return E_INVALIDARG;
    if (m_hwnd)
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    if (!RegisterWindowClass())
        return HRESULT_FROM_WIN32(GetLastError());
    m_hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, WindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, lLeft, lTop,
                             lWidth, lHeight, parent, nullptr, ThisModule(), nullptr);
    if (!m_hwnd)
        return HRESULT_FROM_WIN32(GetLastError());
    // The pointer is stored before the procedure is swapped, so WindowProc finds its object from
    // the first message it receives.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
    // Until m_list is assigned, OnNotify ignores what the new list sends, because hwndFrom does
    // not match.
    m_list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, 0, 0,
                             lWidth, lHeight, m_hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ListId)),
                             ThisModule(), nullptr);
    if (!m_list) {
        // The error is read before the cleanup, whose own window calls could overwrite it.
        HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        DestroyCtrl();
        return hr;
    }
    ListView_SetExtendedListViewStyle(m_list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    int size = GetSystemMetrics(SM_CXSMICON);
    m_images = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 3, 0);
    // The order has to follow RowImage, whose values serve as image indexes: 0 plain, 1 marked, 2
    // status. Shared system icons must not be destroyed by the caller.
    for (LPCWSTR icon : {IDI_APPLICATION, IDI_INFORMATION, IDI_WARNING})
        ImageList_AddIcon(m_images, static_cast<HICON>(LoadImageW(nullptr, icon, IMAGE_ICON, size, size, LR_SHARED)));
    ListView_SetImageList(m_list, m_images, LVSIL_SMALL);
    // Stored last, so that after a failed creation Reload still refuses to run.
    m_host = poHost;
    return S_OK;
}

STDMETHODIMP CFileRefListControl::DestroyCtrl()
{
    if (m_hwnd) {
        // Cut the link first: messages sent during destruction then go to DefWindowProcW and no
        // longer reach this object.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
    // The list view is a child and was destroyed along with the container, so only its handle
    // needs clearing.
    m_hwnd = m_list = nullptr;
    if (m_images)
        ImageList_Destroy(m_images);
    m_images = nullptr;
    m_rows.clear();
    m_rowsById.clear();
    m_columns.clear();
    m_host.Release();
    return S_OK;
}

STDMETHODIMP CFileRefListControl::GetWindowHandle(long *plWnd)
{
    if (!plWnd)
        return E_POINTER;
    *plWnd = static_cast<long>(reinterpret_cast<LONG_PTR>(m_hwnd));
    return m_hwnd ? S_OK : E_UNEXPECTED;
}

// Rows are asked for anew; when the host cannot build them the rows shown before stay.
STDMETHODIMP CFileRefListControl::Reload()
{
    if (!m_host || !m_list)
        return E_UNEXPECTED;
    // Columns are fetched once and kept until DestroyCtrl. If the host named none that the control
    // knows, the next Reload asks again.
    HRESULT hr = m_columns.empty() ? LoadColumns() : S_OK;
    if (FAILED(hr))
        return hr;
    CComPtr<IUnknown> top;
    hr = m_host->BuildItemList(0, &top);
    if (FAILED(hr))
        return hr;
    m_rows.clear();
    m_rowsById.clear();
    std::vector<std::wstring> path;
    // A failure midway is not rolled back: the rows gathered so far are shown, the host's call is
    // still acknowledged, and the error is returned.
    hr = AddRows(top, 0, false, nullptr, path);
    ShowRows();
    m_host->AcknowledgeCall();
    return hr;
}

// Builds m_columns and the list's columns in step, so both share one index. Unknown ids leave no
// gap: for host ids 0, 7 and 19, id 7 is skipped and 19 becomes column 1.
HRESULT CFileRefListControl::LoadColumns()
{
    SAFEARRAY *ids = nullptr, *widths = nullptr;
    long flags = 0;
    HRESULT hr = m_host->GetColumns(&ids, &widths, &flags);
    if (FAILED(hr))
        return hr;
    long *data = nullptr;
    long count = 0;
    if (ids && SUCCEEDED(SafeArrayAccessData(ids, reinterpret_cast<void **>(&data)))) {
        count = static_cast<long>(ids->rgsabound[0].cElements);
        for (long i = 0; i < count; ++i) {
            const OwnColumn *own = FindOwnColumn(data[i]);
            if (!own)
                continue;
            BSTR caption = nullptr;
            std::wstring text = SUCCEEDED(m_host->GetColumnCaption(data[i], &caption)) ? TakeText(caption) : std::wstring();
            if (text.empty()) {
                SysFreeString(caption);
                text = own->caption;
            }
            m_columns.push_back(Column{data[i], text});
            LVCOLUMNW column = {LVCF_TEXT | LVCF_WIDTH};
            column.pszText = const_cast<wchar_t *>(m_columns.back().caption.c_str());
            column.cx = own->width;
            ListView_InsertColumn(m_list, static_cast<int>(m_columns.size() - 1), &column);
        }
        SafeArrayUnaccessData(ids);
    }
    // Both arrays that came from the host are released here.
    SafeArrayDestroy(ids);
    SafeArrayDestroy(widths);
    return S_OK;
}

// Walks a position to its end; each row is followed by its children and then its drawings. A row
// already on the way from the top is not shown again below itself.
HRESULT CFileRefListControl::AddRows(IUnknown *position, int depth, bool drawings, IFileRefItem *parent,
                                     std::vector<std::wstring> &path)
{
    // Each call moves the position on by one item. Top rows come from the host, and lower ones
    // from the parent item, with drawings read through its second interface.
    for (;;) {
        CComPtr<IFileRefItem> item;
        HRESULT hr;
        if (!parent) {
            hr = m_host->GetNextItem(0, position, &item);
        } else if (drawings) {
            CComQIPtr<IFileRefItem2> second(parent);
            hr = second ? second->NextChildItem(0, 0, position, &item) : E_NOINTERFACE;
        } else {
            hr = parent->NextChildItem(0, 0, position, &item);
        }
        if (FAILED(hr))
            return hr;
        // Either S_FALSE or a success without an item ends this level. A failure, in contrast,
        // travels up through all levels and stops the whole load.
        if (hr == S_FALSE || !item)
            return S_OK;
        hr = AddRow(item, depth, path);
        if (FAILED(hr))
            return hr;
    }
}

// Recurses with AddRows; path holds the ids from the top down to this row. If A contains B and B
// contains A, the inner A is skipped and the rows are A, B. If B sits under both A and C, it gets
// two rows, since only ancestors are checked.
HRESULT CFileRefListControl::AddRow(IFileRefItem *item, int depth, std::vector<std::wstring> &path)
{
    BSTR idText = nullptr;
    HRESULT hr = item->GetItemId(&idText);
    if (FAILED(hr))
        return hr;
    std::wstring id = TakeText(idText);
    for (const std::wstring &above : path)
        if (above == id)
            return S_OK;
    // The size before the push is the index of the new row; an id may have several entries.
    m_rowsById.emplace(id, static_cast<int>(m_rows.size()));
    m_rows.push_back(Row{item, id, depth});
    path.push_back(id);
    CComPtr<IUnknown> children;
    hr = item->StartChildWalk(0, 0, &children);
    if (SUCCEEDED(hr))
        hr = AddRows(children, depth + 1, false, item, path);
    CComQIPtr<IFileRefItem2> second(item);
    CComPtr<IUnknown> drawings;
    // A failed start here only means no drawings are shown, whereas a failed start of the child
    // walk above ends the load.
    if (SUCCEEDED(hr) && second && SUCCEEDED(second->StartSecondChildWalk(0, 0, &drawings)))
        hr = AddRows(drawings, depth + 1, true, item, path);
    // Reached on success and failure alike, so path is again what the caller passed in.
    path.pop_back();
    return hr;
}

// A value the item cannot supply leaves its cell empty instead of failing the row.
std::wstring CFileRefListControl::CellText(IFileRefItem *item, long columnId)
{
    BSTR text = nullptr;
    switch (columnId) {
    case 0:
        return SUCCEEDED(item->GetName(0, &text)) ? TakeText(text) : std::wstring();
    case 1:
        return SUCCEEDED(item->GetPath(0, &text)) ? TakeText(text) : std::wstring();
    case 2: {
        CComQIPtr<IFileRefItem3> third(item);
        CComVariant value;
        // A BSTR may be null to mean empty text, and std::wstring must not be built from a null
        // pointer, hence the test on the next line.
        if (third && SUCCEEDED(third->GetProperty(0, 0, &value)) && SUCCEEDED(value.ChangeType(VT_BSTR)))
            return V_BSTR(&value) ? V_BSTR(&value) : L"";
        return std::wstring();
    }
    case 19: {
        long version = 0;
        return SUCCEEDED(item->GetStateValue(8, &version)) ? std::to_wstring(version) : std::wstring();
    }
    case 29: {
        long kind = 0, value = 0;
        return SUCCEEDED(item->GetStatusMessage(0, &kind, &value, &text)) && kind == 36 ? TakeText(text) : std::wstring();
    }
    }
    return std::wstring();
}

void CFileRefListControl::ShowRows()
{
    // The list sends its change notifications during the calls below, and OnNotify drops them
    // while this is set.
    m_showing = true;
    // Painting is off during the fill; once it is back on, the list has to be invalidated to show
    // the result.
    SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(m_list);
    ListView_SetItemCount(m_list, static_cast<int>(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        IFileRefItem *item = m_rows[i].item;
        // The starting kind is not 36, so an item that reports nothing does not get the status
        // icon.
        long kind = 1, value = 0;
        BSTR status = nullptr;
        item->GetStatusMessage(0, &kind, &value, &status);
        SysFreeString(status);
        CComQIPtr<IFileRefItemIcon> icon(item);
        CComVariant iconId;
        // A status outranks the host's icon. The icon id itself is not used; it is enough that the
        // item supplied one.
        int image = kind == 36 ? e_imageStatus
            : icon && SUCCEEDED(icon->GetIcon(&iconId)) ? e_imageMarked : e_imageFile;
        std::wstring name = CellText(item, m_columns.empty() ? 0 : m_columns[0].id);
        LVITEMW row = {LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT};
        row.iItem = static_cast<int>(i);
        row.pszText = const_cast<wchar_t *>(name.c_str());
        row.iImage = image;
        // The list view counts the indent in icon widths, so depth 2 moves the row by two small
        // icons.
        row.iIndent = m_rows[i].depth;
        // Rows go in by ascending index into an unsorted list; sorting it would break the match
        // with m_rows.
        ListView_InsertItem(m_list, &row);
        for (size_t c = 1; c < m_columns.size(); ++c) {
            std::wstring text = CellText(item, m_columns[c].id);
            ListView_SetItemText(m_list, static_cast<int>(i), static_cast<int>(c), const_cast<wchar_t *>(text.c_str()));
        }
        ShowCheck(static_cast<int>(i));
    }
    SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_list, nullptr, TRUE);
    m_showing = false;
}

// A row whose box the host does not enable shows none.
void CFileRefListControl::ShowCheck(int index)
{
    // Both start at zero, so an item that does not answer shows no box.
    long state = 0, enabled = 0;
    m_rows[index].item->GetCheckState(0, 0, CheckColumn, &state, &enabled);
    // The old value is restored, not simply cleared, because ShowRows calls this with the flag
    // already on and still has rows to fill.
    bool showing = m_showing;
    m_showing = true;
    // The state image index sits in bits 12 to 15: 0 is no box, 1 is unchecked (0x1000) and 2 is
    // checked (0x2000).
    ListView_SetItemState(m_list, index, INDEXTOSTATEIMAGEMASK(enabled ? (state ? 2 : 1) : 0), LVIS_STATEIMAGEMASK);
    m_showing = showing;
}

// The user changed a box: the row takes it, then every place of the same row shows the row's state.
void CFileRefListControl::OnCheckChanged(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_rows.size())
        return;
    // Undoes the shift that ShowCheck applies: 0x2000 becomes 2, a checked box.
    UINT box = ListView_GetItemState(m_list, index, LVIS_STATEIMAGEMASK) >> 12;
    if (box == 0)
        return;
    // The result is not examined, since ShowCheck reads the state back from the item: if the item
    // did not take the change, the box returns to what the item reports.
    m_rows[index].item->SetCheckState(0, 0, 0, CheckColumn, box == 2 ? 1 : 0);
    // The range includes the changed row itself, so it is refreshed along with its other places.
    auto places = m_rowsById.equal_range(m_rows[index].id);
    for (auto place = places.first; place != places.second; ++place)
        ShowCheck(place->second);
}

LRESULT CFileRefListControl::OnNotify(NMHDR *header)
{
    if (header->hwndFrom != m_list || m_showing)
        return 0;
    auto *change = reinterpret_cast<NMLISTVIEW *>(header);
    // XOR leaves only the bits that changed: 0x1000 to 0x2000 gives 0x3000, a box change, while a
    // new selection leaves the masked part 0.
    bool boxChange = (change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK);
    if (!boxChange)
        return 0;
    if (header->code == LVN_ITEMCHANGING) {
        // A row without a box keeps having none.
        return (change->uOldState & LVIS_STATEIMAGEMASK) == 0 ? TRUE : FALSE;
    }
    if (header->code == LVN_ITEMCHANGED) {
        if (change->iItem >= 0) {
            OnCheckChanged(change->iItem);
        } else {
            // A negative index means that the change applies to all items, so each row is handled
            // in turn.
            for (int i = 0; i < static_cast<int>(m_rows.size()); ++i)
                OnCheckChanged(i);
        }
    }
    return 0;
}

LRESULT CALLBACK CFileRefListControl::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null before CreateCtrl stores the pointer and after DestroyCtrl clears it; the default
    // procedure handles messages then.
    auto *self = reinterpret_cast<CFileRefListControl *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        switch (message) {
        case WM_NOTIFY:
            return self->OnNotify(reinterpret_cast<NMHDR *>(lParam));
        case WM_SIZE:
            MoveWindow(self->m_list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        case WM_SETFOCUS:
            // The container has nothing to focus itself, so the keyboard goes on to the list.
            SetFocus(self->m_list);
            return 0;
        // Reached with an object when the parent destroys the window without a call to
        // DestroyCtrl. Forgetting the handles keeps later calls off dead windows, and Reload then
        // returns E_UNEXPECTED.
        case WM_NCDESTROY:
            self->m_hwnd = self->m_list = nullptr;
            break;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
