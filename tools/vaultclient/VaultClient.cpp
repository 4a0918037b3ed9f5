/*
 * Plays the client's part towards loaded add-ins: it resolves vault paths, sends the hooks around
 * an operation and logs each outcome. File operations go through RunFileOperation, which fires the
 * before hook, acts, then fires the after hook; adds follow the same order in Add. Hooks and menu
 * commands reach all add-ins that registered them, while a task event goes to the one that
 * TaskAddIn picks. SetUpTask stores a task's values, LaunchTask or PrepareTask yields an instance
 * id, and RunTask and ShowTaskDetails take that id. Every event passes through Send, and add-ins
 * answer by writing into the command record.
 */
#include "VaultClient.h"
#include <commctrl.h>
#include "TaskSelection.h"
#include <iterator>

using ATL::CComBSTR;
using ATL::CComPtr;

namespace {

struct HookText
{
    long kind;
    const wchar_t *name;
};

const HookText HookNames[] = {
    {VaultCmd_Menu, L"menu command"},
    {VaultCmd_BeforeCheckOut, L"before check-out"},
    {VaultCmd_AfterCheckOut, L"after check-out"},
    {VaultCmd_BeforeCheckIn, L"before check-in"},
    {VaultCmd_AfterCheckIn, L"after check-in"},
    {VaultCmd_BeforeUndoCheckOut, L"before undo check-out"},
    {VaultCmd_AfterUndoCheckOut, L"after undo check-out"},
    {VaultCmd_BeforeStateChange, L"before state change"},
    {VaultCmd_AfterStateChange, L"after state change"},
    {VaultCmd_BeforeAdd, L"before add"},
    {VaultCmd_AfterAdd, L"after add"},
    {VaultCmd_BeforeAddPath, L"before add (by path)"},
    {VaultCmd_AfterAddPath, L"after add (by path)"},
    {VaultCmd_TaskSetup, L"task set-up"},
    {VaultCmd_TaskSetupButton, L"task set-up button"},
    {VaultCmd_TaskDetails, L"task details"},
    {VaultCmd_TaskRun, L"task run"},
    {VaultCmd_TaskLaunch, L"task launch"},
    {VaultCmd_TaskLaunchButton, L"task launch button"},
};

std::wstring TextOf(const CComBSTR &text)
{
    return text.m_str ? std::wstring(text.m_str, text.Length()) : std::wstring();
}

// The transition of the file's workflow that leaves its state under this name; 0 when none.
HRESULT FindTransition(IZemVaultEx *vault, IZemFile *file, const std::wstring &name, long &transitionId, long &targetState)
{
    // Cleared first, because success with a zero transitionId is how the caller learns that
    // nothing matched.
    transitionId = targetState = 0;
    long state = 0;
    HRESULT hr = file->CurrentStateId(&state);
    CComPtr<IZemWorkflowManager> workflows;
    if (SUCCEEDED(hr))
        hr = vault->QueryInterface(&workflows);
    CComPtr<IZemPosition> workflowPos;
    if (SUCCEEDED(hr))
        hr = workflows->FirstWorkflowPosition(&workflowPos);
    // The walk covers the vault's workflows until a match; the state id ties the match to the
    // file's own state. S_FALSE from PositionIsNull means there is more to read.
    while (SUCCEEDED(hr) && !transitionId && workflowPos->PositionIsNull(nullptr) == S_FALSE) {
        CComPtr<IZemWorkflow> workflow;
        CComPtr<IZemPosition> pos;
        hr = workflows->NextWorkflow(workflowPos, &workflow);
        if (SUCCEEDED(hr))
            hr = workflow->FirstTransitionPosition(&pos);
        while (SUCCEEDED(hr) && !transitionId && pos->PositionIsNull(nullptr) == S_FALSE) {
            CComPtr<IZemTransition> transition;
            CComBSTR transitionName;
            long from = 0;
            hr = workflow->NextTransition(pos, &transition);
            if (SUCCEEDED(hr))
                hr = transition->TransitionName(&transitionName);
            if (SUCCEEDED(hr))
                hr = transition->TransitionSourceStateId(&from);
            // Both tests are needed: a transition of the same name may leave another state.
            if (SUCCEEDED(hr) && from == state && TextOf(transitionName) == name) {
                // The id is read last because a non-zero id ends both loops, and by then the
                // target must be known.
                hr = transition->TransitionTargetStateId(&targetState);
                if (SUCCEEDED(hr))
                    hr = transition->TransitionId(&transitionId);
            }
        }
    }
    return hr;
}

// A launch names a folder by its own id, with no parent, unlike a menu command's folder item.
CommandItem LaunchItem(CommandItem item)
{
    item.extraId = 0;
    // Kind 2 is the folder mark that ResolvePaths sets. A folder with folderId 12 leaves here with
    // objectId 12 and folderId 0; the item is a copy, so the caller's entry keeps its form.
    if (item.kind == 2) {
        item.objectId = item.folderId;
        item.folderId = 0;
    }
    return item;
}

} // namespace

