#pragma once
// The pages the task add-in hands the vault: the set-up pages of the last set-up, the launch page
// of the last launch and the page of the last instance details. They live until they are
// replaced or the add-in object goes.
#include <memory>
#include "CConversionSettingsPageDlg.h"
#include "CFileCardPageDlg.h"
#include "CFileDetailsPageDlg.h"
#include "CMenuCommandDlg.h"
#include "COutputFileDetailsPageDlg.h"
#include "CScriptPageDlg.h"
#include "PrintSetupPages.h"

struct TaskPages
{
    TaskPages() = default;
    TaskPages(const TaskPages &) = delete;
    TaskPages &operator=(const TaskPages &) = delete;
    ~TaskPages() { mvFreeSetupPages(); }

    // Deletes every page, each with its window.
    void mvFreeSetupPages();

    std::unique_ptr<CScriptPageDlg> pScript;
    // The set-up page of a convert task, or the launch page of the last convert launch.
    std::unique_ptr<CConversionSettingsPageDlg> pConversionSettings;
    std::unique_ptr<CFileCardPageDlg> pFileCard;
    // Borrows the set-up's conversion settings page for its examples.
    std::unique_ptr<COutputFileDetailsPageDlg> pOutputFileDetails;
    std::unique_ptr<PrintSetupPages> pPrint;
    std::unique_ptr<CFileDetailsPageDlg> pFileDetails;
    std::unique_ptr<CMenuCommandDlg> pMenuCommand;
};
