/*
 * Runs demonstration tasks against a vault folder in two ways. RunDemoTasks writes card numbers on
 * the demo files, then passes ready-made value lists to PrepareTask and RunTask.
 * RunDemoTasksThroughPages first creates each task, then drives its set-up pages with scripts
 * before it is launched, listed and run. In both, the instance text filled by the preparing or
 * launching call is what the later calls use to find the task, so that order must stay.
 */
#include "DemoTasks.h"
#include "AddInList.h"
#include "AdministrationScript.h"
#include "ConversionSettingsResource.h"
#include "OutputFileDetailsResource.h"
#include "print_resource.h"
#include <winspool.h>

namespace {

constexpr long kConvert = 1, kPrint = 2, kMacro = 3;
constexpr long kFormatPdf = 5, kFormatDxf = 8;

// The first printer of the machine (the prefix's file printers), empty when there is none.
// Whether the folder holds a file (in it or below it).
bool HoldsFiles(const std::wstring &folder)
{
    // Walks the tree depth first and stops at the first entry that is not a directory. A folder
    // that is missing or can't be listed counts as holding no files.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        std::wstring name = data.cFileName;
        // Both entries are directories; following them would make the recursion endless.
        if (name == L"." || name == L"..")
            continue;
        found = !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || HoldsFiles(folder + L"\\" + name);
    } while (!found && FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

std::wstring FirstPrinter()
{
    DWORD needed = 0, count = 0;
    // The first call gets no buffer and reports the bytes needed. The size covers the
    // PRINTER_INFO_4W records and also the strings they point to.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    if (!needed)
        return std::wstring();
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count) || !count)
        return std::wstring();
    // The name lies inside the buffer, so it is copied into the returned string before the buffer
    // goes.
    return reinterpret_cast<PRINTER_INFO_4W *>(buffer.data())->pPrinterName;
}

// A card value set on a vault file for the file itself ("@") and each configuration that the vault
// lists for it: checked out, set, checked in.
HRESULT SetNumber(IZemVaultEx *vault, const std::wstring &path, const wchar_t *number,
                  const std::vector<const wchar_t *> &configurations)
{
    ATL::CComPtr<IZemFolder> folder;
    ATL::CComPtr<IZemFile> file;
    // A success code other than S_OK also means no usable file here. It is turned into
    // E_INVALIDARG, since callers that test with FAILED would take it for success.
    HRESULT hr = vault->LookUpFileByPath(ATL::CComBSTR(path.c_str()), &folder, &file);
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_INVALIDARG;
    long fileId = 0, folderId = 0, variableId = 0;
    ATL::CComPtr<IUnknown> utility;
    ATL::CComQIPtr<IZemVariableManager> variables(vault);
    ATL::CComPtr<IZemVariable> variable;
    file->FileId(&fileId);
    folder->FolderId(&folderId);
    if (!variables || variables->FindVariable(ATL::CComVariant(L"Number"), &variable) != S_OK)
        return E_INVALIDARG;
    variable->VariableId(&variableId);
    ATL::CComQIPtr<IZemVaultAdmin> admin(vault);
    // One element more than the configurations, for the leading "@". With Default and Long the
    // array has three elements: "@" at 0, Default at 1 and Long at 2.
    SAFEARRAY *names = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(configurations.size() + 1));
    LONG index = 0;
    SafeArrayPutElement(names, &index, ATL::CComBSTR(L"@"));
    for (const wchar_t *configuration : configurations) {
        // Raised before the put, because index 0 is already taken by "@".
        ++index;
        SafeArrayPutElement(names, &index, ATL::CComBSTR(configuration));
    }
    hr = admin ? admin->SetFileConfigurations(fileId, names) : E_NOINTERFACE;
    // SafeArrayPutElement stored copies of the strings, so destroying the array frees these and
    // the temporaries free their own.
    SafeArrayDestroy(names);
    if (SUCCEEDED(hr))
        hr = file->CheckOutFile(folderId, 0, 0);
    if (SUCCEEDED(hr))
        hr = vault->OpenUtility(ZemUtil_BatchValueUpdater, &utility);
    ATL::CComQIPtr<IZemBatchValueUpdater> updater(utility);
    if (SUCCEEDED(hr) && updater)
        hr = updater->SetFileValue(fileId, variableId, ATL::CComVariant(number), nullptr, 3);
    SAFEARRAY *errors = nullptr;
    // SetFileValue comes first and CommitValues after it; the commit may hand back an error array,
    // which the caller must destroy even when the call failed.
    if (SUCCEEDED(hr) && updater)
        hr = updater->CommitValues(&errors, 0);
    if (errors)
        SafeArrayDestroy(errors);
    // The check-in is tried whatever the steps before it returned, and an earlier failure takes
    // precedence over its result.
    HRESULT checkedIn = file->CheckInFile(0, ATL::CComBSTR(L"Number set by the demo"), 0, 0);
    return FAILED(hr) ? hr : checkedIn;
}