// A kind that is not in the table still gets a readable text with its number, so log lines can
// name whatever was sent.
std::wstring HookName(long kind)
{
    for (const HookText &hook : HookNames)
        if (hook.kind == kind)
            return hook.name;
    return L"command kind " + std::to_wstring(kind);
}

// What sets one file operation apart from another: the hook kinds fired before and after, the text
// logged for each finished file, and the call made on each file. RunFileOperation supplies the
// rest.
struct VaultClient::FileOperation
{
    long before;
    long after;
    const wchar_t *done;
    std::function<HRESULT(VaultItem &)> act;
};

VaultClient::VaultClient(IZemVaultEx *vault, std::vector<LoadedAddIn> addIns, ClientOutput out)
    : mVault(vault), mAddIns(std::move(addIns)), mOut(std::move(out))
{
    // This dispatch pointer goes into each command sent, as the add-in's way back to the vault.
    mVault->QueryInterface(&mVaultDispatch);
    // The add-ins' pages hold rich edit controls, as in the vault's own dialogs.
    LoadLibraryW(L"riched20.dll");
    // A hidden window of a predefined class is enough to be the parent for add-in dialogs and
    // vault calls, and needs no window procedure here.
    mWindow = CreateWindowExW(0, L"STATIC", L"Vault client", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
}

VaultClient::~VaultClient()
{
    // The add-ins go before the window their pages hang on.
    mAddIns.clear();
    if (mWindow)
        DestroyWindow(mWindow);
    // Read after the add-ins are gone, so a notice received during their release is listed too.
    // Requests returns a copy taken at this point.
    for (const std::vector<BYTE> &request : mNotices.Requests()) {
        DWORD code = 0;
        std::wstring path;
        mOut.Line(NoticePipeServer::Decode(request, code, path)
                      ? L"Pipe notice " + std::to_wstring(code) + L": " + path
                      : L"Pipe notice of " + std::to_wstring(request.size()) + L" bytes that is no notice");
    }
}

// Handles coming back from add-ins are widened through LONG_PTR, which sign-extends and so
// restores the handle narrowed here.
long VaultClient::WindowHandle() const
{
    // Window handles travel as 32-bit values.
    return static_cast<long>(reinterpret_cast<LONG_PTR>(mWindow));
}

// Hands hr back unchanged, so a caller can log and return in one statement. S_FALSE counts as
// success and is not logged.
HRESULT VaultClient::Said(const std::wstring &what, HRESULT hr) const
{
    if (FAILED(hr))
        mOut.Line(what + L": " + ClientOutput::Result(hr));
    return hr;
}

// Stops at the first path that cannot be resolved, and callers give up then, before any hook has
// fired. The items may already hold the earlier paths at that point.
HRESULT VaultClient::ResolvePaths(const std::vector<std::wstring> &paths, bool foldersToo, std::vector<VaultItem> &items)
{
    for (const std::wstring &given : paths) {
        std::wstring path = VaultFolderPath(given);
        VaultItem entry;
        entry.item.path = path;
        CComPtr<IZemFolder> folder;
        HRESULT hr = mVault->LookUpFileByPath(CComBSTR(path.c_str()), &folder, &entry.file);
        // S_FALSE means that nothing has this path. It passes SUCCEEDED, so the tests here compare
        // with S_OK and S_FALSE directly.
        if (hr == S_OK) {
            hr = entry.file->FileId(&entry.item.objectId);
            if (SUCCEEDED(hr))
                hr = folder->FolderId(&entry.item.folderId);
            if (SUCCEEDED(hr))
                hr = entry.file->CurrentVersion(&entry.item.version);
            entry.item.extraId = entry.item.folderId;
        } else if (hr == S_FALSE && foldersToo) {
            // The result replaces that of the file lookup, so a path that is neither file nor
            // folder ends in the one S_FALSE branch below.
            hr = mVault->LookUpFolderByPath(CComBSTR(path.c_str()), &folder);
            if (hr == S_OK) {
                hr = folder->FolderId(&entry.item.folderId);
                // A folder's own id goes into folderId and objectId is left alone; LaunchItem
                // rearranges this for launches.
                entry.item.kind = 2;
            }
        }
        if (hr == S_FALSE) {
            mOut.Line(L"Not in the vault: " + path);
            return E_INVALIDARG;
        }
        if (FAILED(hr))
            return Said(L"Cannot look up " + path, hr);
        items.push_back(std::move(entry));
    }
    return S_OK;
}

HRESULT VaultClient::Send(LoadedAddIn &addIn, VaultCommand &command, const std::vector<CommandItem> &items)
{
    // The array has to live until the add-in returns. If it cannot be built, the add-in is not
    // called and the log line shows that failure.
    CommandItems array;
    HRESULT hr = array.Create(items);
    if (SUCCEEDED(hr))
        hr = addIn.addIn->HandleVaultCommand(command.Record(), array.Put());
    std::wstring line = L"  " + addIn.name + L" <- " + HookName(command.Record()->mlCmdKind) + L": " + ClientOutput::Result(hr);
    // The record is read after the call, since the add-in sets its cancel and refresh answers in
    // it.
    if (command.Cancelled())
        line += L", cancel set";
    if (command.Record()->mlRefreshFlags)
        line += L", refresh " + std::to_wstring(command.Record()->mlRefreshFlags);
    mOut.Line(line);
    return hr;
}

// Tells every add-in that registered the hook, even after one has cancelled, and returns whether
// any before-event was cancelled. An add-in that returns a failure does not stop the operation;
// Send has logged it.
bool VaultClient::FireHook(long kind, const std::vector<VaultItem> &items)
{
    std::vector<CommandItem> entries;
    for (const VaultItem &item : items)
        entries.push_back(item.item);
    bool cancelled = false, heard = false;
    for (LoadedAddIn &addIn : mAddIns) {
        if (!addIn.WantsHook(kind))
            continue;
        heard = true;
        // A new command for each add-in, so none sees the cancel flag or other changes of the one
        // before. The first item's folder stands for the whole batch.
        VaultCommand command(kind, mVaultDispatch, entries.empty() ? 0 : entries.front().folderId, 0);
        command.SetParentWindow(mWindow);
        Send(addIn, command, entries);
        // Only a before-event can stop the operation.
        if (kind % 2 == 1 && command.Cancelled()) {
            mOut.Line(L"  " + addIn.name + L" cancelled the operation");
            cancelled = true;
        }
    }
    if (!heard)
        mOut.Line(L"  (no add-in registered the " + HookName(kind) + L" hook)");
    return cancelled;
}

HRESULT VaultClient::RunFileOperation(const FileOperation &operation, std::vector<VaultItem> &items)
{
    // A cancel comes before the first file is touched, so nothing needs undoing.
    if (FireHook(operation.before, items))
        return E_ABORT;
    // The first failure ends the run. If the second of three files fails, the first stays changed,
    // the third is not tried and the after hook is not fired.
    for (VaultItem &item : items) {
        HRESULT hr = operation.act(item);
        if (FAILED(hr))
            return Said(L"Failed on " + item.item.path, hr);
        mOut.Line(std::wstring(operation.done) + L": " + item.item.path);
    }
    FireHook(operation.after, items);
    return S_OK;
}

HRESULT VaultClient::CheckOut(const std::vector<std::wstring> &paths)
{
    std::vector<VaultItem> items;
    HRESULT hr = ResolvePaths(paths, false, items);
    // The lambda captures by reference, which holds because RunFileOperation calls it before this
    // method returns. The same goes for the operations below.
    return FAILED(hr) ? hr : RunFileOperation({VaultCmd_BeforeCheckOut, VaultCmd_AfterCheckOut, L"Checked out",
        [&](VaultItem &i) { return i.file->CheckOutFile(i.item.folderId, WindowHandle(), 0); }},
        items);
}

HRESULT VaultClient::CheckIn(const std::vector<std::wstring> &paths, const std::wstring &comment)
{
    std::vector<VaultItem> items;
    HRESULT hr = ResolvePaths(paths, false, items);
    return FAILED(hr) ? hr : RunFileOperation({VaultCmd_BeforeCheckIn, VaultCmd_AfterCheckIn, L"Checked in",
        [&](VaultItem &i) { return i.file->CheckInFile(WindowHandle(), CComBSTR(comment.c_str()), 0, 0); }},
        items);
}

HRESULT VaultClient::UndoCheckOut(const std::vector<std::wstring> &paths)
{
    std::vector<VaultItem> items;
    HRESULT hr = ResolvePaths(paths, false, items);
    return FAILED(hr) ? hr : RunFileOperation({VaultCmd_BeforeUndoCheckOut, VaultCmd_AfterUndoCheckOut, L"Check-out undone",
        [&](VaultItem &i) { return i.file->UndoCheckOut(WindowHandle(), 0); }},
        items);
}

HRESULT VaultClient::ChangeState(const std::wstring &path, const std::wstring &transition)
{
    std::vector<VaultItem> items;
    HRESULT hr = ResolvePaths({path}, false, items);
    long transitionId = 0, target = 0;
    if (FAILED(hr))
        return hr;
    // ResolvePaths succeeded with one path, so there is exactly one item.
    hr = FindTransition(mVault, items.front().file, transition, transitionId, target);
    if (FAILED(hr))
        return Said(L"Cannot read the workflow of " + items.front().item.path, hr);
    // No match is a success for FindTransition, so it is told apart by the zero id and reported
    // before any hook fires.
    if (!transitionId) {
        mOut.Line(L"No transition \"" + transition + L"\" leaves the state of " + items.front().item.path);
        return E_ZEM_INVALID_WORKFLOW_TRANSITION_ID;
    }
    // The state events carry the target state where the others carry the version.
    items.front().item.version = target;
    // Both hooks get the same entry, so the after event carries the target state as well.
    return RunFileOperation({VaultCmd_BeforeStateChange, VaultCmd_AfterStateChange, L"State changed",
        [&](VaultItem &i) { return i.file->ChangeState(WindowHandle(), transitionId, nullptr); }},
        items);
}

HRESULT VaultClient::AddFile(const std::wstring &localPath, const std::wstring &folderPath)
{
    std::wstring source = VaultFolderPath(localPath);
    // With no backslash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole text
    // becomes the name.
    return Add(source, VaultFolderPath(folderPath), source.substr(source.find_last_of(L'\\') + 1), false);
}

HRESULT VaultClient::AddFileByPath(const std::wstring &localPath, const std::wstring &newPath)
{
    std::wstring target = VaultFolderPath(newPath);
    size_t slash = target.find_last_of(L'\\');
    if (slash == std::wstring::npos) {
        mOut.Line(L"Not a vault path: " + target);
        return E_INVALIDARG;
    }
    // For "C:\Vault\new.txt" the last backslash is at 8, which gives the folder "C:\Vault" and the
    // name "new.txt".
    return Add(VaultFolderPath(localPath), target.substr(0, slash), target.substr(slash + 1), true);
}

// A real client tells the add-ins of one add once, by the hooks of the way it adds.
HRESULT VaultClient::Add(const std::wstring &source, const std::wstring &target, const std::wstring &name, bool byPath)
{
    CComPtr<IZemFolder> folder;
    HRESULT hr = mVault->LookUpFolderByPath(CComBSTR(target.c_str()), &folder);
    // Must come before the FAILED test: S_FALSE is a success code, but there is no folder object
    // to use.
    if (hr == S_FALSE) {
        mOut.Line(L"Not a vault folder: " + target);
        return E_INVALIDARG;
    }
    // The add events carry the folder first and the new file second; the by-path ones the local
    // file first and the new vault path second.
    VaultItem entry;
    if (SUCCEEDED(hr))
        hr = folder->FolderId(&entry.item.objectId);
    if (FAILED(hr))
        return Said(L"Cannot look up " + target, hr);
    const std::wstring added = target + L"\\" + name;
    entry.item.path = byPath ? source : added;
    if (byPath)
        entry.item.path2 = added;
    std::vector<VaultItem> items{entry};
    if (FireHook(byPath ? VaultCmd_BeforeAddPath : VaultCmd_BeforeAdd, items))
        return E_ABORT;
    // The new file object lands in the same item the after hook is built from.
    hr = folder->AddLocalFile(WindowHandle(), CComBSTR(source.c_str()), CComBSTR(name.c_str()), 0, &items[0].file);
    // The add-in finds a file added by path by its path; the entry names only the folder.
    if (SUCCEEDED(hr) && !byPath)
        hr = items[0].file->FileId(&items[0].item.folderId);
    if (FAILED(hr))
        return Said(L"Failed on " + added, hr);
    mOut.Line(L"Added: " + added);
    FireHook(byPath ? VaultCmd_AfterAddPath : VaultCmd_AfterAdd, items);
    return S_OK;
}

// Takes files and folders, and sends the command to each add-in that registered the id. Send logs
// every result; the one returned is that of the last add-in called.
HRESULT VaultClient::RunMenuCommand(long commandId, const std::vector<std::wstring> &paths)
{
    std::vector<VaultItem> items;
    HRESULT hr = ResolvePaths(paths, true, items);
    if (FAILED(hr))
        return hr;
    std::vector<CommandItem> entries;
    for (const VaultItem &item : items)
        entries.push_back(item.item);
    bool found = false;
    for (LoadedAddIn &addIn : mAddIns) {
        if (!addIn.HasMenuCommand(commandId))
            continue;
        found = true;
        VaultCommand command(VaultCmd_Menu, mVaultDispatch, entries.empty() ? 0 : entries.front().folderId, commandId);
        command.SetParentWindow(mWindow);
        hr = Send(addIn, command, entries);
    }
    if (!found) {
        mOut.Line(L"No add-in registered menu command " + std::to_wstring(commandId));
        return E_INVALIDARG;
    }
    return hr;
}

// Picks the add-in for a task. The class id stored in the set-up decides when a loaded add-in has
// it; otherwise the first add-in that registered the hook is taken. Returns null, after logging,
// when there is neither.
LoadedAddIn *VaultClient::TaskAddIn(IZemTaskSetup *setup, long kind)
{
    CComBSTR text;
    CLSID classId;
    if (SUCCEEDED(setup->ReadAddInClassId(&text)) && text.Length() && SUCCEEDED(CLSIDFromString(text, &classId)))
        for (LoadedAddIn &addIn : mAddIns)
            if (addIn.addIn && IsEqualCLSID(addIn.classId, classId))
                return &addIn;
    for (LoadedAddIn &addIn : mAddIns)
        if (addIn.WantsHook(kind)) {
            // Only a set-up without a class id is given one. An id that belongs to no loaded
            // add-in is left as it was.
            if (!text.Length())
                setup->WriteAddInClassId(CComBSTR(TextOfGuid(addIn.classId).c_str()));
            return &addIn;
        }
    mOut.Line(L"No add-in registered the " + HookName(kind) + L" hook (" + std::to_wstring(kind) + L")");
    return nullptr;
}

HRESULT VaultClient::SendTaskEvent(LoadedAddIn &addIn, VaultCommand &command, IUnknown *extra,
                                   const std::vector<CommandItem> &items, HWND parent)
{
    // Add-ins hand a page back by replacing this handle in the record, so callers that expect a
    // page compare it with the window they passed. Without a parent the client's own window is
    // used.
    command.SetParentWindow(parent ? parent : mWindow);
    command.SetExtra(extra);
    return Send(addIn, command, items);
}

HRESULT VaultClient::SetUpTask(const std::wstring &taskName, const PagesScript &script)
{
    CComPtr<IZemTaskSetup> setup;
    HRESULT hr = mVault->OpenTaskSetup(CComBSTR(taskName.c_str()), VARIANT_TRUE, &setup);
    if (FAILED(hr))
        return Said(L"Cannot open the task \"" + taskName + L"\"", hr);
    LoadedAddIn *addIn = TaskAddIn(setup, VaultCmd_TaskSetup);
    if (!addIn)
        return E_INVALIDARG;
    // Lives until the method returns, because the pages belong under it while both events are
    // handled.
    TaskPagesWindow window(L"Task Setup - " + taskName);
    VaultCommand open(VaultCmd_TaskSetup, mVaultDispatch, 0, 0);
    hr = SendTaskEvent(*addIn, open, setup, {}, window.Window());
    if (FAILED(hr))
        return hr;
    // The add-in publishes its pages into the set-up during the event above, so they can be read
    // only now.
    HostPublishedPages(setup, window);
    VaultCommand press(VaultCmd_TaskSetupButton, mVaultDispatch, 0, 0);
    // Without a script the dialog counts as confirmed. The add-in hears of any button, not just
    // OK.
    std::wstring button = script ? script(window) : L"OK";
    press.SetButtonText(button.c_str());
    hr = SendTaskEvent(*addIn, press, setup, {}, window.Window());
    if (FAILED(hr))
        return Said(L"The set-up of \"" + taskName + L"\" was not saved", hr);
    // Cancel on the button event means the add-in refuses the input; it names the page to return
    // to in the button text. S_FALSE tells the caller that nothing failed but the set-up is not
    // finished.
    if (press.Cancelled()) {
        // CComBSTR copies the text, so the record keeps ownership of its own string.
        std::wstring page = TextOf(CComBSTR(press.Record()->mbsButtonText));
        window.ShowPage(page);
        mOut.Line(L"The set-up of \"" + taskName + L"\" stays open on its page \"" + page + L"\"");
        return S_FALSE;
    }
    if (button != L"OK") {
        mOut.Line(L"The set-up of \"" + taskName + L"\" was left with \"" + button + L"\"");
        return hr;
    }
    long values = 0;
    setup->SetupValueCount(&values);
    mOut.Line(L"Task \"" + taskName + L"\" set up by " + addIn->name + L": " + std::to_wstring(values) + L" values stored");
    return hr;
}

void VaultClient::HostPublishedPages(IZemTaskSetup *setup, TaskPagesWindow &window)
{
    SAFEARRAY *pages = nullptr;
    // A set-up with no published pages is no error; the window then has no tabs.
    if (FAILED(setup->ReadPublishedPages(&pages)) || !pages)
        return;
    SetupPageRecord *records = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(pages, reinterpret_cast<void **>(&records)))) {
        std::wstring captions;
        for (ULONG i = 0; i < pages->rgsabound[0].cElements; ++i) {
            // A null BSTR stands for an empty string, but std::wstring cannot be built from a null
            // pointer.
            std::wstring caption = records[i].mbsCaption ? records[i].mbsCaption : L"";
            window.AddPage(caption, reinterpret_cast<HWND>(static_cast<LONG_PTR>(records[i].mlPageWnd)));
            captions += (i ? L", " : L"") + caption;
        }
        // The array must be unlocked before SafeArrayDestroy, which refuses a locked one. This
        // method owns the array and frees it on both paths.
        SafeArrayUnaccessData(pages);
        mOut.Line(L"Set-up pages: " + captions);
    }
    SafeArrayDestroy(pages);
}

