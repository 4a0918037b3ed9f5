#include "TaskPages.h"

void TaskPages::mvFreeSetupPages()
{
    pScript.reset();
    pConversionSettings.reset();
    pFileCard.reset();
    pPrint.reset();
    pFileDetails.reset();
    pMenuCommand.reset();
}
