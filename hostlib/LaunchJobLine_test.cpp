// The job line as LaunchUpdateApp writes it, read back with the updater's
// own split, so that writer and reader are proved to agree.
#include "hostlib/LaunchJobLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TamRenova8/RenovaHelper.h"
#include "hostlib/HostPaths.h"
#include "hostlib/TestScopes.h"
#include "testsupport/TempDir.h"
#include "updater/JobLine.h"

namespace {

// Builds job lines from CRenovaHelper objects and reads them back with the updater's SplitJobLine
// and MakeUpdateJob, so each expectation is the updater's own reading. Most tests fix the host
// directory override and the temporary-directory variable, which makes the host directory and
// result file fields known in advance. The last test reads the real executable's directory
// instead.
const std::string kHostDir = "\\opt\\My App\\";
// The temporary directory comes from TMPDIR on POSIX, from TMP on Windows.
#ifdef _WIN32
const char* const kTempVariable = "TMP";
const std::string kTempDir = "C:\\var\\tmp\\renova";
const std::string kResFile = "C:\\var\\tmp\\renova\\TamRenovaRes.tmp";
const char* const kTestProgram = "hostlib_tests.exe";
#else
const char* const kTempVariable = "TMPDIR";
const std::string kTempDir = "/var/tmp/renova";
// On POSIX the temporary directory is written with slashes, yet the result file is expected in the
// backslash form that HostPaths gives its paths.
const std::string kResFile = "\\var\\tmp\\renova\\TamRenovaRes.tmp";
const char* const kTestProgram = "hostlib_tests";
#endif
// Passed as the second server URL. The parameterized test checks that no job line holds the word
// mirror, so this URL never reaches the updater.
const char* const kMirror = "http://mirror.example.net/app";

struct JobLineCase {
    const char* pszName;
    const char* pszCaption;
    const char* pszPatchInfoName;
    const char* pszWorkSubdir;
    const char* pszServerUrl;
    const char* pszServerUrl2;
    const char* pszHostExe;
    // Expected order: mode, host directory, work folder, server URL, patch info name, host exe,
    // result file, caption. A ';' inside any text adds one field.
    std::vector<std::string> vecFields;  // as the updater splits the line
};

// With null texts every field reads back empty. The empty caption then drops the eighth field, so
// that case expects seven.
const JobLineCase kCases[] = {
    {"OrdinaryTextsGiveEightFieldsInOrder",
     "My App",
     "patch.txt",
     "Upd",
     "http://127.0.0.1:8080/app",
     kMirror,
     "App",
     {"UPDATE", kHostDir, "Upd", "http://127.0.0.1:8080/app", "patch.txt", "App", kResFile,
      "My App"}},
    {"SemicolonInTheWorkFolderShiftsLaterFields",
     "My App",
     "patch.txt",
     "Up;d",
     "http://h/app",
     kMirror,
     "App",
     {"UPDATE", kHostDir, "Up", "d", "http://h/app", "patch.txt", "App", kResFile, "My App"}},
    {"SemicolonInTheCaptionAddsAField",
     "My;App",
     "patch.txt",
     "Upd",
     "http://h/app",
     kMirror,
     "App",
     {"UPDATE", kHostDir, "Upd", "http://h/app", "patch.txt", "App", kResFile, "My", "App"}},
    {"EmptyCaptionGivesSevenFields",
     "",
     "patch.txt",
     "Upd",
     "http://h/app",
     kMirror,
     "App",
     {"UPDATE", kHostDir, "Upd", "http://h/app", "patch.txt", "App", kResFile}},
    {"NullTextsGiveEmptyFields",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {"UPDATE", kHostDir, "", "", "", "", kResFile}},
    {"QuotesAndBlanksPassUnchanged",
     "\"My\" App ",
     " a b.txt",
     "",
     "h",
     kMirror,
     "My App",
     {"UPDATE", kHostDir, "", "h", " a b.txt", "My App", kResFile, "\"My\" App "}},
};

// The members fix the host directory and the temporary variable for each case, so kHostDir and
// kResFile are predictable.
class LaunchJobLineTest : public testing::TestWithParam<JobLineCase> {
protected:
    CScopedHostDirectory m_hostDir{kHostDir};
    CScopedEnv m_tmpDir{kTempVariable, kTempDir};
};

TEST_P(LaunchJobLineTest, UpdaterReadsTheFields) {
    const JobLineCase& c = GetParam();
    // The constructor takes caption, patch info name, work folder, server URL, second server URL
    // and host exe, an order unlike the job line's.
    const CRenovaHelper helper(c.pszCaption, c.pszPatchInfoName, c.pszWorkSubdir, c.pszServerUrl,
                               c.pszServerUrl2, c.pszHostExe);
    const std::string strLine = MakeLaunchJobLine(helper);
    EXPECT_EQ(SplitJobLine(strLine), c.vecFields) << strLine;
    // The second server is for the check only.
    EXPECT_EQ(strLine.find("mirror"), std::string::npos) << strLine;
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchJobLineTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<JobLineCase>& info) {
                             return std::string(info.param.pszName);
                         });

