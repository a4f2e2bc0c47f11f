// Text services over 8-bit strings in the system's code page.
//
// The engine searches, splits and compares text through these so that the
// Win32 backend can make them aware of double-byte characters (a trail byte
// never counts as a delimiter). On POSIX text is treated as bytes; the ASCII
// delimiters used by the system never occur inside a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <string>

// Position of the first ch at or after nFrom, or std::string::npos.
std::size_t AfxFindChar(const std::string& str, char ch, std::size_t nFrom = 0);

// Compares without regard to letter case; 0 when equal (like _mbsicmp).
// ASCII letters always fold; other bytes compare as they are on POSIX.
int AfxCompareNoCase(const std::string& a, const std::string& b);

// Compares at most nCount characters without regard to letter case (_mbsnicmp).
int AfxCompareNoCaseN(const std::string& a, const std::string& b, std::size_t nCount);

// Replaces every ch in str by chNew, skipping trail bytes.
void AfxReplaceChar(std::string& str, char ch, char chNew);

// printf into a std::string.
std::string AfxFormat(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
