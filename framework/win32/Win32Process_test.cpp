// Processes and well-known paths on Win32, with the marker host program as
// the started program: it records its arguments in the file "started" of
// its own directory.
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "framework/FileSystem.h"
#include "framework/Process.h"
#include "testsupport/TempDir.h"
#include "testsupport/win32/ProgramDriver.h"

namespace {

// The marker host's record: "started", then one line per argument.
std::string WaitForRecord(const CTempDir& dir, int nWaitMs) {
    for (int i = 0; i < nWaitMs / 10 && !PathExists(dir.Path("started")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFileText(dir.Path("started"));
}

class Win32ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxGetFileSystem().CopyFile(WindowsPathOfBuildFile(RENOVA_MARKER_HOST_EXE),
                                                m_dir.Path("host.exe")));
    }
    CTempDir m_dir;
};

TEST_F(Win32ProcessTest, ArgumentsArriveOneByOneAsTheyWere) {
    const struct {
        std::vector<std::string> vecArgs;
        const char* pszRecord;
    } kTable[] = {
        {{}, "started\n"},
        {{"UPDATE;C:\\App\\;Upd;http://h/app;p.txt;App.exe;C:\\T\\r.tmp;My App"},
         "started\nUPDATE;C:\\App\\;Upd;http://h/app;p.txt;App.exe;C:\\T\\r.tmp;My App\n"},
        {{"a b", "", "ends in a backslash\\", "two\\\\"},
         "started\na b\n\nends in a backslash\\\ntwo\\\\\n"},
        {{"%PATH% & | < > ^ 'x'"}, "started\n%PATH% & | < > ^ 'x'\n"},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.pszRecord);
        AfxGetFileSystem().DeleteFile(m_dir.Path("started"));
        // Waits until the program is ready for input: it has written its record.
        ASSERT_TRUE(AfxStartProcess(m_dir.Path("host.exe"), row.vecArgs, true));
        EXPECT_EQ(WaitForRecord(m_dir, 10000), row.pszRecord);
    }
}

TEST_F(Win32ProcessTest, RefusesWhatItCannotStart) {
    EXPECT_FALSE(AfxStartProcess(m_dir.Path("host.exe"), {"say \"hi\""}, false));
    EXPECT_FALSE(AfxStartProcess(m_dir.Path("host.exe"), {"ok", "\""}, false));
    EXPECT_FALSE(AfxStartProcess(m_dir.Path("missing.exe"), {}, true));
    EXPECT_FALSE(AfxStartProcess(m_dir.Path("missing.exe"), {"arg"}, true));
    EXPECT_FALSE(AfxStartProcess("", {}, true));
    EXPECT_FALSE(AfxStartProcess(m_dir.Root(), {}, true));  // a directory
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(PathExists(m_dir.Path("started")));
}

TEST(Win32Paths, RunningProgramAndTemporaryDirectory) {
    const std::string strExe = AfxGetModuleFileName();
    ASSERT_GT(strExe.size(), 4u);
    EXPECT_EQ(strExe.substr(strExe.size() - 20), "\\framework_tests.exe");
    EXPECT_TRUE(AfxGetFileSystem().Exists(strExe));

    CTempDir dir;
    const char* pszOld = std::getenv("TMP");
    const std::string strOld = pszOld ? pszOld : "";
    ASSERT_EQ(::_putenv_s("TMP", dir.Native().c_str()), 0);
    const std::string strTemp = AfxGetTempPath();
    const std::string strPrivate = AfxGetPrivateTempPath();
    ::_putenv_s("TMP", strOld.c_str());
    EXPECT_EQ(strTemp, dir.Root());  // one backslash at the end
    EXPECT_EQ(strPrivate, strTemp);  // the user's own temporary directory
    EXPECT_TRUE(AfxMakeExecutable(strExe));
}

}  // namespace
