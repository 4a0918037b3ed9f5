// Template and control ids of the file card, script, output file details and instance file details
// pages. Control ids repeat between templates: each dialog's names carry its own prefix.
#pragma once

// File card page
#define IDD_FILE_CARD 106
#define IDC_CARD_FREE_TEXT 201
#define IDC_CARD_SELECTED_GROUP 210
#define IDC_CARD_LIST 225
#define IDC_CARD_ADD 226
#define IDC_CARD_REMOVE 227
#define IDC_CARD_DESTINATION 228
#define IDC_CARD_SOURCE 229
#define IDC_CARD_LIST_LABEL 231
#define IDC_CARD_DESTINATION_LABEL 383
#define IDC_CARD_SOURCE_LABEL 384
#define IDC_CARD_FREE_TEXT_LABEL 385

// Script page (103) and the advanced scripting dialog (206)
#define IDD_SCRIPT_PAGE 103
#define IDD_SCRIPT_DIALOG 206
#define IDC_SCRIPT_EDITOR 201
#define IDC_SCRIPT_LABEL 202
#define IDC_SCRIPT_VERSION 203
#define IDC_SCRIPT_VERSION_LABEL 204
#define IDC_SCRIPT_TYPE 205
#define IDC_SCRIPT_INSERT 320
#define IDC_SCRIPT_TYPE_LABEL 321
#define IDC_SCRIPT_RESET 396
#define IDC_SCRIPT_HELP 57671

// Instance file details page
#define IDD_FILE_DETAILS 119
#define IDC_DETAILS_LIST 391
