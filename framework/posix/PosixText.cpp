// Text services on POSIX: text is bytes. The ASCII delimiters the system
// searches for never occur inside a UTF-8 sequence, and only ASCII letters
// fold.
#include "framework/Text.h"

namespace {
unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
}  // namespace

std::size_t AfxFindChar(const std::string& str, char ch, std::size_t nFrom) {
    return str.find(ch, nFrom);
}

int AfxCompareNoCaseN(const std::string& a, const std::string& b, std::size_t nCount) {
    for (std::size_t i = 0; i < nCount; ++i) {
        const bool bEndA = i >= a.size();
        const bool bEndB = i >= b.size();
        if (bEndA || bEndB) return bEndA == bEndB ? 0 : (bEndA ? -1 : 1);
        const unsigned char ca = FoldAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

int AfxCompareNoCase(const std::string& a, const std::string& b) {
    return AfxCompareNoCaseN(a, b, std::string::npos);
}

void AfxReplaceChar(std::string& str, char ch, char chNew) {
    for (char& c : str) {
        if (c == ch) c = chNew;
    }
}
