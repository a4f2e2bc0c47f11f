// LaunchUpdateApp on Windows, with a stand-in for the updater: the marker
// host program named like the updater, which records its arguments in the
// file "started" of its own directory. The host directory is a temporary
// directory (through the host directory override) and TMP points into
// another one, where the copy is made and run.
#include "hostlib/UpdaterLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TamRenova8/RenovaHelper.h"
#include "framework/FileSystem.h"
#include "framework/Process.h"
#include "hostlib/LaunchJobLine.h"
#include "hostlib/TestScopes.h"
#include "testsupport/TempDir.h"
#include "testsupport/win32/ProgramDriver.h"

namespace {

const std::string kMarkerHost = WindowsPathOfBuildFile(RENOVA_MARKER_HOST_EXE);

// What a started stand-in recorded: each start's arguments.
struct CRecord {
    bool bStarted = false;
    std::vector<std::string> vecArgs;
};

class UpdaterLauncherTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxGetFileSystem().CopyFile(kMarkerHost, m_host.Path(kUpdaterExeName)));
    }

    std::string Copy() const { return m_tmp.Path(kUpdaterExeName); }

    // Waits up to nWaitMs for the stand-in's record, then a little longer, so
    // that the program has ended before its directory is removed.
    CRecord WaitForRecord(int nWaitMs) const {
        CRecord record;
        const std::string strFile = m_tmp.Path("started");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWaitMs);
        while (!PathExists(strFile) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!PathExists(strFile)) return record;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        record.bStarted = true;
        std::istringstream in(ReadFileText(strFile));
        std::string strLine;
        std::getline(in, strLine);  // "started"
        while (std::getline(in, strLine)) record.vecArgs.push_back(strLine);
        return record;
    }

    CTempDir m_tmp;
    CTempDir m_host;
    CScopedEnv m_tmpEnv{"TMP", m_tmp.Native()};
    CScopedHostDirectory m_hostDir{m_host.Root()};
    CRenovaHelper m_helper{
        "My App", "patch.txt", "Upd", "http://127.0.0.1:9/app", "http://mirror.example.net/app",
        "App.exe"};
};

TEST_F(UpdaterLauncherTest, StartsTheCopyWithTheJobLineAsOneArgument) {
    // Blanks, shell syntax and a backslash at the very end reach the updater
    // as one argument, untouched.
    const char* const kCaptions[] = {"My App", "My App %PATH% & 'x' * $y", "C:\\Caption\\", ""};
    for (const char* pszCaption : kCaptions) {
        SCOPED_TRACE(pszCaption);
        AfxGetFileSystem().DeleteFile(m_tmp.Path("started"));
        m_helper.m_strCaption = pszCaption;

        ASSERT_EQ(m_helper.LaunchUpdateApp(), 1);
        const CRecord record = WaitForRecord(10000);
        ASSERT_TRUE(record.bStarted);
        EXPECT_EQ(record.vecArgs, std::vector<std::string>{MakeLaunchJobLine(m_helper)});
        EXPECT_EQ(record.vecArgs.at(0).rfind("UPDATE;" + m_host.Root() + ";Upd;", 0), 0u);
        // The copy ran, from the temporary directory.
        EXPECT_TRUE(PathExists(Copy()));
        EXPECT_FALSE(PathExists(Copy() + ".partial"));
    }
}

// A double quote would end the quoted job line on the command line: a text
// that holds one is refused and nothing is started.
TEST_F(UpdaterLauncherTest, TextWithADoubleQuoteStartsNothing) {
    const struct {
        const char* pszName;
        std::string CRenovaHelper::*pText;
    } kTable[] = {
        {"caption", &CRenovaHelper::m_strCaption},
        {"work folder", &CRenovaHelper::m_strWorkSubdir},
        {"server URL", &CRenovaHelper::m_strServerUrl},
        {"patch info file", &CRenovaHelper::m_strPatchInfoName},
        {"host program", &CRenovaHelper::m_strHostExe},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.pszName);
        CRenovaHelper helper(m_helper);
        helper.*row.pText = "say \"hi\"";
        EXPECT_EQ(helper.LaunchUpdateApp(), 0);
        EXPECT_FALSE(WaitForRecord(300).bStarted);
    }
}