TEST(LaunchJobLine, UpdaterMakesItsJobFromTheFields) {
    CScopedHostDirectory hostDir(kHostDir);
    CScopedEnv tmpDir(kTempVariable, kTempDir);
    const CRenovaHelper helper("My App", "patch.txt", "Upd", "http://h/app", kMirror, "App");
    const UpdateJob job = MakeUpdateJob(SplitJobLine(MakeLaunchJobLine(helper)));
    EXPECT_EQ(job.strMode, "UPDATE");
    EXPECT_EQ(job.strHostDir, kHostDir);
    EXPECT_EQ(job.strWorkSubdir, "Upd");
    // The install folder is expected to equal the work folder, since the line carries only one
    // folder field.
    EXPECT_EQ(job.strInstallSubdir, "Upd");
    EXPECT_EQ(job.strServerUrl, "http://h/app");
    EXPECT_EQ(job.strPatchInfoName, "patch.txt");
    EXPECT_EQ(job.strHostExe, "App");
    EXPECT_EQ(job.strResFile, kResFile);
    EXPECT_EQ(job.strCaption, "My App");
}

TEST(LaunchJobLine, EmptyCaptionLeavesTheLineEndingInASeparator) {
    CScopedHostDirectory hostDir(kHostDir);
    CScopedEnv tmpDir(kTempVariable, kTempDir);
    // An empty caption leaves seven fields, which must still be at least kMinJobFields.
    const CRenovaHelper helper("", "patch.txt", "Upd", "http://h/app", nullptr, "App");
    const std::string strLine = MakeLaunchJobLine(helper);
    ASSERT_FALSE(strLine.empty());
    EXPECT_EQ(strLine.back(), ';');
    EXPECT_GE(SplitJobLine(strLine).size(), kMinJobFields);
}

TEST(LaunchJobLine, BuildJobLinePutsEachTextAfterASeparator) {
    // Seven empty texts still give seven separators with nothing between them.
    EXPECT_EQ(BuildJobLine("a", "b", "c", "d", "e", "f", "g"), "UPDATE;a;b;c;d;e;f;g");
    EXPECT_EQ(BuildJobLine("", "", "", "", "", "", ""), "UPDATE;;;;;;;");
}

// The result file lies in the temporary directory with exactly one backslash
// before its name, however the directory is written.
TEST(LaunchJobLine, ResultFileHasOneSeparatorBeforeItsName) {
    // Each row ends the directory differently; trailing separators collapse into one backslash
    // before TamRenovaRes.tmp.
    const struct {
        const char* pszTmpDir;
        const char* pszResFile;
    } kTable[] = {
#ifdef _WIN32
        {"C:\\var\\tmp\\renova", "C:\\var\\tmp\\renova\\TamRenovaRes.tmp"},
        {"C:\\var\\tmp\\renova\\", "C:\\var\\tmp\\renova\\TamRenovaRes.tmp"},
        {"C:\\", "C:\\TamRenovaRes.tmp"},
#else
        {"/var/tmp/renova", "\\var\\tmp\\renova\\TamRenovaRes.tmp"},
        {"/var/tmp/renova/", "\\var\\tmp\\renova\\TamRenovaRes.tmp"},
        {"/var/tmp/renova//", "\\var\\tmp\\renova\\TamRenovaRes.tmp"},
        {"/", "\\TamRenovaRes.tmp"},
#endif
    };
    CScopedHostDirectory hostDir(kHostDir);
    const CRenovaHelper helper("C", "p", "w", "u", nullptr, "e");
    for (const auto& row : kTable) {
        CScopedEnv tmpDir(kTempVariable, row.pszTmpDir);
        const std::vector<std::string> vecFields = SplitJobLine(MakeLaunchJobLine(helper));
        // Caption C is non-empty and no text holds ';', so the split must give eight fields, with
        // the result file at index 6.
        ASSERT_EQ(vecFields.size(), 8u) << row.pszTmpDir;
        EXPECT_EQ(vecFields[6], row.pszResFile) << row.pszTmpDir;
    }
}

// No override is set here, so GetHostDirectory reads the test program's real module path.
TEST(HostPaths, HostDirectoryIsTheExecutablesDirectory) {
    const std::string strDir = GetHostDirectory();
    ASSERT_FALSE(strDir.empty());
    EXPECT_EQ(strDir.back(), '\\');
    EXPECT_EQ(strDir.find('/'), std::string::npos);
    // The test program itself is the host here.
    EXPECT_TRUE(PathExists(strDir + kTestProgram));
}

}  // namespace