HRESULT VaultClient::LaunchTask(const std::wstring &taskName, const std::vector<std::wstring> &paths, std::wstring &instanceId,
                                const PagesScript &script)
{
    CComPtr<IZemTaskSetup> setup;
    HRESULT hr = mVault->OpenTaskSetup(CComBSTR(taskName.c_str()), VARIANT_FALSE, &setup);
    // With VARIANT_FALSE an unknown task gives S_FALSE and no object, which the FAILED test below
    // would let through.
    if (hr == S_FALSE) {
        mOut.Line(L"No task \"" + taskName + L"\": set it up first");
        return E_INVALIDARG;
    }
    if (FAILED(hr))
        return Said(L"Cannot open the task \"" + taskName + L"\"", hr);
    // Paths and add-in are settled before the vault creates an instance, so a mistyped path leaves
    // none behind.
    std::vector<VaultItem> items;
    hr = ResolvePaths(paths, true, items);
    if (FAILED(hr))
        return hr;
    LoadedAddIn *addIn = TaskAddIn(setup, VaultCmd_TaskLaunch);
    if (!addIn)
        return E_INVALIDARG;
    CComPtr<IZemTaskInstance> instance;
    hr = mVault->LaunchTask(CComBSTR(taskName.c_str()), &instance);
    CComBSTR id;
    if (SUCCEEDED(hr))
        hr = instance->ReadInstanceId(&id);
    if (FAILED(hr))
        return Said(L"Cannot launch the task \"" + taskName + L"\"", hr);
    // Set before the hooks run, so the caller has the id even when the launch is dropped.
    instanceId = TextOf(id);
    std::vector<CommandItem> entries;
    for (const VaultItem &item : items)
        entries.push_back(LaunchItem(item.item));
    std::wstring dropped;
    // The text in dropped is the signal: empty means the launch stands. RunLaunchHooks fills it on
    // every failure, so hr is a success code in the branch below.
    hr = RunLaunchHooks(*addIn, taskName, instance, entries, script, dropped);
    if (dropped.empty()) {
        mOut.Line(L"Task \"" + taskName + L"\" launched: instance " + instanceId);
        return hr;
    }
    // The stand-in vault keeps every instance: a dropped one is marked so that no task host runs it.
    HRESULT marked = instance->ReportInstanceStatus(ZemTask_CancelRequested, E_ABORT, CComBSTR(dropped.c_str()),
                                                    CComVariant(), 0);
    mOut.Line(L"The launch of \"" + taskName + L"\" was dropped: " + dropped + L" (instance " + instanceId
              + (SUCCEEDED(marked) ? L" marked as cancelled)" : L" could not be marked: " + ClientOutput::Result(marked) + L")"));
    // A failed hook keeps its own code. A cancelled or abandoned launch has a successful hr and
    // becomes E_ABORT, so it does not pass for a launched one.
    return FAILED(hr) ? hr : E_ABORT;
}

