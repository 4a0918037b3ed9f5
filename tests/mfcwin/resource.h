// Ids of the test dialogs.
#pragma once

#define IDC_STATIC (-1)

#define IDD_SETTINGS 100
#define IDD_NUMBER 101
#define IDD_PAGE 102

#define IDC_NAME 1001
#define IDC_COUNT 1002
#define IDC_RATIO 1003
#define IDC_ENABLED 1004
// The three radio ids must stay consecutive and in this order: the message map takes them as one
// range, and m_mode counts from the first.
#define IDC_MODE_A 1005
#define IDC_MODE_B 1006
#define IDC_MODE_C 1007
#define IDC_FORMAT 1008
#define IDC_FILES 1009
#define IDC_INSERT 1010
#define IDC_BROWSE 1011
#define IDC_NOTE 1012
#define IDC_PRINTER 1013

#define IDC_VALUE 1101

#define IDC_PAGE_NAME 1201
#define IDC_PAGE_CODE 1202

#define IDS_NAME_MISSING 2001
