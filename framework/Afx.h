// Basic types and message numbers shared by every part of the system.
//
// The numbers are those of the Windows API, so that the Win32 backend passes
// them through unchanged. No OS header is included here.
#pragma once

#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A window handle. On POSIX it is an opaque number handed out by the
// framework; on Win32 it is the real HWND.
using HWND = struct HWND__*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Window messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

// The system's own messages between the update dialog and its fetch threads.
constexpr UINT WM_FETCH_LENGTH = WM_USER + 200;    // 1224
constexpr UINT WM_FETCH_PROGRESS = WM_USER + 201;  // 1225
constexpr UINT WM_FETCH_DONE = WM_USER + 202;      // 1226
constexpr UINT WM_FETCH_START = WM_USER + 203;     // 1227

// Progress bar messages.
constexpr UINT PBM_SETPOS = WM_USER + 2;       // 1026
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;   // 1030

// System commands and keys.
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;

// Dialog end codes and message box results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Message box style.
constexpr UINT MB_OK = 0x0000;

// A queued message.
struct MSG {
    HWND hwnd = nullptr;  // null for a thread message
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
