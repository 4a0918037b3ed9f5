// The client's side of the add-in boundary: it carries out the vault's operations a person asks
// for and fires the add-ins' hooks around them (a before-hook may cancel), runs menu commands and
// drives the task events.
#pragma once
#include "AddInHost.h"
#include "ClientOutput.h"
#include "CommandItems.h"
#include "NoticePipeServer.h"
#include "TaskPagesWindow.h"
#include "VaultFolder.h"
#include <functional>

class VaultClient
{
public:
    VaultClient(IZemVaultEx *vault, std::vector<LoadedAddIn> addIns, ClientOutput out);
    ~VaultClient();

    const std::vector<LoadedAddIn> &AddIns() const { return mAddIns; }

    // Paths of files or folders. E_INVALIDARG when no add-in registered the command.
    HRESULT RunMenuCommand(long commandId, const std::vector<std::wstring> &paths);
    // E_ABORT when a before-hook cancelled; nothing is changed then.
    HRESULT CheckOut(const std::vector<std::wstring> &paths);
    HRESULT CheckIn(const std::vector<std::wstring> &paths, const std::wstring &comment);
    HRESULT UndoCheckOut(const std::vector<std::wstring> &paths);
    HRESULT ChangeState(const std::wstring &path, const std::wstring &transition);
    // Adds a local file to a vault folder (before and after add: 11 and 12); the new file stays
    // checked out until its first check-in.
    HRESULT AddFile(const std::wstring &localPath, const std::wstring &folderPath);
    // The same by the new file's path in the vault, under the name it gives (before and after add
    // by path: 19 and 20).
    HRESULT AddFileByPath(const std::wstring &localPath, const std::wstring &newPath);

    // What a person does in a task window (set-up or launch): fills in its pages and answers the
    // button pressed ("OK", "Cancel").
    using PagesScript = std::function<std::wstring(TaskPagesWindow &)>;
    // The task's set-up dialog: hook 40 publishes the pages into the dialog, then its button (41),
    // "OK" without a script. A new task goes to the first add-in that registered the set-up hook.
    // S_FALSE when the add-in refused the pages' values: the dialog stays open on the page named.
    HRESULT SetUpTask(const std::wstring &taskName, const PagesScript &script = {});
    // A launch on files in the task's launch window: hook 44 with that window as the parent of what
    // the add-in shows. A launch page handed back (the record's parent window field) becomes a tab
    // of the window, the script (else "OK") answers it, and hook 45 carries that button. A launch
    // that the add-in cancelled or failed, or whose page was not answered with "OK", is dropped:
    // the instance is marked as cancelled, so that no task host runs it, and E_ABORT (or the
    // failure) is returned.
    HRESULT LaunchTask(const std::wstring &taskName, const std::vector<std::wstring> &paths, std::wstring &instanceId,
                       const PagesScript &script = {});
    // What the set-up and launch hooks store, written straight into the vault: the task's values
    // (the task add-in becomes the task's add-in) and an instance whose selection list names the
    // files.
    using TaskValueList = std::vector<std::pair<std::wstring, ATL::CComVariant>>;
    HRESULT PrepareTask(const std::wstring &taskName, const TaskValueList &values, const std::vector<std::wstring> &paths,
                        std::wstring &instanceId);
    // What the task host does with an instance (43, with the instance's selection as the items),
    // and its details (42).
    HRESULT RunTask(const std::wstring &instanceId);
    HRESULT ShowTaskDetails(const std::wstring &instanceId);

private:
    struct FileOperation;
    struct VaultItem
    {
        ATL::CComPtr<IZemFile> file;
        CommandItem item;
    };

    long WindowHandle() const;
    // A failed step said with its reason ("what: code (text)"); the code as it came.
    HRESULT Said(const std::wstring &what, HRESULT hr) const;
    HRESULT ResolvePaths(const std::vector<std::wstring> &paths, bool foldersToo, std::vector<VaultItem> &items);
    HRESULT RunFileOperation(const FileOperation &operation, std::vector<VaultItem> &items);
    // Sends a hook event to every add-in that registered it; true when one cancelled.
    bool FireHook(long kind, const std::vector<VaultItem> &items);
    HRESULT Add(const std::wstring &source, const std::wstring &target, const std::wstring &name, bool byPath);
    HRESULT Send(LoadedAddIn &addIn, VaultCommand &command, const std::vector<CommandItem> &items);
    LoadedAddIn *TaskAddIn(IZemTaskSetup *setup, long kind);
    // The add-in's pages and dialogs take the parent given, else the client's main window.
    HRESULT SendTaskEvent(LoadedAddIn &addIn, VaultCommand &command, IUnknown *extra,
                          const std::vector<CommandItem> &items, HWND parent = nullptr);
    void HostPublishedPages(IZemTaskSetup *setup, TaskPagesWindow &window);
    // Hook 44 and, with a launch page, hook 45 in the launch window.
    // Says in dropped why the launch is dropped, empty when it goes on.
    HRESULT RunLaunchHooks(LoadedAddIn &addIn, const std::wstring &taskName, IZemTaskInstance *instance,
                           const std::vector<CommandItem> &entries, const PagesScript &script, std::wstring &dropped);
    // The rows of the first list of a page, one line each.
    void PrintListRows(HWND page);
    HRESULT OpenInstance(const std::wstring &instanceId, ATL::CComPtr<IZemTaskInstance> &instance,
                         ATL::CComPtr<IZemTaskSetup> &setup);

    ATL::CComPtr<IZemVaultEx> mVault;
    ATL::CComPtr<IDispatch> mVaultDispatch;
    std::vector<LoadedAddIn> mAddIns;
    ClientOutput mOut;
    HWND mWindow = nullptr;   // the client's main window, parent of the add-ins' pages and dialogs
    NoticePipeServer mNotices; // the task add-in's notices of outputs it is about to write
};

// "before check-out" and the like.
std::wstring HookName(long kind);
