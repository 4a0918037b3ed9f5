// Template and control ids of the task set-up and launch pages. Control ids repeat between
// templates: each dialog's names carry its own prefix.
#pragma once

// Selection dialog
#define IDD_SELECTION 104
#define IDC_SEL_LIST 209
#define IDC_SEL_LABEL 210
#define IDC_SEL_ADD_FILES 213
#define IDC_SEL_ADD_FOLDER 214
#define IDC_SEL_REMOVE 215
#define IDC_SEL_HELP 57671
