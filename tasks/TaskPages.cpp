#include "TaskPages.h"

void TaskPages::mvFreeSetupPages()
{
    pScript.reset();
    pConversionSettings.reset();
    pFileCard.reset();
    pOutputFileDetails.reset();
    pPrint.reset();
    pFileDetails.reset();
    pMenuCommand.reset();
    setupTaskType = 0;
}
