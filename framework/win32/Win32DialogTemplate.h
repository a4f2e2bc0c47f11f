// A CDialogTemplate in the form the system builds dialog boxes from: an
// extended dialog template (DLGTEMPLATEEX with its DLGITEMTEMPLATEEX records)
// as a resource compiler writes it, in memory.
//
// The box: pop-up, caption bar and modal frame, plus the system menu and the
// taskbar button (WS_EX_APPWINDOW) where the template asks for them, and
// visible where it says so; its font (DS_SETFONT | DS_FIXEDSYS) at the
// template's point size, weight 400. The controls, in template order: static
// texts (SS_LEFT), group boxes (BS_GROUPBOX), push buttons (BS_PUSHBUTTON,
// none of them the default), progress bars ("msctls_progress32",
// PBS_SMOOTH | WS_BORDER); each control's own extra styles are added, and an
// id of -1 becomes 0xFFFF. Positions and sizes are the template's dialog
// units. Include framework/win32/Win32Api.h first.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/DialogTemplate.h"

std::uint32_t Win32DialogStyle(const CDialogTemplate& tmpl);
std::uint32_t Win32DialogExStyle(const CDialogTemplate& tmpl);
std::uint32_t Win32ControlStyle(const CControlTemplate& control);

// The template, DWORD-aligned. The box it describes is never visible at
// creation (WS_VISIBLE is left out): the view shows it once it is placed.
std::vector<std::uint32_t> Win32BuildDialogTemplate(const CDialogTemplate& tmpl);
