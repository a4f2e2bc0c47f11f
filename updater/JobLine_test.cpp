/*
 * Checks the split on the edge cases the header lists, and the positional copy into UpdateJob,
 * where a ninth field is dropped and a missing eighth leaves the caption empty.
 */
#include "updater/JobLine.h"

#include <gtest/gtest.h>

namespace {

TEST(JobLine, SplitsLikeTheLauncherWritesIt) {
    using V = std::vector<std::string>;
    struct Case {
        const char* pszLine;
        V expected;
    } cases[] = {
        {"UPDATE;C:\\App\\;Upd;http://s;p.txt;App.exe;T\\r.tmp;My App",
         {"UPDATE", "C:\\App\\", "Upd", "http://s", "p.txt", "App.exe", "T\\r.tmp", "My App"}},
        {"a;b;", {"a", "b"}},      // a trailing ';' adds no field
        {";a", {"", "a"}},         // a leading ';' gives an empty first field
        {"a;;b", {"a", "", "b"}},  // adjacent separators give an empty field
        {"", {}},                  // an empty line has no field
        {";", {""}},
        {"single", {"single"}},
    };
    // Streaming the line into the expectation names the failing case.
    for (const Case& c : cases) EXPECT_EQ(SplitJobLine(c.pszLine), c.expected) << c.pszLine;
}

TEST(JobLine, FieldsGoToTheirMembersAndMissingOnesStayEmpty) {
    const UpdateJob job = MakeUpdateJob({"UPDATE", "H\\", "W", "U", "P", "E", "R", "C", "ignored"});
    EXPECT_EQ(job.strMode, "UPDATE");
    EXPECT_EQ(job.strHostDir, "H\\");
    EXPECT_EQ(job.strWorkSubdir, "W");
    EXPECT_EQ(job.strInstallSubdir, "W");
    EXPECT_EQ(job.strServerUrl, "U");
    EXPECT_EQ(job.strPatchInfoName, "P");
    EXPECT_EQ(job.strHostExe, "E");
    EXPECT_EQ(job.strResFile, "R");
    EXPECT_EQ(job.strCaption, "C");
    EXPECT_EQ(MakeUpdateJob({"UPDATE", "H\\", "W", "U", "P", "E", "R"}).strCaption, "");
}

}  // namespace
