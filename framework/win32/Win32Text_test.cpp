// Text services and path forms on Win32 in a double-byte code page: a trail
// byte never counts as a delimiter, a separator or a letter.
#include <gtest/gtest.h>
#include <mbctype.h>

#include <string>

#include "framework/FileSystem.h"
#include "framework/Text.h"

namespace {

// Shift-JIS (code page 932) for the length of a test: 0x95 0x5C is one
// character whose trail byte is the code of '\', 0x83 0x7C one whose trail
// byte is the code of '|', 0x82 0x60 a full-width letter A.
class CShiftJisScope {
public:
    CShiftJisScope() { m_bOk = ::_setmbcp(932) == 0; }
    ~CShiftJisScope() { ::_setmbcp(_MB_CP_ANSI); }
    bool IsOk() const { return m_bOk; }

private:
    bool m_bOk = false;
};

const std::string kTable = "\x95\x5C";  // a character ending in the byte of '\'
const std::string kSo = "\x83\x7C";     // a character ending in the byte of '|'

TEST(Win32Text, TrailBytesAreNeverDelimiters) {
    CShiftJisScope sjis;
    ASSERT_TRUE(sjis.IsOk());
    const struct {
        std::string strText;
        char ch;
        std::size_t nFrom;
        std::size_t nFound;
    } kCases[] = {
        {kTable + ";x", '\\', 0, std::string::npos},
        {kTable + "\\x", '\\', 0, 2},
        {kSo + "|" + kSo, '|', 0, 2},
        {kSo + "|" + kSo, '|', 3, std::string::npos},
        {"a;b;c", ';', 2, 3},
        {"abc", ';', 0, std::string::npos},
        {"", ';', 0, std::string::npos},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(AfxFindChar(c.strText, c.ch, c.nFrom), c.nFound) << c.strText;
    }

    std::string strPath = "dir\\" + kTable + "\\name";
    AfxReplaceChar(strPath, '\\', '/');
    EXPECT_EQ(strPath, "dir/" + kTable + "/name");
}

TEST(Win32Text, CaseFoldsWholeCharactersOnly) {
    CShiftJisScope sjis;
    ASSERT_TRUE(sjis.IsOk());
    EXPECT_EQ(AfxCompareNoCase("Patch.TXT", "patch.txt"), 0);
    EXPECT_NE(AfxCompareNoCase("patch.txt", "patch.txz"), 0);
    // 0x83 0x41 and 0x83 0x61 differ only in a trail byte that looks like
    // 'A' and 'a': different characters.
    EXPECT_NE(AfxCompareNoCase("\x83\x41", "\x83\x61"), 0);
    EXPECT_EQ(AfxCompareNoCaseN("ABCdef", "abcXYZ", 3), 0);
    EXPECT_NE(AfxCompareNoCaseN("ABCdef", "abcXYZ", 4), 0);
}

TEST(Win32Text, NativePathsKeepTrailBytesAndCollapseSeparators) {
    CShiftJisScope sjis;
    ASSERT_TRUE(sjis.IsOk());
    // The trail byte stays, and the separator after it is not taken for a
    // second one.
    EXPECT_EQ(AfxNativePath("C:\\" + kTable + "\\\\x"), "C:\\" + kTable + "\\x");
    EXPECT_EQ(AfxSystemPath("C:/" + kTable + "/x"), "C:\\" + kTable + "\\x");
}

}  // namespace