VaultClient::TaskValueList ConvertValues(long format, const wchar_t *folder)
{
    // The folder argument keeps the outputs of the conversions apart: "PDF" gives
    // <VaultPath>\Outputs\PDF\<Filename>_%Number%. The bracketed names and %Number% stay in the
    // value as they are; UsedVariables names the same card variable that SetNumber writes.
    return {
        {L"__type", ATL::CComVariant(kConvert)},
        {L"__script", ATL::CComVariant(TaskTemplate(209).c_str())},
        {L"__kx_version", ATL::CComVariant(0L)},
        {L"FileFormat", ATL::CComVariant(format)},
        {L"OutputPath", ATL::CComVariant((std::wstring(L"<VaultPath>\\Outputs\\") + folder + L"\\<Filename>_%Number%").c_str())},
        {L"OutputPath2", ATL::CComVariant(L"")},
        {L"ErrorLogPath", ATL::CComVariant(L"Logs")},
        {L"UsedVariables", ATL::CComVariant(L"Number")},
        {L"FileConfs", ATL::CComVariant(0L)},
        {L"OutputConfs", ATL::CComVariant(4L)},
        {L"FileSheets", ATL::CComVariant(2L)},
        {L"OutputSheets", ATL::CComVariant(2L)},
        {L"ReplaceOutput", ATL::CComVariant(false)},
        {L"RefToSource", ATL::CComVariant(true)},
        {L"PdfInColor", ATL::CComVariant(true)},
    };
}

// A custom macro: the template with a body that saves a STEP copy beside the file.
std::wstring CustomMacro()
{
    // The macro text keeps <Filepath> and <Path> as placeholders. Its Replace call strips the part
    // extension from the title, so a document titled bracket.kdxprt is saved as bracket.step.
    std::wstring text = TaskTemplate(211);
    std::wstring body =
        L"Dim request\r\nDim doc\r\nDim errors\r\nDim warnings\r\n"
        L"Set request = kxApp.GetOpenDocRequest(\"<Filepath>\")\r\nrequest.ReadOnly = True\r\nrequest.Silent = True\r\n"
        L"Set doc = kxApp.OpenDoc7(request)\r\n"
        L"doc.SaveAs \"<Path>\\\" & Replace(doc.GetTitle(), \".kdxprt\", \"\") & \".step\", 0, errors, warnings\r\n"
        L"kxApp.QuitDoc doc.GetPathName\r\n";
    // The body goes in just before the first "End Sub", which puts it at the end of the template's
    // first procedure. A template without that text, or an empty one, is returned unchanged.
    size_t end = text.find(L"End Sub");
    return end == std::wstring::npos ? text : text.insert(end, body);
}

// A new task has the type its maker chose; the vault writes it before the set-up opens.
HRESULT MakeTask(const std::wstring &folder, const wchar_t *name, long type)
{
    ATL::CComPtr<IZemVaultEx> vault;
    ATL::CComPtr<IZemTaskSetup> setup;
    HRESULT hr = OpenVaultFolder(folder, vault);
    // Each step runs only when the one before succeeded, so setup is valid when the type is
    // written.
    if (SUCCEEDED(hr))
        hr = vault->OpenTaskSetup(ATL::CComBSTR(name), VARIANT_TRUE, &setup);
    if (SUCCEEDED(hr))
        hr = setup->WriteSetupValue(ATL::CComBSTR(L"__type"), ATL::CComVariant(type));
    return hr;
}

// The row of the format combo that holds the format, chosen as a person chooses it.
void ChooseFormat(HWND page, long format)
{
    HWND combo = GetDlgItem(page, IDC_CONV_FORMAT);
    LRESULT rows = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    // The rows are searched by their item data, so neither the order nor the wording of the list
    // matters. When no row carries the format, the selection stays as it was and the page is told
    // nothing.
    for (LRESULT row = 0; row < rows; ++row)
        if (SendMessageW(combo, CB_GETITEMDATA, row, 0) == format) {
            SendMessageW(combo, CB_SETCURSEL, row, 0);
            // CB_SETCURSEL sends no notification, so the page would not notice the new row. The
            // message a real choice causes is sent by hand.
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CONV_FORMAT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        }
}

// A task set up through its pages by the administrator's script, launched on the files (a launch
// page answered by the user's script), its details listed and run.
struct PagesTask
{
    const wchar_t *name;
    long type;
    VaultClient::PagesScript setUp;
    std::vector<std::wstring> files;
    // Left empty by the print task, which has no script for a launch.
    VaultClient::PagesScript launch;
};

