/*
 * Turns the command line into calls on the vault client and the result into an exit code: 0 for
 * success, 1 for a failed HRESULT, 2 for wrong usage. RunClientCommand checks the command word and
 * the number of arguments, and the functions it picks rely on that when they index the arguments.
 * Commands that work on an existing vault get their VaultClient from OpenClient, which opens the
 * folder and loads the listed add-ins. The demo chains the same functions, gathers the failures of
 * several steps in one flag, and stops early only when the vault cannot be made or opened.
 */
#include "ClientCommands.h"
#include "AddInList.h"
#include "ChildProcess.h"
#include "AdministrationScript.h"
#include "DemoTasks.h"
#include "DispatchDemoResults.h"
#include "MessageBoxAnswerer.h"
#include "NoDisplayGuard.h"
#include "VaultClient.h"
#include <algorithm>
#include <climits>
#include <memory>

namespace {
// The script page's editor, where the demo's administrator writes the macro.
constexpr int kScriptEditorId = 201;

const wchar_t Usage[] =
    L"usage: vaultclient <command> ...\n"
    L"  register                          register ZemVault.dll and the add-ins beside the program\n"
    L"  create-demo <folder> [name]       make the demo vault in a folder\n"
    L"  addins <folder>                   list the add-ins and what they registered\n"
    L"  menu <folder> <command id> <paths...>\n"
    L"  checkout|checkin|undo <folder> <paths...>\n"
    L"  state <folder> <path> <transition>\n"
    L"  add <folder> <local file> <vault folder>|<new vault path>\n"
    L"  task setup <folder> <task>\n"
    L"  task launch <folder> <task> <paths...>\n"
    L"  task run|details <folder> <instance id>\n"
    L"  demo <folder>                     a short scripted demo";

int ExitCode(HRESULT hr)
{
    return FAILED(hr) ? 1 : 0;
}

// Returns null when the vault cannot be opened. The reason has been printed by then, so callers
// just return E_FAIL.
std::unique_ptr<VaultClient> OpenClient(const std::wstring &folder, const ClientOutput &out)
{
    ATL::CComPtr<IZemVaultEx> vault;
    HRESULT hr = OpenVaultFolder(folder, vault);
    if (FAILED(hr)) {
        out.Line(L"Cannot open the vault in " + VaultFolderPath(folder) + L": " + ClientOutput::Result(hr));
        // Two cases share this error: the folder holds a vault this computer does not know, or it
        // holds none. The command to type is the same; only the explanation differs.
        if (hr == E_FVC_VAULT_DOESNT_EXIST)
            out.Line((HoldsVault(folder) ? L"Make it known on this computer with: vaultclient create-demo "
                                         : L"Make one with: vaultclient create-demo ") + folder);
        return nullptr;
    }
    ATL::CComPtr<IDispatch> dispatch;
    vault->QueryInterface(&dispatch);
    return std::make_unique<VaultClient>(vault, LoadAddIns(dispatch, RegisteredAddInClasses()), out);
}

// A menu text may lead with "§(id,table,file)" naming a text of the add-in's string file; the
// English default follows it, and that is what the list shows.
std::wstring MenuDisplayText(const std::wstring &text)
{
    // rfind from position 0 tests only the start of the text. "§(5,menus,texts.dll)Export" gives
    // "Export", cut after the first closing bracket; a text without the prefix or without a
    // bracket comes back whole, so "Export (all)" is unchanged.
    size_t close = text.find(L')');
    return text.rfind(L"\u00A7(", 0) == 0 && close != std::wstring::npos ? text.substr(close + 1) : text;
}

void ListAddIns(const VaultClient &client, const ClientOutput &out)
{
    if (client.AddIns().empty())
        out.Line(L"No add-ins are registered (vaultclient register).");
    for (const LoadedAddIn &addIn : client.AddIns()) {
        // A null addIn marks a class that did not load. It is still listed, with the reason from
        // loadResult, and the remaining add-ins follow.
        if (!addIn.addIn) {
            out.Line(L"Add-in " + TextOfGuid(addIn.classId) + L": not loaded: " + ClientOutput::Result(addIn.loadResult));
            continue;
        }
        out.Line(L"Add-in \"" + addIn.name + L"\" " + TextOfGuid(addIn.classId));
        out.Line(L"  company: " + addIn.company);
        out.Line(L"  version: " + std::to_wstring(addIn.version) + L", needs vault " + std::to_wstring(addIn.requiredMajor));
        for (const RegisteredMenuCommand &command : addIn.menuCommands)
            out.Line(L"  menu command " + std::to_wstring(command.id) + L": \"" + MenuDisplayText(command.menuText) + L"\" flags "
                     + Hex(command.flags));
        std::wstring hooks;
        for (const RegisteredHook &hook : addIn.hooks)
            hooks += L" " + std::to_wstring(hook.kind);
        out.Line(L"  hooks:" + (hooks.empty() ? std::wstring(L" none") : hooks));
    }
}

HRESULT CreateDemo(const std::wstring &folder, const std::wstring &name, const ClientOutput &out)
{
    std::wstring message;
    HRESULT hr = CreateDemoVaultFolder(folder, name, message);
    // For an invalid argument or a folder that is not empty, the message is printed alone; other
    // failures get the result code added.
    out.Line(FAILED(hr) && hr != E_INVALIDARG && hr != HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY)
                 ? message + L": " + ClientOutput::Result(hr) : message);
    return hr;
}

