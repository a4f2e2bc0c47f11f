// The check window (resource 5962).
#include "hostlib/UpdateCheck.h"

namespace {

// Centred text (SS_CENTER).
constexpr DWORD kStaticCentred = 0x0001;

}  // namespace

const CDialogTemplate& CheckDialogTemplate() {
    static const CDialogTemplate tmpl{
        5962,
        "Renova",
        222,
        50,
        "MS Shell Dlg",
        8,
        false,  // shown by the modal run once it is idle
        true,   // system menu; its close box does nothing
        false,  // no taskbar button of its own
        {
            {-1, EControlKind::StaticText, "Checking for available updates...", 23, 20, 148, 8,
             kStaticCentred},
        },
        -1,  // no status line
    };
    return tmpl;
}
