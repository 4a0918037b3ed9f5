// The vault's batch utilities: card values, check-in, references, get, listing and add, each
// collecting its items first and carrying them out in one commit.
#pragma once
#include "ZemObject.h"
#include <vector>

// Like the other batch classes it is ATL_NO_VTABLE: the vtable pointer is not reliably set while
// its constructor runs, so construction must not call virtual methods. What a batch has gathered
// lives in the object's own vectors.
class ATL_NO_VTABLE CZemBatchValueUpdater : public ZemObject<IZemBatchValueUpdater>
{
public:
    // ATL answers IUnknown from the first entry of the map, so that entry has to stay a plain
    // interface entry.
    BEGIN_COM_MAP(CZemBatchValueUpdater)
        COM_INTERFACE_ENTRY(IZemBatchValueUpdater)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(SetFileValue)(long lFileId, long lVariableId, VARIANT vValue, BSTR bsConfiguration, long lFlags) override;
    STDMETHOD(CommitValues)(SAFEARRAY **ppsaErrors, long lFlags) override;
    STDMETHOD(SetFolderValue)(long lFolderId, long lVariableId, VARIANT vValue, long lFlags) override;

private:
    // One layout serves file values and folder values, with kind stored beside id. SetFileValue
    // takes a configuration and SetFolderValue takes none. The value is a StoredValue, the type in
    // which the vault state keeps card values.
    struct Item { long kind, id, variable; StoredValue value; std::wstring configuration; long flags; };
    HRESULT Queue(long kind, long id, long variable, const VARIANT &value, BSTR configuration, long flags);
    // A vector keeps the order of the calls and drops no repeats by itself, so two values for one
    // variable stay two items unless the code that fills it merges them.
    std::vector<Item> mItems;
};

class ATL_NO_VTABLE CZemBatchCheckIn : public ZemObject<IZemBatchCheckIn>
{
public:
    BEGIN_COM_MAP(CZemBatchCheckIn)
        COM_INTERFACE_ENTRY(IZemBatchCheckIn)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(SetCheckInComment)(BSTR bsComment) override;
    STDMETHOD(AddFilesToCheckIn)(IDispatch *poVault, SAFEARRAY **ppsaFiles) override;
    STDMETHOD(PrepareCheckIn)(long lParentWnd, long lFlags, long lReserved, long *plFileCount) override;
    STDMETHOD(CommitCheckIn)(long lParentWnd, IZemUnlockOpCallback *poCallback) override;

private:
    // Takes a state that can be changed, so it belongs inside a write of the store, which hands
    // the state out that way.
    HRESULT CheckInOne(VaultState &state, const VaultIdPairRecord &file, bool &released);

    std::wstring mComment;
    std::vector<VaultIdPairRecord> mFiles;
    bool mPrepared = false;
};

class ATL_NO_VTABLE CZemBatchReferenceAdder : public ZemObject<IZemBatchReferenceAdder>
{
public:
    BEGIN_COM_MAP(CZemBatchReferenceAdder)
        COM_INTERFACE_ENTRY(IZemBatchReferenceAdder)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(AddReferencesToFile)(long lFileId, SAFEARRAY **ppsaReferenced) override;
    STDMETHOD(PrepareReferences)(long lParentWnd, VARIANT_BOOL *pbHasWork) override;
    STDMETHOD(CommitReferences)(VARIANT_BOOL *pbHasWork) override;

private:
    std::vector<std::pair<long, long>> mReferences;  // file, referenced file
    bool mPrepared = false;
};

class ATL_NO_VTABLE CZemBatchGet : public ZemObject<IZemBatchGet>
{
public:
    BEGIN_COM_MAP(CZemBatchGet)
        COM_INTERFACE_ENTRY(IZemBatchGet)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(AddFileToGet)(IDispatch *poVault, long lFileId, long lFolderId, VARIANT vVersion) override;
    STDMETHOD(PrepareGet)(long lParentWnd, long lOptions) override;
    STDMETHOD(RunGet)(long lParentWnd, IZemGetOpCallback *poCallback) override;

private:
    // AddFileToGet takes the version as a VARIANT, while the item holds a plain number; for
    // FetchVaultFile a number of 0 or less means the latest version.
    struct Item { long file, folder, version; };
    std::vector<Item> mItems;
};

class ATL_NO_VTABLE CZemBatchListing : public ZemObject<IZemBatchListing2>
{
public:
    // The class names only IZemBatchListing2 as its base, yet answers for IZemBatchListing too:
    // that entry compiles only while the former extends the latter. A client of either interface
    // reaches the same object and the same list.
    BEGIN_COM_MAP(CZemBatchListing)
        COM_INTERFACE_ENTRY(IZemBatchListing2)
        COM_INTERFACE_ENTRY(IZemBatchListing)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    void FinalRelease();

    STDMETHOD(AddFileToList)(VARIANT vPath, DATE dLocalDate, long lFlags, long lReserved) override;
    STDMETHOD(CreateList)(BSTR bsColumns, SAFEARRAY **ppsaColumns) override;
    STDMETHOD(AddFolderToList)(VARIANT vFolder, long lDepth, long lFlags) override;
    STDMETHOD(ListedFileCount)(long *plCount) override;
    STDMETHOD(GetListRows)(SAFEARRAY **ppsaRows) override;
    STDMETHOD(ClearList)() override;
    STDMETHOD(AddFileToListEx)(VARIANT vPath, DATE dLocalDate, long lFlags, BSTR bsConfiguration,
                               long lReferences) override;
    STDMETHOD(CreateListEx)(BSTR bsColumns, long lVersionFlags, SAFEARRAY **ppsaColumns, long lReserved) override;

private:
    HRESULT AddPath(const VARIANT &path, const std::wstring &configuration);
    HRESULT Build(BSTR columns, long versionFlags, SAFEARRAY **columnsOut);

    // Ids stay right when a file is renamed or moved between adding and listing; a path would not.
    std::vector<std::pair<long, std::wstring>> mFiles;  // file id, configuration
    // A raw pointer, which no destructor frees by itself: whoever replaces or drops the array has
    // to destroy it. ATL calls FinalRelease once the last reference is gone, the object's last
    // chance to do so.
    SAFEARRAY *mRows = nullptr;
};

class ATL_NO_VTABLE CZemBatchAdd : public ZemObject<IZemBatchAdd>
{
public:
    BEGIN_COM_MAP(CZemBatchAdd)
        COM_INTERFACE_ENTRY(IZemBatchAdd)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(QueueLocalFile)(BSTR bsLocalPath, BSTR bsFolderPath, long lReserved, BSTR bsNewName, long lFlags) override;
    STDMETHOD(CommitAdd)(long lParentWnd, SAFEARRAY **ppsaResults, long lReserved1, long lReserved2,
                         long *plCount) override;

private:
    // The texts are held as the item's own copies, so an item does not depend on the caller's
    // BSTRs once QueueLocalFile has returned.
    struct Item { std::wstring path, folder, relative, name; };  // relative: the folder's steps below the root
    std::vector<Item> mItems;
};
