// Owner of a Windows kernel handle (thread, process, event, file): closes it
// on destruction. Move-only. Include framework/win32/Win32Api.h first.
#pragma once

// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

class CWin32Handle {
public:
    CWin32Handle() = default;
    explicit CWin32Handle(HANDLE hHandle) : m_hHandle(hHandle) {}
    ~CWin32Handle() { Close(); }
    CWin32Handle(const CWin32Handle&) = delete;
    CWin32Handle& operator=(const CWin32Handle&) = delete;
    CWin32Handle(CWin32Handle&& other) noexcept : m_hHandle(other.Release()) {}
    CWin32Handle& operator=(CWin32Handle&& other) noexcept {
        if (this != &other) {
            Close();
            m_hHandle = other.Release();
        }
        return *this;
    }

    HANDLE Get() const { return m_hHandle; }
    bool IsValid() const { return m_hHandle != nullptr && m_hHandle != INVALID_HANDLE_VALUE; }
    HANDLE Release() {
        HANDLE hHandle = m_hHandle;
        m_hHandle = nullptr;
        return hHandle;
    }
    void Close() {
        if (IsValid()) ::CloseHandle(m_hHandle);
        m_hHandle = nullptr;
    }

private:
    HANDLE m_hHandle = nullptr;
};
