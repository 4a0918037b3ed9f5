/*
 * Prepares a run that works on a vault, starts commands from hand-made records in it and reads
 * back what they did. SetUp joins the run to the vault, the selection helpers fill the run's lists
 * of files, and Run replaces the action's commands and executes them. Afterwards a test looks at
 * the vault's call log, card values or the files on disk. Card variables have to be created before
 * a card is set, because the ids stored at creation are looked up then. The free functions build
 * the records, whose fields must follow one another in a fixed order.
 */
#include "VaultCommandFixture.h"

#include "Cmd.h"

void VaultCommandTest::SetUp()
{
    // Comes first because mVault and Folder are used right after it.
    VaultTest::SetUp();
    f.mRun.mpVault = mVault;
    long rootId = 0;
    // The empty path names the root, which stays the run's current folder until Select sets
    // another.
    Folder(L"")->FolderId(&rootId);
    f.mRun.mlFolderId = rootId;
}

// The four lists are parallel: a file has its name, id, flag and folder at the same position in
// each, so they must be filled and cleared together. A failed ASSERT leaves this helper alone, not
// the calling test: the failure is recorded, the selection stays as it was and the test goes on.
void VaultCommandTest::Select(const std::wstring &relative)
{
    CComPtr<IZemFolder> folder;
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(Path(relative).c_str()), &folder, &file));
    long fileId = 0, folderId = 0;
    file->FileId(&fileId);
    folder->FolderId(&folderId);
    // Takes the part after the last backslash. Without one, find_last_of returns npos, and npos +
    // 1 wraps to 0, so the whole text is the name.
    f.mNames.AddTail(relative.substr(relative.find_last_of(L'\\') + 1).c_str());
    f.mFileIds.AddTail(fileId);
    f.mFlags.AddTail(true);
    f.mFolderIds.AddTail(folderId);
    f.mRun.mlFolderId = folderId;
    // Has to follow the additions, since the run takes its current file from these lists.
    f.mRun.mvRewindFiles();
}

void VaultCommandTest::SelectOnly(const std::wstring &relative)
{
    f.mNames.RemoveAll();
    f.mFileIds.RemoveAll();
    f.mFlags.RemoveAll();
    f.mFolderIds.RemoveAll();
    Select(relative);
}

void VaultCommandTest::CreateCardVariables(std::initializer_list<const wchar_t *> names)
{
    // The subscript creates the map entry and the vault writes the new id straight into it;
    // entries of a std::map do not move when others are added. The flag is what lets SetCard write
    // without checking the file out.
    for (const wchar_t *name : names)
        ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(name), CardVar_Text, CardVarFlag_UpdateWithoutCheckOut,
                                               &mCardVariableIds[name]));
}

void VaultCommandTest::SetCard(const std::wstring &relative, const std::wstring &variable, const std::wstring &value)
{
    CComPtr<IZemFile> file;
    long fileId = 0;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(Path(relative).c_str()), nullptr, &file));
    file->FileId(&fileId);
    CComPtr<IUnknown> utility;
    ASSERT_EQ(S_OK, mVault->OpenUtility(ZemUtil_BatchValueUpdater, &utility));
    CComQIPtr<IZemBatchValueUpdater> updater(utility);
    ASSERT_TRUE(updater);
    // at() throws for a variable that was not created, where a subscript would insert the id 0 and
    // go on.
    ASSERT_EQ(S_OK, updater->SetFileValue(fileId, mCardVariableIds.at(variable), CComVariant(value.c_str()), nullptr, 3));
    SAFEARRAY *errors = nullptr;
    ASSERT_EQ(S_OK, updater->CommitValues(&errors, 0));
    if (errors)
        SafeArrayDestroy(errors);
}

CComVariant VaultCommandTest::CardValue(const std::wstring &relative, const wchar_t *variable, const wchar_t *config)
{
    CComPtr<IZemFile> file;
    CComPtr<IDispatch> object;
    CComPtr<IZemCardReader2> reader;
    CComVariant value;
    VARIANT_BOOL found = VARIANT_FALSE;
    // The chain stops at the first step that fails, and the caller then gets an empty variant
    // instead of a test failure.
    if (mVault->LookUpFileByPath(CComBSTR(Path(relative).c_str()), nullptr, &file) == S_OK &&
        SUCCEEDED(file->OpenCardReader(nullptr, &object)) && SUCCEEDED(object->QueryInterface(&reader)))
        reader->ReadCardValueText(CComBSTR(variable), CComBSTR(config), 0, &value, &found);
    return value;
}

