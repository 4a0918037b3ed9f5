/*
 * Drops the set-up pages together with their task type, and asks the menu command, file card and
 * print pages whether they accept their input, stopping at the first refusal. The launch page is
 * left alone.
 */
#include "TaskPages.h"
#include "HarnockStrings.h"
#include "TaskValues.h"

void TaskPages::mvFreeSetupPages()
{
    pScript.reset();
    // The output file details page borrows the conversion settings page: it goes first.
    pOutputFileDetails.reset();
    pConversionSettings.reset();
    pFileCard.reset();
    pPrint.reset();
    pFileDetails.reset();
    pMenuCommand.reset();
    // Zero is no e_taskType value, so neither type-bound check below matches until a set-up names
    // its type.
    setupTaskType = 0;
}

bool TaskPages::mbSetupPagesAccept(CString &refusedCaption)
{
    if (pMenuCommand && !pMenuCommand->UpdateData(TRUE)) {
        refusedCaption = gsHarnockText(129, L"Menu Command");
        return false;
    }
    if (setupTaskType == e_taskConvert && pFileCard && !pFileCard->mbRowsStorable()) {
        refusedCaption = gsHarnockText(20, L"File Card");
        return false;
    }
    if (setupTaskType == e_taskPrint && pPrint)
        return pPrint->mbAccept(refusedCaption);
    return true;
}
