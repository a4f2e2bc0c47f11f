// Text services on Win32: text is in the ANSI code page (the runtime's
// multibyte code page, set from it at start-up), and a trail byte of a
// double-byte character never counts as a delimiter or folds as a letter.
#include <mbctype.h>
#include <mbstring.h>

#include "framework/Text.h"

namespace {

const unsigned char* Bytes(const std::string& str) {
    return reinterpret_cast<const unsigned char*>(str.c_str());
}

int Sign(int n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); }

}  // namespace

std::size_t AfxFindChar(const std::string& str, char ch, std::size_t nFrom) {
    // nFrom is a character boundary: 0 or just after an earlier find.
    if (ch == '\0' || nFrom >= str.size()) return std::string::npos;
    const unsigned char* pStart = Bytes(str);
    const unsigned char* pHit = _mbschr(pStart + nFrom, static_cast<unsigned char>(ch));
    if (!pHit) return std::string::npos;
    const std::size_t nPos = static_cast<std::size_t>(pHit - pStart);
    return nPos < str.size() ? nPos : std::string::npos;
}

int AfxCompareNoCase(const std::string& a, const std::string& b) {
    return Sign(_mbsicmp(Bytes(a), Bytes(b)));
}

int AfxCompareNoCaseN(const std::string& a, const std::string& b, std::size_t nCount) {
    return Sign(_mbsnicmp(Bytes(a), Bytes(b), nCount));
}

void AfxReplaceChar(std::string& str, char ch, char chNew) {
    for (std::size_t i = 0; i < str.size(); ++i) {
        if (_ismbblead(static_cast<unsigned char>(str[i])) && i + 1 < str.size()) {
            ++i;  // skip the trail byte
        } else if (str[i] == ch) {
            str[i] = chNew;
        }
    }
}