// Sends the launch event and, if the add-in hands back a page, shows it and sends the button
// event. A launch that must not go on leaves its reason in dropped; the result alone does not
// tell, since a cancel returns success.
HRESULT VaultClient::RunLaunchHooks(LoadedAddIn &addIn, const std::wstring &taskName, IZemTaskInstance *instance,
                                    const std::vector<CommandItem> &entries, const PagesScript &script, std::wstring &dropped)
{
    TaskPagesWindow window(L"Launch - " + taskName);
    VaultCommand launch(VaultCmd_TaskLaunch, mVaultDispatch, 0, 0);
    HRESULT hr = SendTaskEvent(addIn, launch, instance, entries, window.Window());
    if (FAILED(hr)) {
        dropped = L"the launch hook failed";
        return hr;
    }
    if (launch.Cancelled()) {
        dropped = L"cancelled by " + addIn.name;
        return hr;
    }
    HWND page = reinterpret_cast<HWND>(static_cast<LONG_PTR>(launch.Record()->mlParentWnd));
    // The handle is unchanged, so the add-in has no launch page and the launch is complete without
    // a button event.
    if (page == window.Window())
        return hr;
    // Also catches a null handle.
    if (!IsWindow(page)) {
        dropped = addIn.name + L" handed back a launch page that is no window";
        return E_UNEXPECTED;
    }
    std::wstring caption = TextOf(CComBSTR(launch.Record()->mbsButtonText));
    window.AddPage(caption, page);
    mOut.Line(L"Launch page: " + caption);
    std::wstring button = script ? script(window) : L"OK";
    VaultCommand press(VaultCmd_TaskLaunchButton, mVaultDispatch, 0, 0);
    press.SetButtonText(button.c_str());
    hr = SendTaskEvent(addIn, press, instance, entries, window.Window());
    if (FAILED(hr))
        dropped = L"its launch page was not saved";
    else if (press.Cancelled())
        dropped = L"its launch page was refused by " + addIn.name;
    else if (button != L"OK")
        dropped = L"its launch page was left with \"" + button + L"\"";
    return hr;
}