// A command id is a decimal number up to the highest a long holds, and nothing else.
bool ParseCommandId(const std::wstring &text, long &id)
{
    // At most ten digits keeps std::stoll within range, so it cannot throw. Signs, spaces and
    // empty text are refused here as well.
    if (text.empty() || text.size() > 10 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    long long value = std::stoll(text);
    // Ten digits can still exceed a long: with the 32-bit long of Windows, 2147483647 is accepted
    // and 2147483648 is refused.
    if (value > LONG_MAX)
        return false;
    id = static_cast<long>(value);
    return true;
}

std::vector<std::wstring> Rest(const std::vector<std::wstring> &args, size_t from)
{
    // Fewer arguments than from give an empty list, so "menu <folder> 7" runs command 7 on no
    // files.
    return from < args.size() ? std::vector<std::wstring>(args.begin() + from, args.end()) : std::vector<std::wstring>();
}

void Step(const ClientOutput &out, const std::wstring &title)
{
    out.Line(L"");
    out.Line(L"== " + title);
}

// vuskdemo.exe beside the program stores the demo's menu actions with the dispatch add-in's own
// store, so that dispatch registers a menu command for each.
bool StoreDemoActions(const std::wstring &folder, const ClientOutput &out)
{
    // Preset to failure: RunToEnd ignores a failed read of the exit code, and the value then stays
    // 1 and counts as a failed step.
    DWORD code = 1;
    // Both paths are quoted because they may contain spaces.
    HRESULT hr = RunToEnd(L"\"" + ProgramFolder() + L"vuskdemo.exe\" \"" + VaultFolderPath(folder) + L"\"", code);
    if (FAILED(hr))
        out.Line(L"Cannot start vuskdemo.exe: " + ClientOutput::Result(hr));
    else if (code)
        out.Line(L"vuskdemo.exe could not store the demo actions (exit code " + std::to_wstring(code) + L")");
    else
        out.Line(L"Stored: \"List the selected documents\", \"Check every configuration\", \"Cancel the command\", "
                 L"\"Export the selected drawings\", the action on approval");
    return SUCCEEDED(hr) && !code;
}

// Every menu command but the administration dialog (100), on the files.
bool RunMenuCommands(VaultClient &client, const std::vector<std::wstring> &files, const ClientOutput &out)
{
    // Two flags, because having nothing to run also counts as failure: the result is true only
    // when at least one command ran and each one succeeded.
    bool ran = false, ok = true;
    for (const LoadedAddIn &addIn : client.AddIns())
        for (const RegisteredMenuCommand &command : addIn.menuCommands)
            if (command.id != 100) {
                out.Line(L"Running \"" + MenuDisplayText(command.menuText) + L"\" (" + std::to_wstring(command.id) + L") of "
                         + addIn.name);
                // The call stands before "&& ok", so a command still runs after an earlier one has
                // failed.
                ok = SUCCEEDED(client.RunMenuCommand(command.id, files)) && ok;
                ran = true;
            }
    if (!ran)
        out.Line(L"No add-in registered a menu command with actions (dispatch registers one per stored menu action).");
    return ok && ran;
}

// The menu command with this text, on the files.
void RunMenuCommandNamed(VaultClient &client, const std::wstring &text, const std::vector<std::wstring> &files,
                         const ClientOutput &out)
{
    // Compares the text as displayed, without a string file prefix, and runs only the first match,
    // in the order of the add-ins and their commands.
    for (const LoadedAddIn &addIn : client.AddIns())
        for (const RegisteredMenuCommand &command : addIn.menuCommands)
            if (MenuDisplayText(command.menuText) == text) {
                out.Line(L"Running \"" + text + L"\" (" + std::to_wstring(command.id) + L") of " + addIn.name);
                client.RunMenuCommand(command.id, files);
                return;
            }
    out.Line(L"No add-in registered the menu command \"" + text + L"\"");
}

HRESULT RunDemo(const std::wstring &folder, const ClientOutput &out)
{
    MessageBoxAnswerer answerer(out);
    Step(out, L"Registering ZemVault.dll and the add-ins");
    RegisterClientServers(out);
    Step(out, L"The demo vault");
    HRESULT hr = CreateDemo(folder, std::wstring(), out);
    if (FAILED(hr))
        return hr;
    // Every step runs; a failed one makes the demo's exit code 1.
    bool ok = true;
    Step(out, L"The demo's own actions for the dispatch add-in");
    // Has to come before OpenClient: dispatch registers a menu command for each stored action when
    // it describes itself, so actions stored later would be absent from this session.
    ok = StoreDemoActions(folder, out) && ok;
    std::unique_ptr<VaultClient> client = OpenClient(folder, out);
    if (!client)
        return E_FAIL;
    Step(out, L"The add-ins and what they registered");
    ListAddIns(*client, out);
    std::wstring root = VaultFolderPath(folder);
    // The first file serves the check-out and check-in below, the last one the state change; the
    // menu commands get both.
    std::vector<std::wstring> files = {root + L"\\Parts\\bracket.kdxprt", root + L"\\Drawings\\gearbox.kdxdrw"};
    Step(out, L"The add-ins' menu commands on two files");
    ok = RunMenuCommands(*client, files, out) && ok;
    Step(out, L"Check-out and check-in: the add-ins' hooks fire");
    // CheckIn comes second because it needs the file checked out. It is tried even when the
    // check-out failed, and each failure clears ok.
    ok = SUCCEEDED(client->CheckOut({files.front()})) && ok;
    ok = SUCCEEDED(client->CheckIn({files.front()}, L"Checked in by the demo")) && ok;
    Step(out, L"A state change along the workflow: its hooks fire too");
    // Approve may not lead out of the drawing's current state, for instance when the file has
    // already been moved on. Only that particular error leads to the attempt with Rework.
    if (client->ChangeState(files.back(), L"Approve") == E_ZEM_INVALID_WORKFLOW_TRANSITION_ID)
        client->ChangeState(files.back(), L"Rework");
    Step(out, L"What the dispatch actions did");
    ShowDispatchDemoResults(folder, files, out);
    Step(out, L"The administration dialog (command 100), filled in by the client's script");
    // The new action is run and removed only if the script got to its end.
    if (SUCCEEDED(RunAdministrationScript(*client, DemoAdministrationSteps(), out))) {
        // A new session: the add-in describes itself again, now with the new action's menu command.
        client = OpenClient(folder, out);
        if (!client)
            return E_FAIL;
        // Finds the command by its text, since its id is given out by the add-in.
        RunMenuCommandNamed(*client, gszDemoAdministeredAction, files, out);
        out.Line(L"The script removes the action again, so that the demo leaves the vault's actions as they were");
        RunAdministrationScript(*client, DemoRemovalSteps(), out);
    }
    Step(out, L"A task set up through its pages, launched, its details shown and run");
    std::wstring instance;
    // The callback plays the administrator: it writes the macro into the editor of the "Script"
    // page and answers with "OK". The command "task setup" calls SetUpTask without one.
    HRESULT setUp = client->SetUpTask(L"Demo macro task", [&](TaskPagesWindow &window) {
        out.Line(L"The administrator writes the macro on the page \"Script\" and presses OK");
        SetDlgItemTextW(window.Page(L"Script"), kScriptEditorId, L"Sub main\r\n    ' the demo's own macro\r\nEnd Sub\r\n");
        return std::wstring(L"OK");
    });
    // LaunchTask fills in instance, which the two calls below need, so they are skipped unless
    // both the set-up and the launch succeeded.
    if (SUCCEEDED(setUp) && SUCCEEDED(client->LaunchTask(L"Demo macro task", files, instance))) {
        client->ShowTaskDetails(instance);
        client->RunTask(instance);
    }
    Step(out, L"A convert and a print task set up through their pages, launched, their details shown and run");
    ok = RunDemoTasksThroughPages(*client, folder, out) && ok;
    Step(out, L"Tasks run by the task host: PDF and DXF conversions, a print and a custom macro");
    ok = RunDemoTasks(*client, folder, out) && ok;
    Step(out, ok ? L"Done" : L"Done, with failures (see above)");
    return ok ? S_OK : E_FAIL;
}

// The arguments are "task", the action, the vault folder, then a task name for setup and launch or
// an instance id for run and details. What follows a launch are the files' paths.
HRESULT RunTaskCommand(const std::vector<std::wstring> &args, const ClientOutput &out)
{
    if (args.size() < 4)
        return E_INVALIDARG;
    // Created before the client, so it is already in place while the add-ins load, and it is
    // destroyed after the client.
    NoDisplayGuard guard(out);
    std::unique_ptr<VaultClient> client = OpenClient(args[2], out);
    if (!client)
        return E_FAIL;
    const std::wstring &action = args[1];
    if (action == L"setup")
        return client->SetUpTask(args[3]);
    if (action == L"launch") {
        std::wstring instance;
        return client->LaunchTask(args[3], Rest(args, 4), instance);
    }
    if (action == L"run")
        return client->RunTask(args[3]);
    if (action == L"details")
        return client->ShowTaskDetails(args[3]);
    return E_INVALIDARG;
}

// Carries out the commands that take the vault folder as args[1] and work on its add-ins or files.
// Each call opens its own client, which ends with the command.
HRESULT RunFileCommand(const std::vector<std::wstring> &args, const ClientOutput &out)
{
    NoDisplayGuard guard(out);
    std::unique_ptr<VaultClient> client = OpenClient(args[1], out);
    if (!client)
        return E_FAIL;
    const std::wstring &command = args[0];
    if (command == L"addins") {
        ListAddIns(*client, out);
        // One add-in that did not load makes the exit code 1, though all are listed first. With no
        // add-ins at all, all_of is true and the command succeeds.
        bool allLoaded = std::all_of(client->AddIns().begin(), client->AddIns().end(),
                                     [](const LoadedAddIn &addIn) { return addIn.addIn != nullptr; });
        return allLoaded ? S_OK : E_FAIL;
    }
    if (command == L"menu" && args.size() >= 3) {
        long id = 0;
        if (!ParseCommandId(args[2], id)) {
            out.Line(L"The command id \"" + args[2] + L"\" is not a number.");
            return E_INVALIDARG;
        }
        return client->RunMenuCommand(id, Rest(args, 3));
    }
    if (command == L"checkout")
        return client->CheckOut(Rest(args, 2));
    if (command == L"checkin")
        return client->CheckIn(Rest(args, 2), L"Checked in by vaultclient");
    if (command == L"undo")
        return client->UndoCheckOut(Rest(args, 2));
    // Indexing args[2] and args[3] relies on RunClientCommand, which lets "state" and "add"
    // through only with exactly four arguments.
    if (command == L"state")
        return client->ChangeState(args[2], args[3]);
    if (command == L"add") {
        // Into a folder that is there, else by the new file's path.
        DWORD attributes = GetFileAttributesW(args[3].c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a path that
        // does not exist would pass for a folder without the first test.
        bool intoFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        return intoFolder ? client->AddFile(args[2], args[3]) : client->AddFileByPath(args[2], args[3]);
    }
    return E_INVALIDARG;
}

} // namespace

int RunClientCommand(const std::vector<std::wstring> &args, const ClientOutput &out)
{
    // An empty command line gives an empty command, which matches no branch and ends in the usage
    // text.
    const std::wstring command = args.empty() ? std::wstring() : args[0];
    const size_t count = args.size();
    HRESULT hr;
    // Counts include the command word: "register" allows nothing after it, while "create-demo"
    // takes a folder and an optional name. A surplus argument leads to the usage text instead of
    // being ignored.
    if (command == L"register" && count == 1)
        hr = RegisterClientServers(out);
    else if (command == L"create-demo" && (count == 2 || count == 3))
        hr = CreateDemo(args[1], count == 3 ? args[2] : std::wstring(), out);
    else if (command == L"demo" && count == 2)
        hr = RunDemo(args[1], out);
    else if (command == L"task" && count >= 4 && (args[1] == L"setup" || args[1] == L"launch" || args[1] == L"run" || args[1] == L"details"))
        hr = RunTaskCommand(args, out);
    else if ((command == L"addins" && count == 2) || (command == L"menu" && count >= 3) || ((command == L"state" || command == L"add") && count == 4)
             || ((command == L"checkout" || command == L"checkin" || command == L"undo") && count >= 3))
        hr = RunFileCommand(args, out);
    else {
        // Exit code 2 tells a mistyped command from one that ran and failed, which gives 1.
        out.Line(Usage);
        return 2;
    }
    return ExitCode(hr);
}
