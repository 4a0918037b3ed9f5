// The vault client's file-reference list control, driven through its interface with a host of the
// test's own: what it asks of the host and its rows, what a click on a box hands back, and that
// it gives every row and position back.
#include "PrintFixture.h"
#include "XRefTree.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

int gLive = 0; // fake rows and positions not yet released

// Gives the fakes COM reference counting. An object starts with one reference, held by its
// creator, and deletes itself when the last is released. gLive follows construction and
// destruction, so a reference that was never given back shows as a count above 0 at the end. The
// virtual destructor lets the delete here destroy the derived class.
template <class Base>
class Counted : public Base
{
public:
    Counted() { ++gLive; }
    virtual ~Counted() { --gLive; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // Kept in a local, because the member is gone once the object has deleted itself.
        ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

private:
    ULONG m_refs = 1;
};

class FakeItem;

// One walk over a list of rows. It holds a copy of the list, so later walks do not disturb it, but
// takes no reference on the rows: the test has to keep them alive. Its first reference passes to
// whoever asked for the walk.
class FakePosition : public Counted<IUnknown>
{
public:
    explicit FakePosition(std::vector<FakeItem *> items) : rows(std::move(items)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        *ppv = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::vector<FakeItem *> rows;
    size_t next = 0;
};

// Declared ahead, because its body turns a FakeItem pointer into an IFileRefItem pointer and so
// needs the complete class.
HRESULT NextOf(IUnknown *position, IFileRefItem **item);

class FakeItem : public Counted<IFileRefItem>
{
public:
    FakeItem(const wchar_t *name, bool enabled) : name(name), enabled(enabled) {}

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileRefItem) ? this : nullptr;
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // A row without children still gets a position; the first step on it returns S_FALSE.
    STDMETHODIMP StartChildWalk(long, long, IUnknown **position) override
    {
        *position = new FakePosition(children);
        return S_OK;
    }
    STDMETHODIMP NextChildItem(long, long, IUnknown *position, IFileRefItem **item) override { return NextOf(position, item); }
    STDMETHODIMP StartChildWalkAgain(long, long, IUnknown **) override { return E_NOTIMPL; }
    STDMETHODIMP NextChildItemFlagged(long, long, IUnknown *, long *, IFileRefItem **) override { return E_NOTIMPL; }
    STDMETHODIMP GetStatusMessage(long, long *kind, long *value, BSTR *) override
    {
        *kind = 1;
        *value = 0;
        return S_OK;
    }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP GetName(long, BSTR *text) override
    {
        *text = SysAllocString(name.c_str());
        return S_OK;
    }
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
    STDMETHODIMP GetPath(long, BSTR *text) override
    {
        *text = SysAllocString(L"C:\\vault\\Parts");
        return S_OK;
    }
    // Just column 27 carries a box. A disabled row reports no box there, which is how the test
    // gets a row that cannot be ticked.
    STDMETHODIMP GetCheckState(long, long, long column, long *state, long *box) override
    {
        *state = column == 27 && checked ? 1 : 0;
        *box = column == 27 && enabled ? 1 : 0;
        return S_OK;
    }
    // Records the call before changing the state, so the test can check both the column and the
    // value. The result is a success code other than S_OK, so a caller must test it with SUCCEEDED
    // or FAILED.
    STDMETHODIMP SetCheckState(long, long, long, long column, long value) override
    {
        sets.push_back({column, value});
        checked = value != 0;
        return 0x40201;
    }
    STDMETHODIMP GetStateValue(long, long *value) override
    {
        *value = 3;
        return S_OK;
    }
    STDMETHODIMP Reserved16() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved17() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved18() override { return E_NOTIMPL; }
    STDMETHODIMP GetItemId(BSTR *id) override
    {
        *id = SysAllocString(name.c_str());
        return S_OK;
    }