HRESULT VaultClient::OpenInstance(const std::wstring &instanceId, CComPtr<IZemTaskInstance> &instance,
                                  CComPtr<IZemTaskSetup> &setup)
{
    CComBSTR taskName;
    // S_FALSE comes with no object: an unknown id or a task removed meanwhile.
    HRESULT hr = mVault->LookUpTaskInstance(CComBSTR(instanceId.c_str()), &instance);
    // No object comes with S_FALSE, so the method stops before using the instance.
    if (hr == S_FALSE) {
        mOut.Line(L"No task instance " + instanceId);
        return E_INVALIDARG;
    }
    if (SUCCEEDED(hr))
        hr = instance->ReadTaskName(&taskName);
    if (SUCCEEDED(hr))
        hr = mVault->OpenTaskSetup(taskName, VARIANT_FALSE, &setup);
    // Here S_FALSE can only come from OpenTaskSetup: the first lookup's was handled above, and
    // later calls overwrite hr.
    if (hr == S_FALSE) {
        mOut.Line(L"No task \"" + TextOf(taskName) + L"\" for instance " + instanceId);
        return E_INVALIDARG;
    }
    // On success Said logs nothing and passes hr through.
    return Said(L"Cannot open the task instance " + instanceId, hr);
}

// Makes an instance ready for RunTask without pages or launch hooks: the values go straight into
// the set-up, and the file list is written here instead of by the add-in.
HRESULT VaultClient::PrepareTask(const std::wstring &taskName, const TaskValueList &values,
                                 const std::vector<std::wstring> &paths, std::wstring &instanceId)
{
    CComPtr<IZemTaskSetup> setup;
    HRESULT hr = mVault->OpenTaskSetup(CComBSTR(taskName.c_str()), VARIANT_TRUE, &setup);
    if (FAILED(hr))
        return Said(L"Cannot open the task \"" + taskName + L"\"", hr);
    // The add-in itself is not needed yet. The call checks that one can run the task and may note
    // its class id in the set-up.
    if (!TaskAddIn(setup, VaultCmd_TaskRun))
        return E_INVALIDARG;
    // Values go in before LaunchTask, so the set-up is complete when the instance is made. They
    // stay stored if a path below cannot be resolved.
    for (const auto &value : values) {
        hr = setup->WriteSetupValue(CComBSTR(value.first.c_str()), value.second);
        if (FAILED(hr))
            return Said(L"Cannot store the value \"" + value.first + L"\" of the task \"" + taskName + L"\"", hr);
    }
    std::vector<VaultItem> items;
    hr = ResolvePaths(paths, false, items);
    if (FAILED(hr))
        return hr;
    CComPtr<IZemTaskInstance> instance;
    hr = mVault->LaunchTask(CComBSTR(taskName.c_str()), &instance);
    if (FAILED(hr))
        return Said(L"Cannot launch the task \"" + taskName + L"\"", hr);
    std::vector<CommandItem> entries;
    for (const VaultItem &item : items)
        entries.push_back(item.item);
    // RunTask reads the list back under this same name, through SelectionItems.
    hr = instance->WriteInstanceValue(CComBSTR(L"__selection_list"), CComVariant(SelectionListXml(entries).c_str()));
    CComBSTR id;
    if (SUCCEEDED(hr))
        hr = instance->ReadInstanceId(&id);
    instanceId = TextOf(id);
    if (FAILED(hr))
        return Said(L"Cannot note the files of the task \"" + taskName + L"\"", hr);
    mOut.Line(L"Task \"" + taskName + L"\" prepared: instance " + instanceId + L" on " + std::to_wstring(entries.size())
              + L" files");
    return hr;
}