void VaultCommandTest::Run(std::initializer_list<Bytes> commands)
{
    // The list holds plain pointers, so each command is deleted as it is taken out. Without this
    // loop a second Run would repeat the commands of the first.
    while (!f.mAction.mCommands.IsEmpty())
        delete f.mAction.mCommands.RemoveHead();
    for (const Bytes &b : commands)
        f.mvAdd(b);
    f.mbRun();
}

std::vector<std::wstring> VaultCommandTest::Calls()
{
    SAFEARRAY *calls = nullptr;
    std::vector<std::wstring> names;
    // A log that cannot be read gives the same empty list as a log without entries.
    if (mTesting->ReadCallLog(&calls) != S_OK)
        return names;
    BSTR *data = nullptr;
    SafeArrayAccessData(calls, reinterpret_cast<void **>(&data));
    // The names are copied into strings of their own, because destroying the array frees its
    // BSTRs.
    for (ULONG i = 0; i < calls->rgsabound[0].cElements; ++i)
        names.push_back(data[i]);
    SafeArrayUnaccessData(calls);
    SafeArrayDestroy(calls);
    return names;
}

bool VaultCommandTest::Exists(const std::wstring &path) const
{
    // True for folders as well as files.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Bytes CopyRec(const std::wstring &source, const std::wstring &newName)
{
    // The first argument picks the kind of command; the fields are joined in the order in which
    // they are read back, here the source and then the new name.
    return CmdRec(19, L"", Str(source) + Str(newName));
}

Bytes MoveRec(const std::wstring &oldPath, const std::wstring &newPath)
{
    return CmdRec(16, L"", Str(oldPath) + Str(newPath));
}

Bytes MoveFolderRec(const std::wstring &oldFolder, const std::wstring &newFolder)
{
    return CmdRec(15, L"", Str(oldFolder) + Str(newFolder));
}

Bytes DeleteRec(const std::wstring &path, bool alsoFromVault)
{
    return CmdRec(11, L"", Str(path) + I32(alsoFromVault));
}

Bytes CreateFolderRec(const std::wstring &path)
{
    return CmdRec(14, L"", Str(path));
}

Bytes GetRec(const std::wstring &path, bool ifMissingOrOlder)
{
    return CmdRec(23, L"", Str(path) + I32(ifMissingOrOlder));
}

Bytes LockRec(const std::wstring &path)
{
    return CmdRec(17, L"", Str(path));
}

Bytes UnlockRec(const std::wstring &path, const std::wstring &comment, bool overwriteLatest)
{
    return CmdRec(18, L"", Str(path) + Str(comment) + I32(overwriteLatest));
}

Bytes CardRec(int kind, const std::wstring &file, const std::wstring &folder, const std::wstring &value,
              const std::wstring &variable, int type, std::initializer_list<std::wstring> configs)
{
    // The number of configurations goes before their names, so that a reader knows how many
    // strings follow; for an empty list it is 0 and nothing comes after it.
    Bytes fields = I32(kind) + Str(file) + Str(folder) + Str(value) + Str(variable) + I32(type) +
                   I32(static_cast<int>(configs.size()));
    for (const auto &c : configs)
        fields = fields + Str(c);
    return CmdRec(25, L"", fields);
}

Bytes GenerateRec(const std::wstring &output, const std::wstring &templ, const std::wstring &assignTo, bool counter,
                  bool append)
{
    return CmdRec(13, L"", Str(output) + Str(templ) + Str(assignTo) + I32(counter) + I32(append));
}

// Adds to the map without clearing it, which the recursion needs: each level writes its full paths
// into the same tree. A folder that cannot be listed adds nothing.
void ListTree(const std::wstring &folder, std::map<std::wstring, std::string> &tree)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName, path = folder + L"\\" + name;
        // The entry "." is the folder itself, so following it would recurse without end. In a do
        // loop, continue jumps to the condition, so the search still advances.
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The subscript alone enters the folder with empty contents, so that empty folders
            // show in the tree too.
            tree[path + L"\\"];
            ListTree(path, tree);
            continue;
        }
        std::string contents;
        // Sharing for writing lets a file be read that another handle still has open for writing.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        char buffer[4096];
        DWORD n = 0;
        // Ends when a read returns no bytes. A file that could not be opened is still listed, with
        // empty contents.
        while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n)
            contents.append(buffer, n);
        CloseHandle(file);
        tree[path] = contents;
    } while (FindNextFileW(h, &found));
    FindClose(h);
}
