// A folder of the vault: its files and sub-folders, adding local files, removing files.
#pragma once
#include "ZemObject.h"

class ATL_NO_VTABLE CZemFolder : public ZemObject<IZemFolder>
{
public:
    BEGIN_COM_MAP(CZemFolder)
        COM_INTERFACE_ENTRY(IZemFolder)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, long folderId, IZemFolder **out);
    long Id() const { return mId; }

    STDMETHOD(FolderId)(long *plId) override;
    STDMETHOD(FolderName)(BSTR *pbsName) override;
    STDMETHOD(FindSubFolder)(BSTR bsName, IZemFolder **ppoFolder) override;
    STDMETHOD(CreateSubFolder)(long lParentWnd, BSTR bsName, long lFlags, IZemFolder **ppoFolder) override;
    STDMETHOD(AddLocalFile)(long lParentWnd, BSTR bsLocalPath, BSTR bsNewName, long lFlags, IZemFile **ppoFile) override;
    STDMETHOD(RemoveFileFromFolder)(long lParentWnd, long lFileId, long lDeleteLocalCopy) override;
    STDMETHOD(FolderLocalPath)(BSTR *pbsPath) override;
    STDMETHOD(HasFolderPermission)(long lPermission, long lFileId, VARIANT_BOOL *pbAllowed) override;
    STDMETHOD(FirstFilePosition)(IZemPosition **ppoPos) override;
    STDMETHOD(NextFile)(IZemPosition *poPos, IZemFile **ppoFile) override;
    STDMETHOD(FirstSubFolderPosition)(IZemPosition **ppoPos) override;
    STDMETHOD(NextSubFolder)(IZemPosition *poPos, IZemFolder **ppoFolder) override;
    STDMETHOD(ParentFolder)(IZemFolder **ppoFolder) override;
    STDMETHOD(CreateFolderPath)(BSTR bsRelativePath, long lParentWnd, IZemFolder **ppoFolder) override;
    STDMETHOD(RenameFolder)(long lParentWnd, BSTR bsNewName) override;
    STDMETHOD(DeleteFolder)(long lParentWnd) override;
    STDMETHOD(FolderVariableValue)(long lVariableId, VARIANT *pvValue) override;

private:
    // The folder in the current state, or E_ZEM_FOLDER_NOT_FOUND when it was deleted.
    HRESULT Check(const VaultState &state) const;

    long mId = 0;
};

// Adding a local file to a folder, shared by the folder and the batch add: the new file is
// version 1 and stays checked out by the user until its first check-in.
HRESULT AddFileToFolder(VaultSession &session, VaultState &state, long folderId, const std::wstring &localPath,
                        const std::wstring &newName, long &fileId);
// Creates every missing folder of a relative path ("\a\b") below a folder.
HRESULT CreateFolders(VaultSession &session, VaultState &state, long folderId, const std::wstring &relativePath,
                      long &lastId);
