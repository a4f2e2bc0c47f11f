/*
 * Checks PatchList, the parser, the %i number rules, the parent-component filter and the writer,
 * using tables of inputs and expected entries. Parse turns a text into entries through
 * ParsePatchInfoBytes, and Entries also checks that the three sequences have equal length. The
 * equality and output operators sit outside the anonymous namespace, in the namespace where
 * PatchEntry is declared, so gtest finds them when it compares and prints entries.
 */
#include "catalogue/PatchInfo.h"

#include <gtest/gtest.h>

#include <ostream>

#include "framework/FileSystem.h"
#include "testsupport/TempDir.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& str) {
    return std::vector<unsigned char>(str.begin(), str.end());
}

std::vector<PatchEntry> Entries(const PatchList& list) {
    EXPECT_EQ(list.crcs.size(), list.names.size());
    EXPECT_EQ(list.aux.size(), list.names.size());
    std::vector<PatchEntry> entries;
    for (std::size_t i = 0; i < list.size(); ++i) entries.push_back(list.At(i));
    return entries;
}

std::vector<PatchEntry> Parse(const std::string& strText) {
    PatchList list;
    ParsePatchInfoBytes(Bytes(strText), list);
    return Entries(list);
}

}  // namespace

static bool operator==(const PatchEntry& a, const PatchEntry& b) {
    return a.name == b.name && a.crc == b.crc && a.aux == b.aux;
}

static std::ostream& operator<<(std::ostream& out, const PatchEntry& e) {
    return out << "(" << e.name << ", " << e.crc << ", " << e.aux << ")";
}