bool RunThroughPages(VaultClient &client, const std::wstring &folder, const PagesTask &task, const ClientOutput &out)
{
    HRESULT hr = MakeTask(folder, task.name, task.type);
    // The set-up scripts click the advanced scripting button on a page. The step given here
    // presses OK in the dialog with that title while SetUpTask is at work.
    if (SUCCEEDED(hr))
        hr = RunDialogSteps({{L"Advanced Scripting Options", {ScriptOp(ScriptOperation::Click, IDOK)}}}, out,
                            [&] { return client.SetUpTask(task.name, task.setUp); });
    std::wstring instance;
    // LaunchTask fills in the instance that the details and the run then use. After a failure the
    // remaining steps are skipped and the first failing code is the one reported below.
    if (SUCCEEDED(hr))
        hr = client.LaunchTask(task.name, task.files, instance, task.launch);
    if (SUCCEEDED(hr))
        hr = client.ShowTaskDetails(instance);
    if (SUCCEEDED(hr))
        hr = client.RunTask(instance);
    if (FAILED(hr))
        out.Line(L"The task \"" + std::wstring(task.name) + L"\" through its pages stopped: " + ClientOutput::Result(hr));
    return SUCCEEDED(hr);
}

} // namespace

std::wstring TaskTemplate(int id)
{
    // Loaded as data only, so none of the library's code runs and its resources can still be read.
    HMODULE module = LoadLibraryExW((ProgramFolder() + L"Harnock.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return std::wstring();
    std::wstring text;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"Script")) {
        // The resource memory belongs to the loaded module: the text must be converted into the
        // string before FreeLibrary, and the pointer itself is never freed.
        const char *data = static_cast<const char *>(LockResource(LoadResource(module, found)));
        int size = static_cast<int>(SizeofResource(module, found));
        // The resource's byte size is passed because its data need not end in a zero. The result
        // counts characters: 100 single-byte characters give a length of 100, and 101 after the
        // line feed is added.
        int length = MultiByteToWideChar(CP_ACP, 0, data, size, nullptr, 0);
        text.resize(length);
        MultiByteToWideChar(CP_ACP, 0, data, size, &text[0], length);
        text += L'\n';
    }
    FreeLibrary(module);
    return text;
}

bool RunDemoTasks(VaultClient &client, const std::wstring &folder, const ClientOutput &out)
{
    std::wstring root = VaultFolderPath(folder);
    std::vector<std::wstring> parts = {root + L"\\Parts\\bracket.kdxprt", root + L"\\Parts\\shaft.kdxprt"};
    std::vector<std::wstring> withDrawing = parts;
    // The drawing lands at index 2, behind the two parts; the SetNumber call for it below relies
    // on that position.
    withDrawing.push_back(root + L"\\Drawings\\gearbox.kdxdrw");
    ATL::CComPtr<IZemVaultEx> vault;
    if (SUCCEEDED(OpenVaultFolder(folder, vault))) {
        // A colon in a card value goes into an output name without it.
        SetNumber(vault, parts[0], L"BR-1:A", {L"Default", L"Long"});
        SetNumber(vault, parts[1], L"SH-2", {L"Default"});
        // An empty list leaves "@" as the only configuration name written for the drawing.
        SetNumber(vault, withDrawing[2], L"GB-3", {});
    }

    std::wstring printer = FirstPrinter();
    struct Task
    {
        const wchar_t *name;
        VaultClient::TaskValueList values;
        // A reference, so the lists parts and withDrawing must outlive the array of tasks.
        const std::vector<std::wstring> &files;
    } tasks[] = {
        {L"Demo PDF", ConvertValues(kFormatPdf, L"PDF"), withDrawing},
        {L"Demo DXF", ConvertValues(kFormatDxf, L"DXF"), withDrawing},
        {L"Demo print",
         {{L"__type", ATL::CComVariant(kPrint)},
          {L"__script", ATL::CComVariant(TaskTemplate(210).c_str())},
          {L"__kx_version", ATL::CComVariant(0L)},
          {L"ErrorLogPath", ATL::CComVariant(L"Logs")},
          {L"__printer_prname", ATL::CComVariant(printer.c_str())},
          {L"__printer_copycount", ATL::CComVariant(L"1")},
          {L"__printer_defpapsize", ATL::CComVariant(10L)},
          {L"__printer_scalefit", ATL::CComVariant(true)},
          {L"ReplaceOutput", ATL::CComVariant(false)}},
         parts},
        {L"Demo macro",
         {{L"__type", ATL::CComVariant(kMacro)},
          {L"__script", ATL::CComVariant(CustomMacro().c_str())},
          {L"__kx_version", ATL::CComVariant(0L)},
          {L"ErrorLogPath", ATL::CComVariant(L"Logs")},
          {L"ReplaceOutput", ATL::CComVariant(true)}},
         parts},
    };
    bool ok = true;
    for (const Task &task : tasks) {
        std::wstring instance;
        HRESULT hr = client.PrepareTask(task.name, task.values, task.files, instance);
        // Only a prepared task has an instance to run.
        if (SUCCEEDED(hr))
            hr = client.RunTask(instance);
        // A failure is remembered but does not end the loop, so the other tasks still run and one
        // failure makes the final result false.
        ok = SUCCEEDED(hr) && ok;
    }
    std::wstring where = L"The outputs are in " + root + L"\\Outputs";
    // A run writes its log only when something failed.
    if (HoldsFiles(root + L"\\Logs"))
        where += L", the task log in " + root + L"\\Logs";
    out.Line(where);
    return ok;
}

