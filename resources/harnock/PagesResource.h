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

// Configuration and sheet panes
#define IDD_CONFS_TEMPLATE 108
#define IDD_SHEETS_TEMPLATE 109
#define IDC_CONFS_NAMED_EDIT 201
#define IDC_CONFS_GROUP 213
#define IDC_CONFS_ALL 215
#define IDC_CONFS_LAST 216
#define IDC_CONFS_NAMED 217
#define IDC_CONFS_PER_FILE 218
#define IDC_CONFS_ONE_FILE 219
#define IDC_CONFS_MULTI_ALLOW 242
#define IDC_CONFS_ALLOW 243
#define IDC_CONFS_MULTI_GROUP 244
#define IDC_SHEETS_NAMED_EDIT 202
#define IDC_SHEETS_GROUP 214
#define IDC_SHEETS_ALL 220
#define IDC_SHEETS_LAST 223
#define IDC_SHEETS_NAMED 225
#define IDC_SHEETS_PER_FILE 226
#define IDC_SHEETS_ONE_FILE 227
#define IDC_SHEETS_MULTI_ALLOW 245
#define IDC_SHEETS_ALLOW 246
#define IDC_SHEETS_MULTI_GROUP 247
#define IDC_SHEETS_PAPER_SPACE 515

// Menu command page
#define IDD_MENU_COMMAND 212
#define IDC_MENU_MENU_LABEL 415
#define IDC_MENU_MENU_TEXT 416
#define IDC_MENU_STATUS_LABEL 417
#define IDC_MENU_STATUS_TEXT 418
#define IDC_MENU_DISPLAY 419
