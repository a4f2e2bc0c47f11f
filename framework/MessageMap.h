// Message maps: tables from commands, window messages and user messages to
// member handlers of a window or thread class T.
//
//   static const CMessageMap<CMyDlg> map = CMessageMap<CMyDlg>()
//       .Command(1002, &CMyDlg::OnBnClickedUpdate)
//       .Message(WM_FETCH_DONE, &CMyDlg::OnFetchDone)
//       .Timer(&CMyDlg::OnTimer);
//
// Dispatch looks the entries up in the order they were added; the first match
// handles the message.
#pragma once

#include <functional>
#include <vector>

#include "framework/Afx.h"

template <class T>
class CMessageMap {
public:
    using Handler = std::function<LRESULT(T&, WPARAM, LPARAM)>;

    // WM_COMMAND whose low word of wParam is nId (a button click).
    CMessageMap& Command(UINT nId, void (T::*pfn)()) {
        return Add(WM_COMMAND, nId, [pfn](T& obj, WPARAM, LPARAM) { (obj.*pfn)(); return LRESULT(0); });
    }
    // A message with both parameters and a result (user messages).
    CMessageMap& Message(UINT message, LRESULT (T::*pfn)(WPARAM, LPARAM)) {
        return Add(message, kAnyId, [pfn](T& obj, WPARAM w, LPARAM l) { return (obj.*pfn)(w, l); });
    }
    // A message whose handler takes no parameters (WM_DESTROY, WM_PAINT).
    CMessageMap& Message(UINT message, void (T::*pfn)()) {
        return Add(message, kAnyId, [pfn](T& obj, WPARAM, LPARAM) { (obj.*pfn)(); return LRESULT(0); });
    }
    // A message whose handler takes the first parameter (WM_TIMER's id, WM_SYSCOMMAND's command).
    CMessageMap& Message(UINT message, void (T::*pfn)(WPARAM)) {
        return Add(message, kAnyId, [pfn](T& obj, WPARAM w, LPARAM) { (obj.*pfn)(w); return LRESULT(0); });
    }
    // A message whose handler returns a value and takes no parameters (WM_QUERYDRAGICON).
    CMessageMap& Message(UINT message, LRESULT (T::*pfn)()) {
        return Add(message, kAnyId, [pfn](T& obj, WPARAM, LPARAM) { return (obj.*pfn)(); });
    }
    // A thread message (ON_THREAD_MESSAGE): handler takes both parameters.
    CMessageMap& ThreadMessage(UINT message, void (T::*pfn)(WPARAM, LPARAM)) {
        return Add(message, kAnyId, [pfn](T& obj, WPARAM w, LPARAM l) { (obj.*pfn)(w, l); return LRESULT(0); });
    }

    // Calls the handler of the first matching entry; false when none matches.
    bool Dispatch(T& obj, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) const {
        for (const CEntry& entry : m_vecEntries) {
            if (entry.nMessage != message) continue;
            if (entry.nId != kAnyId && (wParam & 0xFFFF) != entry.nId) continue;
            *pResult = entry.handler(obj, wParam, lParam);
            return true;
        }
        return false;
    }

    std::size_t size() const { return m_vecEntries.size(); }

private:
    static constexpr UINT kAnyId = 0xFFFFFFFFu;
    struct CEntry {
        UINT nMessage;
        UINT nId;
        Handler handler;
    };
    CMessageMap& Add(UINT message, UINT nId, Handler handler) {
        m_vecEntries.push_back(CEntry{message, nId, std::move(handler)});
        return *this;
    }
    std::vector<CEntry> m_vecEntries;
};
