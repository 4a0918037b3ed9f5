#include "TaskPages.h"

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
    setupTaskType = 0;
}
