// Formatting; the searches and comparisons are the backend's
// (posix/PosixText.cpp, win32/Win32Text.cpp).
#include "framework/Text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

// Formats in two passes. The first vsnprintf, with a null buffer, only measures, and it runs on a
// va_copy because a consumed va_list cannot be reused. The second writes n + 1 bytes, leaving room
// for the terminator, and keeps n. A zero or negative n gives an empty string.
std::string AfxFormat(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    std::string result;
    if (n > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), pszFormat, args);
        result.assign(buffer.data(), static_cast<std::size_t>(n));
    }
    va_end(args);
    return result;
}
