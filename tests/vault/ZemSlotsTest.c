/* The places of the operations in the interfaces' tables that the add-ins call by slot (0-2 are
 * IUnknown's, 3-6 IDispatch's). C sees the tables as structures of function pointers. */
#define COBJMACROS
#include <stddef.h>
#include <windows.h>
#include "ZemVault.h"

/* Checks at compile time that methods sit at fixed places in the interface tables; nothing here
   runs. SLOT compares a method's byte offset in the table structure with its slot number times the
   pointer size, so slot 11 means byte 88 in a 64-bit build. The table and method names are joined
   into the message, which tells a broken build which entry moved. Adding, removing or reordering a
   method ahead of a listed one shifts it and stops the build. */
#define SLOT(vtbl, method, n) _Static_assert(offsetof(vtbl, method) == (n) * sizeof(void *), #vtbl " " #method)

SLOT(IZemVault5Vtbl, DescribeErrorCode, 11);
SLOT(IZemVault5Vtbl, QueryVaultName, 12);
SLOT(IZemVault5Vtbl, BrowseForFolder, 21);
SLOT(IZemVault5Vtbl, LookUpFileByPath, 22);
SLOT(IZemVault5Vtbl, BrowseForFiles, 28);
SLOT(IZemVault5Vtbl, QueryRootPath, 30);
/* The same slot is required in all three vault interfaces, so a caller holding any of them reaches
   OpenUtility at 34. */
SLOT(IZemVault5Vtbl, OpenUtility, 34);
SLOT(IZemVaultVtbl, OpenUtility, 34);
SLOT(IZemVaultExVtbl, OpenUtility, 34);
SLOT(IZemTaskInstanceVtbl, ReadInstanceValue, 16);
SLOT(IZemTaskInstanceVtbl, WriteInstanceValue, 17);
SLOT(IZemTaskSetupVtbl, ReadTaskName, 8);
SLOT(IZemTaskSetupVtbl, ReadSetupVariable, 16);
SLOT(IZemTaskSetupVtbl, WriteSetupVariable, 17);
SLOT(IZemTaskSetupVtbl, ReadSetupValue, 18);
SLOT(IZemTaskSetupVtbl, WriteSetupValue, 19);
SLOT(IZemTaskSetupVtbl, StoreMenuCommands, 22);
SLOT(IZemTaskSetupVtbl, ReadMenuCommands, 23);
SLOT(IZemPositionVtbl, PositionIsNull, 7);
SLOT(IZemVariableManagerVtbl, FirstVariablePosition, 8);
SLOT(IZemVariableManagerVtbl, NextVariable, 9);
SLOT(IZemCardVariableVtbl, VariableId, 7);
SLOT(IZemCardVariableVtbl, VariableName, 10);
SLOT(IZemStringListVtbl, FirstNamePosition, 10);
SLOT(IZemStringListVtbl, NextName, 11);
SLOT(IZemFile4Vtbl, FileId, 7);
SLOT(IZemFile4Vtbl, IsCheckedOut, 25);
SLOT(IZemFile4Vtbl, CurrentVersion, 30);
SLOT(IZemFolderVtbl, FolderId, 7);
SLOT(IZemFolderVtbl, FolderLocalPath, 13);
SLOT(IZemWorkflowManagerVtbl, FirstWorkflowPosition, 7);
SLOT(IZemWorkflowManagerVtbl, NextWorkflow, 8);
SLOT(IZemWorkflowVtbl, WorkflowName, 10);
SLOT(IZemWorkflowVtbl, FirstStatePosition, 14);
SLOT(IZemWorkflowVtbl, NextState, 15);
SLOT(IZemStateVtbl, StateId, 7);
SLOT(IZemStateVtbl, StateName, 10);
SLOT(IZemSerialNumbersVtbl, GeneratorNames, 8);
SLOT(IZemBatchValueUpdaterVtbl, SetFileValue, 7);
SLOT(IZemBatchValueUpdaterVtbl, CommitValues, 8);
SLOT(IZemBatchListing2Vtbl, AddFolderToList, 9);
SLOT(IZemBatchListing2Vtbl, GetListRows, 11);
SLOT(IZemBatchListing2Vtbl, AddFileToListEx, 13);
SLOT(IZemBatchListing2Vtbl, CreateListEx, 14);
/* Slot 3 directly follows IUnknown's three, so this interface has no IDispatch part. */
SLOT(IZemAddIn5Vtbl, DescribeAddIn, 3);
SLOT(IZemAddIn5Vtbl, HandleVaultCommand, 4);
SLOT(IZemGetOpCallbackVtbl, GetOpReportError, 8);
/* Three IUnknown methods and four notifications come first: 3 + 4 = 7. */
SLOT(IZemUnlockOpCallbackVtbl, UnlockOpMessage, 7);
