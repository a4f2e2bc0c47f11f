// Message queues, posting and timers.
//
// Every thread that takes messages has its own queue; it is made on first use
// (or by AfxBeginThread before the thread starts, so that the creator can post
// at once). A window belongs to the thread that created it: messages posted to
// it and its timers are taken from that thread's queue.
//
// Order: posted messages in posting order; a timer's WM_TIMER only when no
// posted message is waiting, due timers by (deadline, start order). On POSIX
// the time base is AfxGetTickCount(), so tests can drive timers with a fake
// clock and AfxPumpReadyMessages(); on Win32 timers are the system's
// (SetTimer) and run on real time.
//
// Posting is callable from any thread; getting, timers and dispatching only on
// the queue's own thread.
#pragma once

#include <string>

#include "framework/Afx.h"

class CWnd;

using UINT_PTR = std::uintptr_t;

// PostMessageA: false when the window does not exist (any more).
BOOL AfxPostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// PostThreadMessageA: false when the thread has no queue (any more).
BOOL AfxPostThreadMessage(DWORD nThreadId, UINT message, WPARAM wParam, LPARAM lParam);
// PostQuitMessage for the calling thread.
void AfxPostQuitMessage(int nExitCode);
// The calling thread's identifier in the messaging system.
DWORD AfxGetCurrentThreadId();

// GetMessage: waits for the next message; FALSE when it is WM_QUIT (which is
// still stored in *pMsg).
BOOL AfxGetMessage(MSG* pMsg);
// PeekMessage with PM_REMOVE: takes a message that is ready now, or FALSE.
BOOL AfxPeekMessage(MSG* pMsg);
// DispatchMessage: hands a window message to its window's handler. Messages
// for windows that no longer exist, and thread messages, are dropped.
LRESULT AfxDispatchMessage(const MSG* pMsg);

// Dispatches every message that is ready now (without waiting), passing each
// through the target window's PreTranslateMessage first. Stops at WM_QUIT,
// which it puts back. Returns the number of messages dispatched.
int AfxPumpReadyMessages();

// SetTimer/KillTimer on a window of the calling thread. A timer may be killed
// from inside its own WM_TIMER handler. Re-setting an id restarts it.
UINT_PTR AfxSetTimer(HWND hWnd, UINT_PTR nIdEvent, UINT nElapse);
BOOL AfxKillTimer(HWND hWnd, UINT_PTR nIdEvent);

// Window registry used by CWnd: a handle for a new window of the calling
// thread, and its removal (drops its timers; later posts to it fail).
HWND AfxRegisterWindow(CWnd* pWnd);
void AfxUnregisterWindow(HWND hWnd);
// The live window object behind a handle of the calling thread, or null.
CWnd* AfxWindowFromHandle(HWND hWnd);
