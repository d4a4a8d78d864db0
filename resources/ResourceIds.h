// Resource ids shared by the .rc files and the dialog code. Control ids are what the dialog
// procedures (and the test driver) address; they are fixed, since translations and tools rely
// on them.
#pragma once

#define IDI_MODULE 100
#define IDB_SIDE 101  // not in the module: the dialogs draw their side picture unless one is added

// STARTDLG
#define IDC_START_DESTINATION 101
#define IDC_START_BROWSE 102
#define IDC_START_TEXT 103
#define IDC_START_PROGRESS 104
#define IDC_START_PICTURE 105

// LICENSEDLG
#define IDC_LICENSE_TEXT 101
#define IDC_LICENSE_PICTURE 102

// GETPASSWORD1
#define IDC_PASSWORD_EDIT 101
#define IDC_PASSWORD_NAME 102

// ASKNEXTVOL
#define IDC_NEXTVOL_NAME 101
#define IDC_NEXTVOL_BROWSE 102

// REPLACEFILEDLG
#define IDC_REPLACE_NAME 101
#define IDC_REPLACE_OLD_ICON 102
#define IDC_REPLACE_NEW_ICON 103
#define IDC_REPLACE_OLD_SIZE 104
#define IDC_REPLACE_NEW_SIZE 105
#define IDC_REPLACE_OLD_DATE 106
#define IDC_REPLACE_NEW_DATE 107
#define IDC_REPLACE_YES 108
#define IDC_REPLACE_NO 109
#define IDC_REPLACE_RENAME 110
#define IDC_REPLACE_YES_ALL 111
#define IDC_REPLACE_NO_ALL 112
#define IDC_REPLACE_CANCEL 113

// RENAMEDLG
#define IDC_RENAME_OLD 101
#define IDC_RENAME_NEW 102