HRESULT VaultClient::RunTask(const std::wstring &instanceId)
{
    CComPtr<IZemTaskInstance> instance;
    CComPtr<IZemTaskSetup> setup;
    HRESULT hr = OpenInstance(instanceId, instance, setup);
    if (FAILED(hr))
        return hr;
    LoadedAddIn *addIn = TaskAddIn(setup, VaultCmd_TaskRun);
    if (!addIn)
        return E_INVALIDARG;
    CComVariant selection;
    std::vector<CommandItem> items;
    // A missing list, or one that is not text, leaves the items empty, and the run event is still
    // sent.
    if (instance->ReadInstanceValue(CComBSTR(L"__selection_list"), &selection) == S_OK && selection.vt == VT_BSTR)
        items = SelectionItems(TextOf(CComBSTR(selection.bstrVal)));
    VaultCommand run(VaultCmd_TaskRun, mVaultDispatch, 0, 0);
    hr = SendTaskEvent(*addIn, run, instance, items);
    long status = 0, result = 0;
    CComBSTR text;
    // Read whatever the run returned, because the add-in reports its progress on the instance. A
    // value that cannot be read is printed as 0.
    instance->ReadInstanceStatus(&status);
    instance->ReadStatusText(&result, &text);
    mOut.Line(L"Instance " + instanceId + L": status " + std::to_wstring(status) + L", result " + Hex(result)
              + (text.Length() ? L", \"" + TextOf(text) + L"\"" : std::wstring()));
    return hr;
}