bool RunDemoTasksThroughPages(VaultClient &client, const std::wstring &folder, const ClientOutput &out)
{
    std::wstring root = VaultFolderPath(folder);
    std::wstring drawing = root + L"\\Drawings\\gearbox.kdxdrw";
    std::wstring printer = FirstPrinter();
    // The scripts capture printer and out by reference. They are called inside the loop below,
    // while both are still in scope.
    const PagesTask tasks[] = {
        {L"Demo convert task", kConvert,
         [&](TaskPagesWindow &window) {
             out.Line(L"The administrator chooses PDF on the page \"Conversion Settings\", an output path the user may "
                      L"change on \"Output File Details\", keeps the macro of its advanced scripting options and "
                      L"presses OK");
             ChooseFormat(window.Page(L"Conversion Settings"), kFormatPdf);
             HWND output = window.Page(L"Output File Details");
             SetDlgItemTextW(output, IDC_OUT_PRIMARY, L"<VaultPath>\\Outputs\\Pages\\<Filename>_<Configuration>");
             CheckDlgButton(output, IDC_OUT_PROMPT, BST_CHECKED);
             // BM_CLICK makes the button notify its page as a mouse click does. The dialog titled
             // "Advanced Scripting Options" is answered by the step that RunThroughPages sets up
             // around this script.
             SendDlgItemMessageW(output, IDC_OUT_ADVANCED_SCRIPTING, BM_CLICK, 0, 0);
             return std::wstring(L"OK");
         },
         {root + L"\\Parts\\bracket.kdxprt", root + L"\\Parts\\shaft.kdxprt", drawing},
         [&](TaskPagesWindow &window) {
             out.Line(L"The user keeps the output path that the launch page \"" + window.Shown() + L"\" offers and presses OK");
             return std::wstring(L"OK");
         }},
        {L"Demo print task", kPrint,
         [&](TaskPagesWindow &window) {
             out.Line(L"The administrator chooses the printer \"" + printer + L"\" on the page \"Printer\", prints without "
                      L"the print dialog on \"Files\", keeps the macro of its advanced scripting options and presses OK");
             HWND printerPage = window.Page(L"Printer");
             // A click and not a plain check mark, so that the page receives BN_CLICKED and can
             // react to the choice of a fixed printer.
             SendDlgItemMessageW(printerPage, IDC_FIXED_PRINTER, BM_CLICK, 0, 0);
             HWND names = GetDlgItem(printerPage, IDC_PRINTER_NAME);
             // The search covers the whole list and wants the full name, ignoring case. If the
             // name is missing, CB_FINDSTRINGEXACT returns CB_ERR, which is -1, and CB_SETCURSEL
             // then clears the selection.
             SendMessageW(names, CB_SETCURSEL,
                          SendMessageW(names, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(printer.c_str())), 0);
             // As with the format combo, the selection set by message has to be announced to the
             // page.
             SendMessageW(printerPage, WM_COMMAND, MAKEWPARAM(IDC_PRINTER_NAME, CBN_SELCHANGE), reinterpret_cast<LPARAM>(names));
             HWND files = window.Page(L"Files");
             CheckDlgButton(files, IDC_SHOW_PRINT_DIALOG, BST_UNCHECKED);
             SendDlgItemMessageW(files, IDC_ADVANCED_SCRIPTING, BM_CLICK, 0, 0);
             return std::wstring(L"OK");
         },
         {drawing},
         {}},
    };
    bool ok = true;
    // RunThroughPages stands on the left of the && so that it is called for each task, even after
    // an earlier one failed.
    for (const PagesTask &task : tasks)
        ok = RunThroughPages(client, folder, task, out) && ok;
    return ok;
}
