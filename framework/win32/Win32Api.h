// The Windows headers for the Win32 backend's own files, made to live beside
// the portable framework headers in one translation unit.
//
// Include this first, before any framework header. It includes <windows.h>
// and <commctrl.h> with the Windows names of four types renamed (Win32DWORD,
// Win32MSG, Win32LPARAM, Win32LRESULT), because framework/Afx.h declares its
// own DWORD, MSG, LPARAM and LRESULT; and it removes the macros that would
// rewrite names of the portable interfaces (IFileSystem::MoveFile,
// CWnd::PostMessage, CDialog::SetWindowText, ...) or the constants that
// framework/Afx.h declares itself (WM_TIMER, IDOK, ...). Backend code calls
// the ...A functions by their full names.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

// clang-format off
#define DWORD Win32DWORD
#define MSG Win32MSG
#define LPARAM Win32LPARAM
#define LRESULT Win32LRESULT
#include <windows.h>
#include <commctrl.h>
// clang-format on
#undef DWORD
#undef MSG
#undef LPARAM
#undef LRESULT

// Names of the portable interfaces that <windows.h> defines as macros.
#undef CopyFile
#undef CreateDirectory
#undef DefWindowProc
#undef DeleteFile
#undef DispatchMessage
#undef GetMessage
#undef MessageBox
#undef MoveFile
#undef PeekMessage
#undef PostMessage
#undef PostThreadMessage
#undef RemoveDirectory
#undef ReplaceFile
#undef SendMessage
#undef SetWindowText

// Constants that framework/Afx.h and framework/WinApp.h declare (same values).
#undef WM_DESTROY
#undef WM_PAINT
#undef WM_CLOSE
#undef WM_QUIT
#undef WM_QUERYDRAGICON
#undef WM_KEYDOWN
#undef WM_COMMAND
#undef WM_SYSCOMMAND
#undef WM_TIMER
#undef WM_USER
#undef PBM_SETPOS
#undef PBM_SETRANGE32
#undef SC_CLOSE
#undef VK_RETURN
#undef VK_ESCAPE
#undef IDOK
#undef IDCANCEL
#undef MB_OK
#undef ICC_WIN95_CLASSES

#include "framework/Afx.h"