HRESULT VaultClient::ShowTaskDetails(const std::wstring &instanceId)
{
    CComPtr<IZemTaskInstance> instance;
    CComPtr<IZemTaskSetup> setup;
    HRESULT hr = OpenInstance(instanceId, instance, setup);
    if (FAILED(hr))
        return hr;
    LoadedAddIn *addIn = TaskAddIn(setup, VaultCmd_TaskDetails);
    if (!addIn)
        return E_INVALIDARG;
    TaskPagesWindow window(L"Task Instance Details");
    VaultCommand details(VaultCmd_TaskDetails, mVaultDispatch, 0, 0);
    hr = SendTaskEvent(*addIn, details, instance, {}, window.Window());
    HWND page = reinterpret_cast<HWND>(static_cast<LONG_PTR>(details.Record()->mlParentWnd));
    // An unchanged or dead handle means there is no page to show, so the event's own result is
    // returned and nothing is printed.
    if (FAILED(hr) || page == window.Window() || !IsWindow(page))
        return hr;
    std::wstring caption = TextOf(CComBSTR(details.Record()->mbsButtonText));
    window.AddPage(caption, page);
    mOut.Line(L"Details of instance " + instanceId + L": " + caption);
    // Must happen while the window exists, since the page's list is read live.
    PrintListRows(page);
    return hr;
}

void VaultClient::PrintListRows(HWND page)
{
    // Looks at direct children only. Without a list view the row count stays 0 and nothing is
    // printed.
    HWND list = FindWindowExW(page, nullptr, WC_LISTVIEWW, nullptr);
    HWND header = list ? reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)) : nullptr;
    int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    int rows = list ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    for (int row = 0; row < rows; ++row) {
        std::wstring line = L"  ";
        for (int column = 0; column < columns; ++column) {
            wchar_t text[512] = L"";
            LVITEMW item = {};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 512;
            // The message carries a plain pointer to text, which works because the page lives in
            // this process. The buffer holds 511 characters and the NUL, so longer cells are cut.
            SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
            line += (column ? L" | " : L"") + std::wstring(text);
        }
        mOut.Line(line);
    }
}
