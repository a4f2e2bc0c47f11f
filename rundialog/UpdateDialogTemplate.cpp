// The updater's window (resource 5961): 321 x 130 dialog units, a caption
// bar without a system menu, and a taskbar button of its own.
#include "rundialog/RenovaDlg.h"

const CDialogTemplate& UpdateDialogTemplate() {
    static const CDialogTemplate tmpl{
        5961,
        "",
        321,
        130,
        "MS Shell Dlg",
        8,
        true,   // visible
        false,  // no system menu, so no close box
        true,   // taskbar button
        {
            {IDC_PROGRAM_TEXT, EControlKind::StaticText, "Program : ", 19, 33, 231, 8},
            {IDC_TOTAL_LABEL, EControlKind::StaticText, "Total", 19, 57, 233, 9},
            {IDC_TOTAL_BAR, EControlKind::ProgressBar, "", 17, 68, 233, 14},
            {IDC_DOWNLOAD_TEXT, EControlKind::StaticText, "Download :", 19, 88, 233, 9},
            {IDC_DOWNLOAD_BAR, EControlKind::ProgressBar, "", 17, 99, 233, 14},
            {IDC_UPDATE, EControlKind::PushButton, "Update", 264, 8, 50, 15},
            {IDC_STOP, EControlKind::PushButton, "Stop", 264, 24, 50, 15},
            {IDC_CLOSE, EControlKind::PushButton, "Close", 264, 40, 50, 15},
            {-1, EControlKind::StaticText, "Click Update button to update these files", 9, 10, 157,
             9},
            {-1, EControlKind::GroupBox, "", 9, 20, 250, 101},
        },
        IDC_PROGRAM_TEXT,
    };
    return tmpl;
}
