// LaunchUpdateApp with a fake updater: a shell script named like the updater
// that records its arguments. The host directory is a temporary directory
// (through the host directory override) and TMPDIR points into another one,
// so the private directory is made there.
#include "hostlib/UpdaterLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

namespace fs = std::filesystem;

namespace {

// What a started fake updater recorded: its arguments and its own path.
struct CRecord {
    bool bStarted = false;
    std::vector<std::string> vecArgs;
    std::string strProgram;
};

class UpdaterLauncherTest : public testing::Test {
protected:
    void SetUp() override { WriteFakeUpdater(m_host.Path(kUpdaterExeName)); }

    // A script that writes its argument count, each argument and $0 on lines
    // of their own, then renames the record into place in one step.
    std::string FakeUpdaterText() const {
        const std::string strOut = m_record.Native();
        return "#!/bin/sh\n"
               "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done;"
               " printf '%s\\n' \"$0\"; } > '" +
               strOut + "/args.tmp' && mv '" + strOut + "/args.tmp' '" + strOut + "/args.txt'\n";
    }

    // Written without the execute permission: the launcher must give its copy one.
    void WriteFakeUpdater(const std::string& strPath) const {
        WriteFileText(strPath, FakeUpdaterText());
        fs::permissions(AfxNativePath(strPath), fs::perms::owner_read | fs::perms::owner_write);
    }

    // Waits up to nWaitMs for the fake updater's record.
    CRecord WaitForRecord(int nWaitMs) const {
        CRecord record;
        const std::string strFile = m_record.Path("args.txt");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWaitMs);
        while (!PathExists(strFile) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!PathExists(strFile)) return record;
        record.bStarted = true;
        std::istringstream in(ReadFileText(strFile));
        std::string strLine;
        std::getline(in, strLine);
        const int nArgs = std::stoi(strLine);
        for (int i = 0; i < nArgs && std::getline(in, strLine); ++i)
            record.vecArgs.push_back(strLine);
        std::getline(in, record.strProgram);
        return record;
    }

    // The private directory (made by the first call), in native form.
    static std::string PrivateDirNative() {
        std::string strDir = AfxNativePath(AfxGetPrivateTempPath());
        if (!strDir.empty() && strDir.back() == '/') strDir.pop_back();
        return strDir;
    }

    CTempDir m_tmp;
    CTempDir m_host;
    CTempDir m_record;
    CScopedEnv m_tmpEnv{"TMPDIR", m_tmp.Native()};
    CScopedHostDirectory m_hostDir{m_host.Root()};
    CRenovaHelper m_helper{
        "My App", "patch.txt", "Upd", "http://127.0.0.1:9/app", "http://mirror.example.net/app",
        "App"};
};

TEST_F(UpdaterLauncherTest, StartsTheCopyWithTheJobLineAsOneArgument) {
    // Blanks, quotes and shell syntax must reach the updater untouched.
    const std::string strInjected = m_record.Native() + "/injected";
    m_helper.m_strCaption = "My \"App\" $(touch " + strInjected + ") * 'x'";

    ASSERT_EQ(m_helper.LaunchUpdateApp(), 1);
    const CRecord record = WaitForRecord(10000);
    ASSERT_TRUE(record.bStarted);
    ASSERT_EQ(record.vecArgs.size(), 1u);
    EXPECT_EQ(record.vecArgs[0], MakeLaunchJobLine(m_helper));
    EXPECT_EQ(record.vecArgs[0].rfind("UPDATE;" + m_host.Root() + ";Upd;", 0), 0u)
        << record.vecArgs[0];
    EXPECT_FALSE(fs::exists(strInjected));
    // The copy ran, not the original in the host directory.
    EXPECT_EQ(record.strProgram, PrivateDirNative() + "/" + kUpdaterExeName);
}

