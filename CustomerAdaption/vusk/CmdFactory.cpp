/*
 * Creates command objects from numeric type ids. A table holds one creator function per id, and
 * the lookup checks the id against the table's size before it calls the entry, so the order of the
 * entries is what ties an id to its class.
 */
#include "CmdFactory.h"

#include "CmdAllConfigs.h"
#include "CmdAllDocuments.h"
#include "CmdCancel.h"
#include "CmdComboBox.h"
#include "CmdCopyFile.h"
#include "CmdCreateFolder.h"
#include "CmdDeleteFile.h"
#include "CmdEditBox.h"
#include "CmdEndAllConfigs.h"
#include "CmdEndAllDocuments.h"
#include "CmdGenerateFile.h"
#include "CmdGetFile.h"
#include "CmdJump.h"
#include "CmdLabel.h"
#include "CmdLockFile.h"
#include "CmdMoveFile.h"
#include "CmdMoveFolder.h"
#include "CmdOkMsgBox.h"
#include "CmdRegistry.h"
#include "CmdSendMsg.h"
#include "CmdSetCardVar.h"
#include "CmdShell.h"
#include "CmdUnlockFile.h"
#include "CmdWait.h"
#include "CmdYesNoBox.h"

namespace
{
// Gives each command class a plain function of the same signature, so that their addresses fit in
// one table.
template <class C> Cmd *create(Action *pOwner)
{
    return new C(pOwner);
}

// Indexed by type id; 0 (the variables pseudo-command) is never stored.
Cmd *(*const gCreators[])(Action *) = {
    nullptr,
    create<CmdEditBox>,
    create<CmdLabel>,
    create<CmdOkMsgBox>,
    create<CmdAllDocuments>,
    create<CmdEndAllDocuments>,
    create<CmdComboBox>,
    create<CmdYesNoBox>,
    create<CmdJump>,
    create<CmdRegistry>,
    create<CmdWait>,
    create<CmdDeleteFile>,
    create<CmdShell>,
    create<CmdGenerateFile>,
    create<CmdCreateFolder>,
    create<CmdMoveFolder>,
    create<CmdMoveFile>,
    create<CmdLockFile>,
    create<CmdUnlockFile>,
    create<CmdCopyFile>,
    create<CmdAllConfigs>,
    create<CmdEndAllConfigs>,
    create<CmdCancel>,
    create<CmdGetFile>,
    create<CmdSendMsg>,
    create<CmdSetCardVar>,
};
} // namespace

Cmd *goCreateCmd(int iType, Action *pOwner)
{
    // The upper bound follows the table: with 26 entries, id 8 yields a CmdJump, while 0, 26 and
    // negative ids yield null.
    if (iType < 1 || iType >= static_cast<int>(sizeof(gCreators) / sizeof(gCreators[0])))
        return nullptr;
    return gCreators[iType](pOwner);
}
