/*
 * Drives modal dialogs on the calling thread from a queue of steps. RunDialogSteps hooks the
 * thread and publishes its Runner through tRunner; the hook starts a timer on each dialog it sees
 * activated for the first time, and the timer's callback compares the caption with the front step,
 * takes that step off and performs its operations. A dialog opened by a click is served inside
 * that callback, so steps must stand in the order in which the dialogs appear.
 */
#include "AdministrationScript.h"
#include "WindowText.h"

#include <commctrl.h>
#include <deque>

namespace {

// Control ids of the administration dialog and of the editors the demo fills in.
enum : int {
    kActions = 201, kAdd = 207, kRemove = 220, kCommandTypes = 232, kName = 233, kDescription = 331,
    kMenuTrigger = 211, kMenuText = 214, kLabelName = 233, kMessage = 240
};

// State of one run, on the stack of RunDialogSteps. Windows passes the hook and the timer callback
// no context, so they reach it through tRunner, which is null outside a run.
struct Runner
{
    const ClientOutput *out = nullptr;
    std::deque<ScriptStep> steps;
    HHOOK hook = nullptr;
    bool failed = false;
};
thread_local Runner *tRunner;

// True for top-level windows of the standard dialog class. A message box has that class too, but
// its text is control 0xFFFF, so that control rules it out; WS_CHILD rules out pages inside
// another dialog.
bool IsScriptedDialog(HWND window)
{
    wchar_t className[16] = {};
    return GetClassNameW(window, className, 16) && !wcscmp(className, L"#32770") && !GetDlgItem(window, 0xFFFF) &&
           !(GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
}

void Notify(HWND dialog, HWND control, int id, UINT code)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// A mouse click on a list row: it becomes the only selected row and the list says so.
void ClickRow(HWND dialog, HWND list, int id, int row)
{
    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Row -1 addresses all rows, so this clears the old selection before the one row is selected.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    state.state = state.stateMask;
    SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    NMITEMACTIVATE click = {};
    // Setting the state by message produces no NM_CLICK, so a dialog that reacts to clicks has to
    // be told here.
    click.hdr = {list, static_cast<UINT_PTR>(id), static_cast<UINT>(NM_CLICK)};
    click.iItem = row;
    SendMessageW(dialog, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&click));
}

void Perform(HWND dialog, const ScriptOperation &op)
{
    HWND control = GetDlgItem(dialog, op.controlId);
    switch (op.kind) {
    case ScriptOperation::SetText:
        SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(op.text.c_str()));
        break;
    case ScriptOperation::Check:
        // A click toggles an ordinary check box, so one that is already checked is left alone.
        // Clicking also notifies the dialog, which setting the check state would not.
        if (SendMessageW(control, BM_GETCHECK, 0, 0) != BST_CHECKED)
            SendMessageW(control, BM_CLICK, 0, 0);
        break;
    case ScriptOperation::ChooseText:
        // CB_SETCURSEL sends no CBN_SELCHANGE, hence the Notify that follows.
        SendMessageW(control, CB_SETCURSEL,
                     SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(op.text.c_str())), 0);
        Notify(dialog, control, op.controlId, CBN_SELCHANGE);
        break;
    case ScriptOperation::RemoveRow: {
        LVFINDINFOW find = {LVFI_STRING, op.text.c_str()};
        int row = static_cast<int>(SendMessageW(control, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
        // A row that is not in the list is no failure: there is nothing to replace on a first run.
        if (row >= 0) {
            ClickRow(dialog, control, op.controlId, row);
            SendMessageW(GetDlgItem(dialog, kRemove), BM_CLICK, 0, 0);
        }
        break;
    }
    case ScriptOperation::Click:
        SendMessageW(control, BM_CLICK, 0, 0);
        break;
    }
}

// Runs once the dialog shows (its modal loop is running), so that a click may open the next one.
void CALLBACK RunStep(HWND dialog, UINT, UINT_PTR timer, DWORD)
{
    // A window timer repeats. Left running, it would fire again in the message loop of a dialog
    // opened by Perform and use up a further step.
    KillTimer(dialog, timer);
    Runner *runner = tRunner;
    if (!runner)
        return;
    std::wstring caption = WindowText(dialog);
    if (runner->steps.empty() || runner->steps.front().caption != caption) {
        runner->out->Line(L"  The script did not expect the dialog \"" + caption + L"\": cancelled");
        runner->failed = true;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // Copied and taken off before anything is performed: a click below may run the next dialog's
    // RunStep before it returns, and that call must find its own step in front.
    ScriptStep step = runner->steps.front();
    runner->steps.pop_front();
    runner->out->Line(L"  Dialog \"" + caption + L"\": filled in by the script");
    for (const ScriptOperation &op : step.operations)
        Perform(dialog, op);
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    // A dialog is activated again when one it opened closes; the property keeps it from being
    // given a second timer.
    if (code == HCBT_ACTIVATE && tRunner && IsScriptedDialog(window) && !GetPropW(window, L"ScriptSeen")) {
        SetPropW(window, L"ScriptSeen", window);
        SetTimer(window, 1, 50, RunStep);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

ScriptOperation ScriptOp(ScriptOperation::Kind kind, int id, std::wstring text)
{
    return {kind, id, std::move(text)};
}

const wchar_t gszDemoAdministeredAction[] = L"Greet the user";

HRESULT RunDialogSteps(const std::vector<ScriptStep> &steps, const ClientOutput &out, const std::function<HRESULT()> &open)
{
    Runner runner;
    runner.out = &out;
    runner.steps.assign(steps.begin(), steps.end());
    runner.hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    tRunner = &runner;
    // The dialogs run inside this call, so the hook and tRunner must be in place before it and are
    // withdrawn after it.
    HRESULT hr = open();
    tRunner = nullptr;
    if (runner.hook)
        UnhookWindowsHookEx(runner.hook);
    if (FAILED(hr))
        return hr;
    // Success of open says nothing about the script: a dialog may have been cancelled, or steps
    // may be left because their dialogs never appeared.
    if (runner.failed || !runner.steps.empty()) {
        out.Line(L"  The script did not run to its end");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT RunAdministrationScript(VaultClient &client, const std::vector<ScriptStep> &steps, const ClientOutput &out)
{
    return RunDialogSteps(steps, out, [&] { return client.RunMenuCommand(100, {}); });
}

std::vector<ScriptStep> DemoAdministrationSteps()
{
    using K = ScriptOperation;
    // The two clicks on kAdd in "Edit Action" each lead through "Select command" to one editor:
    // first "Label", then "MessageBox string". Their steps therefore follow the "Edit Action"
    // step, although its closing IDOK comes after them.
    return {
        {L"Administrate actions",
         {ScriptOp(K::RemoveRow, kActions, gszDemoAdministeredAction), ScriptOp(K::Click, kAdd), ScriptOp(K::Click, IDOK)}},
        {L"Edit Action",
         {ScriptOp(K::SetText, kName, gszDemoAdministeredAction),
          ScriptOp(K::SetText, kDescription, L"Made by the client's script in the administration dialog"),
          ScriptOp(K::Check, kMenuTrigger), ScriptOp(K::SetText, kMenuText, gszDemoAdministeredAction), ScriptOp(K::Click, kAdd),
          ScriptOp(K::Click, kAdd), ScriptOp(K::Click, IDOK)}},
        {L"Select command", {ScriptOp(K::ChooseText, kCommandTypes, L"Label"), ScriptOp(K::Click, IDOK)}},
        {L"Label", {ScriptOp(K::SetText, kLabelName, L"Start"), ScriptOp(K::Click, IDOK)}},
        {L"Select command", {ScriptOp(K::ChooseText, kCommandTypes, L"OK MessageBox"), ScriptOp(K::Click, IDOK)}},
        {L"MessageBox string",
         {ScriptOp(K::SetText, kMessage, L"Hello %NameOfLoggedInUser%: this action was made in the administration dialog."),
          ScriptOp(K::Click, IDOK)}},
    };
}

std::vector<ScriptStep> DemoRemovalSteps()
{
    using K = ScriptOperation;
    return {{L"Administrate actions", {ScriptOp(K::RemoveRow, kActions, gszDemoAdministeredAction), ScriptOp(K::Click, IDOK)}}};
}
