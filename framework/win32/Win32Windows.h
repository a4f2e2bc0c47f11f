// What the Win32 backend's views need from its messaging: the windows of the
// calling thread, and the tie between a real dialog on the screen and the
// framework window (CWnd) whose dialog it shows. Internal to the backend;
// include framework/win32/Win32Api.h first.
//
// A CWnd's own handle is a message-only window whose procedure routes the
// framework's messages to CWnd::OnWndMsg. A view that puts a real dialog on
// the screen links it to that handle: then AfxWindowFromHandle() of the
// dialog or any of its controls gives the CWnd (so the modal loop passes
// their messages through the CWnd's PreTranslateMessage, as the framework
// does for a dialog's children), and AfxDispatchMessage() gives their
// keyboard messages to IsDialogMessageA first.
//
// Thread: the calling thread's windows only.
#pragma once

#include <utility>
#include <vector>

// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

class CWnd;

// The live framework windows of the calling thread, oldest first.
std::vector<std::pair<HWND, CWnd*>> Win32ThreadWindows();

// Ties the top-level window hView to the framework window hOwner, until
// Win32UnlinkView or until hOwner goes away.
void Win32LinkView(HWND hView, HWND hOwner);
void Win32UnlinkView(HWND hView);

// Shows hView (SW_SHOWNORMAL) when the calling thread's message queue first
// becomes idle: the next time a wait for a message finds none ready.
void Win32ShowWhenIdle(HWND hView);