    std::wstring name;
    bool enabled;
    bool checked = false;
    std::vector<FakeItem *> children;
    std::vector<std::pair<long, long>> sets;
};

// Shared by the host and the rows. S_FALSE marks the end and leaves item untouched. Each row
// handed out gets an extra reference that the caller must release. The cast relies on receiving
// only positions made by these fakes.
HRESULT NextOf(IUnknown *position, IFileRefItem **item)
{
    auto *walk = static_cast<FakePosition *>(position);
    if (walk->next >= walk->rows.size())
        return S_FALSE;
    *item = walk->rows[walk->next++];
    (*item)->AddRef();
    return S_OK;
}

// Lives on the test's stack, so AddRef and Release count nothing and must never delete it.
class FakeHost : public IFileRefCmd
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileRefCmd) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetColumns(SAFEARRAY **ids, SAFEARRAY **widths, long *flags) override
    {
        // Both arrays are made separately, each with the three numbers 0, 27 and 1, so the caller
        // gets two independent arrays.
        for (SAFEARRAY **out : {ids, widths}) {
            *out = SafeArrayCreateVector(VT_I4, 0, 3);
            long values[] = {0, 27, 1};
            for (LONG i = 0; i < 3; ++i)
                SafeArrayPutElement(*out, &i, &values[i]);
        }
        *flags = 1024;
        return S_OK;
    }
    STDMETHODIMP AcknowledgeCall() override { return S_OK; }
    STDMETHODIMP BuildItemList(long, IUnknown **position) override
    {
        ++builds;
        // Fails before a position is created, so a refused build leaves nothing to release.
        if (FAILED(buildResult))
            return buildResult;
        *position = new FakePosition(top);
        return S_OK;
    }
    STDMETHODIMP GetNextItem(long, IUnknown *position, IFileRefItem **item) override { return NextOf(position, item); }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP GetColumnCaption(long, BSTR *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }

    std::vector<FakeItem *> top;
    HRESULT buildResult = S_OK;
    int builds = 0;
};

// Reads the rows as the list shows them. A nonzero state image means that the row has a box, which
// is written as "[] " before the name.
std::vector<std::wstring> Names(HWND list)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < ListView_GetItemCount(list); ++i) {
        wchar_t text[64] = L"";
        ListView_GetItemText(list, i, 0, text, 64);
        names.push_back(std::wstring(ListView_GetItemState(list, i, LVIS_STATEIMAGEMASK) ? L"[] " : L"") + text);
    }
    return names;
}

} // namespace

class FileRefListControlTest : public PrintTest
{
};

TEST_F(FileRefListControlTest, ShowsTheHostsRowsAndHandsBackTheirBoxes)
{
    // Each row is created with one reference that belongs to the test, released at the end.
    FakeItem *assembly = new FakeItem(L"top.kdxasm", true), *part = new FakeItem(L"a.kdxprt", true),
             *text = new FakeItem(L"notes.txt", false);
    assembly->children = {part, text};
    FakeHost host;
    host.top = {assembly};
    {
        // The control lives in an inner block, so that it has released its rows and positions
        // before gLive is checked.
        CComPtr<IXRefTreeListCtrl> control;
        ASSERT_EQ(S_OK, control.CoCreateInstance(CLSID_FileRefListControl, nullptr, CLSCTX_ALL));
        // A window handle has 32 significant bits even in a 64-bit process, so it fits into a
        // long, and the way back through LONG_PTR restores it.
        ASSERT_EQ(S_OK, control->CreateCtrl(static_cast<long>(reinterpret_cast<LONG_PTR>(Host()->m_hWnd)), 0, 0, 400, 300,
                                            &host, CComBSTR(L"test")));
        long window = 0;
        ASSERT_EQ(S_OK, control->GetWindowHandle(&window));
        HWND list = GetDlgItem(reinterpret_cast<HWND>(static_cast<LONG_PTR>(window)), 1);
        ASSERT_EQ(S_OK, control->Reload());
        // Children follow their parent directly, in the order the host gives them. The disabled
        // notes.txt has no box.
        EXPECT_EQ((std::vector<std::wstring>{L"[] top.kdxasm", L"[] a.kdxprt", L"notes.txt"}), Names(list));
        HWND header = ListView_GetHeader(list);
        EXPECT_EQ(2, Header_GetItemCount(header)); // the name and the folder: 27 is the boxes

        ListView_SetCheckState(list, 1, TRUE);
        // One tick must reach the row as one call, for column 27 with value 1.
        EXPECT_EQ((std::vector<std::pair<long, long>>{{27, 1}}), part->sets);
        // State image 2 is the ticked box. Forcing it on a row without a box must not reach the
        // row, and the control has to take the image off again.
        ListView_SetItemState(list, 2, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
        EXPECT_TRUE(text->sets.empty());
        EXPECT_EQ(0u, ListView_GetItemState(list, 2, LVIS_STATEIMAGEMASK));

        // A failed reload returns the host's own error and keeps the three rows already listed.
        host.buildResult = E_ACCESSDENIED;
        EXPECT_EQ(E_ACCESSDENIED, control->Reload());
        EXPECT_EQ(3, ListView_GetItemCount(list));
        EXPECT_EQ(S_OK, control->DestroyCtrl());
    }
    // Gives up the test's own references. If the control had kept a row or a position, gLive would
    // stay above 0.
    assembly->Release();
    part->Release();
    text->Release();
    EXPECT_EQ(0, gLive);
}