TEST_F(UpdaterLauncherTest, ReplacesAnOlderCopy) {
    WriteFileText(Copy(), "an older updater");
    ASSERT_EQ(m_helper.LaunchUpdateApp(), 1);
    EXPECT_TRUE(WaitForRecord(10000).bStarted);
    EXPECT_EQ(ReadFileText(Copy()), ReadFileText(kMarkerHost));
}

// A file system that fails one chosen operation.
class CFailingFileSystem : public CFileSystemWrapper {
public:
    CFailingFileSystem(IFileSystem& target, bool bFailCopy, bool bFailReplace)
        : CFileSystemWrapper(target), m_bFailCopy(bFailCopy), m_bFailReplace(bFailReplace) {}

    bool CopyFile(const std::string& f, const std::string& t) override {
        if (m_bFailCopy) return false;
        return m_target.CopyFile(f, t);
    }
    bool ReplaceFile(const std::string& f, const std::string& t) override {
        if (m_bFailReplace) return false;
        return m_target.ReplaceFile(f, t);
    }

private:
    bool m_bFailCopy;
    bool m_bFailReplace;
};

// Whatever goes wrong with the copy, an updater that is already in the
// temporary directory (say, from an earlier launch) is not started.
TEST_F(UpdaterLauncherTest, FailedCopyStartsNothing) {
    const struct {
        const char* pszName;
        bool bRemoveSource;
        bool bSourceIsDirectory;
        bool bFailCopy;
        bool bFailReplace;
    } kTable[] = {
        {"updater missing from the host directory", true, false, false, false},
        {"updater is a directory", true, true, false, false},
        {"copy fails", false, false, true, false},
        {"rename into place fails", false, false, false, true},
    };
    IFileSystem& fs = AfxGetFileSystem();
    const std::string strSource = m_host.Path(kUpdaterExeName);
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.pszName);
        ASSERT_TRUE(fs.CopyFile(kMarkerHost, Copy()));  // the earlier copy
        fs.DeleteFile(strSource);
        fs.RemoveDirectory(strSource);
        if (!row.bRemoveSource) {
            ASSERT_TRUE(fs.CopyFile(kMarkerHost, strSource));
        }
        if (row.bSourceIsDirectory) {
            ASSERT_TRUE(fs.CreateDirectory(strSource));
        }

        CFailingFileSystem failing(fs, row.bFailCopy, row.bFailReplace);
        AfxSetFileSystem(&failing);
        const int nResult = m_helper.LaunchUpdateApp();
        AfxSetFileSystem(nullptr);

        EXPECT_EQ(nResult, 0);
        EXPECT_FALSE(WaitForRecord(300).bStarted);
        EXPECT_FALSE(PathExists(Copy() + ".partial"));
    }
}

TEST_F(UpdaterLauncherTest, UnknownHostDirectoryStartsNothing) {
    CScopedHostDirectory noHostDir("");
    EXPECT_EQ(m_helper.LaunchUpdateApp(), 0);
    EXPECT_FALSE(WaitForRecord(300).bStarted);
}

TEST_F(UpdaterLauncherTest, CopyOfTheHelperLaunchesLikeTheOriginal) {
    CRenovaHelper copy(m_helper);
    CRenovaHelper assigned(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    assigned = m_helper;
    const std::string strExpected = MakeLaunchJobLine(m_helper);
    for (CRenovaHelper* pHelper : {&copy, &assigned}) {
        AfxGetFileSystem().DeleteFile(m_tmp.Path("started"));
        ASSERT_EQ(pHelper->LaunchUpdateApp(), 1);
        const CRecord record = WaitForRecord(10000);
        ASSERT_TRUE(record.bStarted);
        EXPECT_EQ(record.vecArgs, std::vector<std::string>{strExpected});
    }
}

}  // namespace
