// A file of the vault: versions, local copies, check-out and check-in, renames and moves, its
// workflow state and its card.
#pragma once
#include "ZemObject.h"

class ATL_NO_VTABLE CZemFile : public ZemObject<IZemFile4>
{
public:
    BEGIN_COM_MAP(CZemFile)
        COM_INTERFACE_ENTRY(IZemFile4)
        COM_INTERFACE_ENTRY(IZemFile3)
        COM_INTERFACE_ENTRY(IZemFile2)
        COM_INTERFACE_ENTRY(IZemFile)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, long fileId, IZemFile **out);

    STDMETHOD(FileId)(long *plId) override;
    STDMETHOD(FileName)(BSTR *pbsName) override;
    STDMETHOD(FetchLocalCopy)(long lParentWnd, VARIANT vVersion, VARIANT vTarget, long lFlags, BSTR bsNewName) override;
    STDMETHOD(CheckOutFile)(long lFolderId, long lParentWnd, long lFlags) override;
    STDMETHOD(CheckInFile)(long lParentWnd, BSTR bsComment, long lFlags, long lReserved) override;
    STDMETHOD(UndoCheckOut)(long lParentWnd, long lFlags) override;
    STDMETHOD(RenameFile)(long lParentWnd, BSTR bsNewName, long lFlags) override;
    STDMETHOD(MoveToFolder)(long lParentWnd, long lSourceFolderId, long lTargetFolderId, long lFlags) override;
    STDMETHOD(CheckedOutByUser)(long *plUserId) override;
    STDMETHOD(CheckedOutInFolder)(long *plFolderId) override;
    STDMETHOD(CheckedOutOnComputer)(BSTR *pbsComputer) override;
    STDMETHOD(LatestRevision)(BSTR *pbsRevision) override;
    STDMETHOD(QueryLocalCopy)(VARIANT vFolder, long *plIsLatest, long *plLocalVersion) override;
    STDMETHOD(VersionConfigurationNames)(VARIANT vVersion, IZemStringList **ppoNames) override;
    STDMETHOD(OpenCardReader)(BSTR bsReserved, IDispatch **ppoReader) override;
    STDMETHOD(LocalPathInFolder)(long lFolderId, BSTR *pbsPath) override;
    STDMETHOD(FileFolderId)(long *plFolderId) override;
    STDMETHOD(FileReferences)(VARIANT vVersion, SAFEARRAY **ppsaRefs) override;
    STDMETHOD(IsCheckedOut)(VARIANT_BOOL *pbCheckedOut) override;
    STDMETHOD(RevisionOfVersion)(VARIANT vVersion, BSTR *pbsRevision) override;
    STDMETHOD(SetRevision)(VARIANT vVersion, BSTR bsRevision) override;
    STDMETHOD(CurrentStateId)(long *plStateId) override;
    STDMETHOD(ChangeState)(long lParentWnd, long lTransitionId, BSTR bsComment) override;
    STDMETHOD(CurrentVersion)(long *plVersion) override;

private:
    // Reads the file in the current state: E_ZEM_FILE_NOT_FOUND once it was deleted.
    template <class F>
    HRESULT ReadThisFile(F &&body);
    template <class F>
    HRESULT WriteThisFile(F &&body);
    // Changes the file's record and moves its local copy to match (see WriteMovingLocal).
    template <class F>
    HRESULT MoveThisFile(F &&body);

    long mId = 0;
};

// Checking a file in (shared with the batch check-in): a new version when its local copy
// changed, pending card values taken into the latest version, the check-out released.
HRESULT CheckInVaultFile(VaultSession &session, VaultState &state, VaultFile &file, const std::wstring &comment);
// Opens the file's local copy where its path leads on disk (OpenOwnPlace): S_OK when that is the
// file's own place (or, where outsideToo, outside the vault folder); else refused, described. A
// check-in, a check-out or a removal acts on the copy through the handles opened in disk.
HRESULT CheckOwnLocalCopy(VaultSession &session, const VaultState &state, const VaultFile &file, bool outsideToo,
                          VaultRules::PathOnDisk &disk);
// Copying a version to a local path; the file's own local copy records its version.
HRESULT FetchVaultFile(VaultSession &session, VaultState &state, VaultFile &file, long version,
                       const std::wstring &target);