TEST_F(UpdaterLauncherTest, CopyIsExecutableInADirectoryOnlyTheUserCanReach) {
    ASSERT_EQ(m_helper.LaunchUpdateApp(), 1);
    ASSERT_TRUE(WaitForRecord(10000).bStarted);

    const std::string strDir = PrivateDirNative();
    EXPECT_EQ(fs::path(strDir).parent_path(), fs::path(m_tmp.Native()));
    EXPECT_EQ(fs::symlink_status(strDir).permissions(), fs::perms::owner_all);
    const fs::path copy = fs::path(strDir) / kUpdaterExeName;
    EXPECT_NE(fs::status(copy).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(ReadFileText(AfxSystemPath(copy.string())), FakeUpdaterText());
    EXPECT_FALSE(fs::exists(copy.string() + ".partial"));
}

TEST_F(UpdaterLauncherTest, ReplacesAnOlderCopy) {
    const std::string strCopy = AfxGetPrivateTempPath() + kUpdaterExeName;
    WriteFileText(strCopy, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(m_helper.LaunchUpdateApp(), 1);
    EXPECT_TRUE(WaitForRecord(10000).bStarted);
    EXPECT_EQ(ReadFileText(strCopy), FakeUpdaterText());
}

// A private directory that others could write to, or that is not a
// directory of its own, is refused: nothing is copied and nothing started.
TEST_F(UpdaterLauncherTest, RefusesAPrivateDirectoryOthersCouldChange) {
    const struct {
        const char* pszName;
        std::function<void(const std::string& strDir, const std::string& strElsewhere)> prepare;
    } kTable[] = {
        {"writable by everyone",
         [](const std::string& d, const std::string&) {
             fs::create_directory(d);
             fs::permissions(d, fs::perms::all);
         }},
        {"writable by the group",
         [](const std::string& d, const std::string&) {
             fs::create_directory(d);
             fs::permissions(d, fs::perms::owner_all | fs::perms::group_all);
         }},
        {"writable by others only",
         [](const std::string& d, const std::string&) {
             fs::create_directory(d);
             fs::permissions(d, fs::perms::owner_all | fs::perms::others_write);
         }},
        {"a link to another directory",
         [](const std::string& d, const std::string& e) {
             fs::create_directory(e);
             fs::permissions(e, fs::perms::owner_all);
             fs::create_directory_symlink(e, d);
         }},
        {"a plain file", [](const std::string& d, const std::string&) { std::ofstream(d) << "x"; }},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.pszName);
        // Find the directory's name from a first call, then replace it.
        const std::string strDir = PrivateDirNative();
        ASSERT_FALSE(strDir.empty());
        fs::remove_all(strDir);
        const std::string strElsewhere = m_tmp.Native() + "/elsewhere";
        fs::remove_all(strElsewhere);
        row.prepare(strDir, strElsewhere);

        EXPECT_EQ(m_helper.LaunchUpdateApp(), 0);
        EXPECT_FALSE(fs::exists(strElsewhere + "/" + kUpdaterExeName));
        EXPECT_FALSE(WaitForRecord(300).bStarted);

        fs::remove(strDir);
    }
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
// private directory (say, from an earlier launch) is not started.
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
    const std::string strCopy = AfxGetPrivateTempPath() + kUpdaterExeName;
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.pszName);
        WriteFakeUpdater(strCopy);  // the earlier copy, which would record if started
        fs::permissions(AfxNativePath(strCopy), fs::perms::owner_all);
        const std::string strSource = m_host.Path(kUpdaterExeName);
        fs::remove_all(AfxNativePath(strSource));
        if (!row.bRemoveSource) WriteFakeUpdater(strSource);
        if (row.bSourceIsDirectory) fs::create_directory(AfxNativePath(strSource));

        CFailingFileSystem failing(AfxGetFileSystem(), row.bFailCopy, row.bFailReplace);
        AfxSetFileSystem(&failing);
        const int nResult = m_helper.LaunchUpdateApp();
        AfxSetFileSystem(nullptr);

        EXPECT_EQ(nResult, 0);
        EXPECT_FALSE(WaitForRecord(300).bStarted);
        EXPECT_FALSE(PathExists(strCopy + ".partial"));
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
        fs::remove(m_record.Native() + "/args.txt");
        ASSERT_EQ(pHelper->LaunchUpdateApp(), 1);
        const CRecord record = WaitForRecord(10000);
        ASSERT_TRUE(record.bStarted);
        EXPECT_EQ(record.vecArgs, std::vector<std::string>{strExpected});
    }
}

}  // namespace