namespace {

TEST(PatchList, ParallelSequencesChangeTogether) {
    PatchList list;
    list.Append({"a", 1, 2});
    list.Append({"b", 3, 4});
    list.Append({"c", 5, 6});
    // Removing index 1 must drop "b", 3 and 4 from all three sequences and leave the rest aligned.
    list.RemoveAt(1);
    EXPECT_EQ(Entries(list), (std::vector<PatchEntry>{{"a", 1, 2}, {"c", 5, 6}}));
}

TEST(ParsePatchInfo, WorkedExampleLineByLine) {
    // 0x1A2B3C4D is 439041101 in decimal, and the slash becomes a backslash. In the second line
    // the double tab counts as one delimiter and 010 is octal 8. The third line lacks its second
    // value and gives no entry.
    struct Case {
        const char* pszLine;
        std::vector<PatchEntry> expected;
        const char* pszWritten;
    } cases[] = {
        {"bin/Viewer.exe\t0x1A2B3C4D\t7\r\n",
         {{"bin\\Viewer.exe", 439041101, 7}},
         "bin\\Viewer.exe\t439041101\t7\r\n"},
        {"Maps.dat\t\t-12345\t010\n", {{"Maps.dat", -12345, 8}}, "Maps.dat\t-12345\t8\r\n"},
        {"Maps.dat\t12\r\n", {}, ""},
    };
    std::string strFile;
    std::string strWritten;
    std::vector<PatchEntry> all;
    for (const Case& c : cases) {
        PatchList list;
        ParsePatchInfoBytes(Bytes(c.pszLine), list);
        EXPECT_EQ(Entries(list), c.expected) << c.pszLine;
        EXPECT_EQ(FormatPatchInfo(list), c.pszWritten) << c.pszLine;
        strFile += c.pszLine;
        strWritten += c.pszWritten;
        all.insert(all.end(), c.expected.begin(), c.expected.end());
    }
    // Parsing the concatenated lines must give the concatenated entries, so no line affects its
    // neighbours.
    PatchList whole;
    ParsePatchInfoBytes(Bytes(strFile), whole);
    EXPECT_EQ(Entries(whole), all);
    EXPECT_EQ(FormatPatchInfo(whole), strWritten);
}

TEST(ParsePatchInfo, LineAndFieldSplitting) {
    // Runs of newlines give no empty lines, a fourth field is ignored, "2 junk" stops at the
    // space, and repeated or case-different names each give an entry of their own.
    struct Case {
        const char* pszText;
        std::vector<PatchEntry> expected;
    } cases[] = {
        {"", {}},
        {"\n\n\r\n", {}},
        {"a\t\t1\t2", {{"a", 1, 2}}},
        {"\ta\t1\t2", {{"a", 1, 2}}},
        {"\n\n\na\t1\t2\n\n\nb\t3\t4\n", {{"a", 1, 2}, {"b", 3, 4}}},
        {"my file v2.dll\t1\t2", {{"my file v2.dll", 1, 2}}},
        {"x/y/z.dll\t1\t2", {{"x\\y\\z.dll", 1, 2}}},
        {"a\t1\t2\t3", {{"a", 1, 2}}},
        {"a\t1\t2\r", {{"a", 1, 2}}},
        {"a\t1\t2 junk\r\n", {{"a", 1, 2}}},
        {"a\t1\tx", {}},
        {"a\t1", {}},
        {"a\t1\r\n", {}},    // the CR belongs to the CRC field; no third field
        {"a\t1\t\r\n", {}},  // nothing but the CR after the last tab
        {"a\tx\t2", {}},
        {"a\t\t\t", {}},
        {"a", {}},
        {"a\t1\t2\nA\t1\t2\na\t3\t4\n", {{"a", 1, 2}, {"A", 1, 2}, {"a", 3, 4}}},
        // A CR ends only the third field; in the name or the CRC it is kept or skipped as space.
        {"a\r\t\r5\t6", {{"a\r", 5, 6}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.pszText), c.expected) << c.pszText;
}

TEST(ParsePatchInfo, NumbersFollowPercentI) {
    struct Case {
        // "-4294967295" accumulates to 0xFFFFFFFF and negates to 1. "0x1FFFFFFFF" wraps to
        // 0xFFFFFFFF, which is -1.
        const char* pszField;
        bool bConverts;
        std::int32_t nValue;
    } cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"010", true, 8},
        {"08", true, 0},
        {"0777", true, 511},
        {"0x10", true, 16},
        {"0X1f", true, 31},
        {"0xAbC", true, 0xABC},
        {"0x", true, 0},
        {"0xg", true, 0},
        {" 42abc", true, 42},
        {"\v\f 7", true, 7},
        {"+5", true, 5},
        {"-12345", true, -12345},
        {"-0x10", true, -16},
        {"-010", true, -8},
        {"-1", true, -1},
        {"4294967295", true, -1},
        {"0xFFFFFFFF", true, -1},
        {"4294967296", true, 0},
        {"-4294967295", true, 1},
        {"0x1FFFFFFFF", true, -1},
        {"2147483648", true, INT32_MIN},
        {"0x89A1897F", true, -1985902209},
        {"99999999999", true, static_cast<std::int32_t>(99999999999ull & 0xFFFFFFFFull)},
        {"abc", false, 0},
        {"x1", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"- 5", false, 0},
        {"+-5", false, 0},
        {"   ", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // 12321 is a sentinel: a failed conversion must leave it unchanged.
        std::int32_t nValue = 12321;
        EXPECT_EQ(ParsePatchNumber(c.pszField, nValue), c.bConverts) << c.pszField;
        EXPECT_EQ(nValue, c.bConverts ? c.nValue : 12321) << c.pszField;
        // The same field as CRC and as second value of a line.
        const std::vector<PatchEntry> expected =
            c.bConverts ? std::vector<PatchEntry>{{"n", c.nValue, c.nValue}}
                        : std::vector<PatchEntry>{};
        // The same field also ends a line with CR LF, which exercises the third-field delimiters.
        EXPECT_EQ(Parse(std::string("n\t") + c.pszField + "\t" + c.pszField + "\r\n"), expected)
            << c.pszField;
    }
}

TEST(ParsePatchInfo, NulEndsTheText) {
    // The length 19 is given explicitly because the literal holds a NUL. The text is cut after the
    // first two lines.
    const std::string strText("a\t1\t2\nb\t3\t4\0c\t5\t6\n", 19);
    ASSERT_EQ(strText.size(), 19u);
    EXPECT_EQ(Parse(strText), (std::vector<PatchEntry>{{"a", 1, 2}, {"b", 3, 4}}));
    // Cut at the NUL, the line is "a\t1" and has no third field.
    EXPECT_EQ(Parse(std::string("a\t1\0\t2\n", 7)), std::vector<PatchEntry>{});
    EXPECT_EQ(Parse(std::string("\0a\t1\t2\n", 7)), std::vector<PatchEntry>{});
}

TEST(ParsePatchInfo, CrLfAndLfGiveTheSameEntries) {
    const std::string strLf = "bin/A.exe\t0x10\t1\nB.dat\t-5\t02\n\nC c.txt\t7\t9\n";
    std::string strCrLf;
    for (char ch : strLf) {
        // A CR goes in front of each LF. The blank line becomes "\r", which is taken as a name
        // with no CRC and dropped.
        if (ch == '\n') strCrLf += '\r';
        strCrLf += ch;
    }
    const std::vector<PatchEntry> expected{
        {"bin\\A.exe", 16, 1}, {"B.dat", -5, 2}, {"C c.txt", 7, 9}};
    EXPECT_EQ(Parse(strLf), expected);
    EXPECT_EQ(Parse(strCrLf), expected);
}

TEST(ParsePatchInfo, NamesWithAParentComponentAreDropped) {
    struct Case {
        const char* pszName;
        // "a..b", "..." and ".hidden" contain dots but have no component equal to "..".
        bool bTaken;
    } cases[] = {
        {"..\\x.dll", false}, {"../x.dll", false}, {"a/../../x.dll", false}, {"a\\..", false},
        {"..", false},        {"a\\..\\b", false}, {"a..b", true},           {"...", true},
        {".hidden", true},    {"a\\..b\\c", true}, {"a\\b..\\c", true},      {"..a", true},
    };
    for (const Case& c : cases) {
        const std::vector<PatchEntry> entries = Parse(std::string(c.pszName) + "\t1\t2\n");
        EXPECT_EQ(entries.size(), c.bTaken ? 1u : 0u) << c.pszName;
    }
}

TEST(ParsePatchInfo, AppendsToWhatTheListHolds) {
    PatchList list;
    list.Append({"old", 9, 9});
    ParsePatchInfoBytes(Bytes("new\t1\t2\n"), list);
    EXPECT_EQ(Entries(list), (std::vector<PatchEntry>{{"old", 9, 9}, {"new", 1, 2}}));
}

TEST(WritePatchInfo, WriteThenParseRoundTrip) {
    CTempDir dir;
    PatchList list;
    list.Append({"bin\\Viewer.exe", static_cast<std::int32_t>(0x89A1897Fu), 7});
    list.Append({"Maps.dat", -12345, 8});
    // A repeated name and INT32_MIN check that duplicates and extremes survive the round trip.
    list.Append({"Maps.dat", 0, INT32_MIN});
    list.Append({"with space\\x y.dll", INT32_MAX, -1});
    const std::string strPath = dir.Path("patch.txt");
    // A longer existing file checks that mode "wb" truncates it.
    WriteFileText(strPath, std::string(500, 'z'));  // a longer file is truncated

    ASSERT_TRUE(WritePatchInfoFile(strPath, list));
    const std::string strBytes = ReadFileText(strPath);
    EXPECT_EQ(strBytes,
              "bin\\Viewer.exe\t-1985902209\t7\r\n"
              "Maps.dat\t-12345\t8\r\n"
              "Maps.dat\t0\t-2147483648\r\n"
              "with space\\x y.dll\t2147483647\t-1\r\n");
    EXPECT_EQ(strBytes, FormatPatchInfo(list));

    PatchList parsed;
    ParsePatchInfoBytes(Bytes(strBytes), parsed);
    // Parsing the written text must give back exactly the entries that were written.
    EXPECT_EQ(Entries(parsed), Entries(list));
}

TEST(WritePatchInfo, EmptyListGivesAnEmptyFile) {
    CTempDir dir;
    EXPECT_EQ(FormatPatchInfo(PatchList()), "");
    ASSERT_TRUE(WritePatchInfoFile(dir.Path("patch.txt"), PatchList()));
    EXPECT_TRUE(PathExists(dir.Path("patch.txt")));
    // An empty list still creates the file, with zero bytes.
    EXPECT_EQ(ReadFileText(dir.Path("patch.txt")), "");
}

TEST(WritePatchInfo, FileThatCannotBeOpenedIsReported) {
    CTempDir dir;
    PatchList list;
    list.Append({"a", 1, 2});
    // Opening fails in a missing directory, and no directory is created.
    EXPECT_FALSE(WritePatchInfoFile(dir.Path("missing\\patch.txt"), list));
    EXPECT_FALSE(PathExists(dir.Path("missing")));
}

}  // namespace
