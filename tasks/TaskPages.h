#pragma once
// The pages the task add-in hands the vault: the set-up pages of the last set-up with the task
// type they were made for, the launch page of the last launch and the page of the last instance
// details. Each kind has its own slots, so that a launch or a details view between a set-up and
// its OK leaves the set-up's pages alone. They live until they are replaced or the add-in goes.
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

    // Deletes every page but the launch page, each with its window.
    void mvFreeSetupPages();
    // Whether every set-up page takes its values; else false, with the caption of the first page
    // that refused one (after its message).
    bool mbSetupPagesAccept(CString &refusedCaption);

    // The task type of the set-up whose pages these are; its OK saves them by it.
    unsigned long setupTaskType = 0;
    std::unique_ptr<CScriptPageDlg> pScript;
    std::unique_ptr<CConversionSettingsPageDlg> pConversionSettings;
    std::unique_ptr<CFileCardPageDlg> pFileCard;
    // Borrows the set-up's conversion settings page for its examples.
    std::unique_ptr<COutputFileDetailsPageDlg> pOutputFileDetails;
    std::unique_ptr<PrintSetupPages> pPrint;
    std::unique_ptr<CFileDetailsPageDlg> pFileDetails;
    std::unique_ptr<CMenuCommandDlg> pMenuCommand;
    // The conversion settings page of the last convert launch, saved by that launch's OK.
    std::unique_ptr<CConversionSettingsPageDlg> pLaunchSettings;
};
