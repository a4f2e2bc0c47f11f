// The whole cycle on Windows, under Wine: a host program linked with
// TamRenova8.dll checks for updates against a loopback server, its message
// box is answered as a user would answer it, it starts the updater, which
// updates the host program's files in its own window and starts the host
// program again; that start finds nothing to update. The test checks the
// tree, the runs of the host program and every message the user saw.
//
// The host directory holds the test host program (host.exe), TamRenova8.dll
// and TamRenova.exe as they were built; TMP points at a directory of the
// test, where the updater's copy runs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/PatchFile.h"
#include "catalogue/PatchInfo.h"
#include "framework/FileSystem.h"
#include "hostlib/TestScopes.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestHttpServer.h"
#include "testsupport/win32/ProgramDriver.h"

namespace {

std::string CompressText(const std::string& strText) {
    uLongf nSize = compressBound(static_cast<uLong>(strText.size()));
    std::string out(nSize, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &nSize,
             reinterpret_cast<const Bytef*>(strText.data()), static_cast<uLong>(strText.size()));
    out.resize(nSize);
    return out;
}

std::string Lower(std::string str) {
    std::transform(str.begin(), str.end(), str.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return str;
}

bool StartsWithNoCase(const std::string& str, const std::string& strPrefix) {
    return Lower(str).rfind(Lower(strPrefix), 0) == 0;
}

// A server folder with the files of a release and its patch info file.
PatchList Publish(const CTempDir& serverDir,
                  const std::vector<std::pair<std::string, std::string>>& vecFiles) {
    PatchList list;
    for (const auto& [strName, strBytes] : vecFiles) {
        const std::string strZgz = CompressText(strBytes);
        const std::string strPath = serverDir.Path(strName + ".zgz");
        AfxGetFileSystem().CreateDirectory(strPath.substr(0, strPath.find_last_of('\\')));
        WriteFileText(strPath, strZgz);
        list.Append({strName,
                     static_cast<std::int32_t>(ComputeCrc32(
                         reinterpret_cast<const unsigned char*>(strZgz.data()), strZgz.size())),
                     1});
    }
    WriteFileText(serverDir.Path("patch.txt"), FormatPatchInfo(list));
    return list;
}

// Waits up to nWaitMs until the file has nLines lines.
std::string WaitForLines(const std::string& strPath, std::size_t nLines, int nWaitMs) {
    std::string strText;
    for (int i = 0; i <= nWaitMs / 50; ++i) {
        strText = ReadFileText(strPath);
        if (static_cast<std::size_t>(std::count(strText.begin(), strText.end(), '\n')) >= nLines) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return strText;
}

class EndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        IFileSystem& fs = AfxGetFileSystem();
        for (const auto& [pszBuilt, pszName] :
             std::vector<std::pair<const char*, const char*>>{{RENOVA_TEST_HOST_EXE, "host.exe"},
                                                              {TAMRENOVA8_DLL, "TamRenova8.dll"},
                                                              {TAMRENOVA_EXE, "TamRenova.exe"}}) {
            ASSERT_TRUE(fs.CopyFile(WindowsPathOfBuildFile(pszBuilt), m_host.Path(pszName)));
        }
        ASSERT_TRUE(fs.CreateDirectory(m_host.Path("Upd")));
    }

    // The boxes of the programs of this test: those started from the host
    // directory or from the temporary directory.
    CMessageBoxAnswerer::Filter OurBoxes() const {
        const std::string strHost = m_host.Root();
        const std::string strTmp = m_tmp.Root();
        return [strHost, strTmp](unsigned long, const std::string& strImage) {
            return StartsWithNoCase(strImage, strHost) || StartsWithNoCase(strImage, strTmp);
        };
    }

    CTempDir m_host;
    CTempDir m_tmp;
    CTempDir m_serverDir;
    CScopedEnv m_tmpEnv{"TMP", m_tmp.Native()};
};

TEST_F(EndToEndTest, CheckLaunchUpdateAndRestart) {
    WriteFileText(m_host.Path("data.txt"), "version 1");
    WriteFileText(m_host.Path("keep.txt"), "kept");
    const PatchList installed =
        Publish(m_serverDir, {{"data.txt", "version 1"}, {"keep.txt", "kept"}});
    WriteFileText(m_host.Path("patch.txt"), FormatPatchInfo(installed));
    const PatchList release =
        Publish(m_serverDir,
                {{"data.txt", "version 2"}, {"keep.txt", "kept"}, {"sub\\new file.txt", "added"}});
    CTestHttpServer server;
    server.ServeDirectory(m_serverDir.Native());
    ASSERT_TRUE(server.Start());
    WriteFileText(m_host.Path("server.txt"), server.BaseUrl());

    CMessageBoxAnswerer answerer(OurBoxes());
    CStartedProgram hostProgram("\"" + m_host.Path("host.exe") + "\"");
    ASSERT_TRUE(hostProgram.IsStarted());
    const std::string strRuns = WaitForLines(m_host.Path("runs.txt"), 2, 120000);
    // The second run's updater and host program end right after its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    EXPECT_EQ(strRuns, "check=2 launch=1\ncheck=0 launch=0\n");
    const std::vector<CAnsweredBox> boxes = answerer.Answered();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].strText, "Update is available.\n\nSoftware will be restarted.");
    EXPECT_EQ(boxes[1].strText, "Update Done");
    EXPECT_EQ(boxes[2].strText, "This program was already updated!");
    // The host program's boxes carry its title, the updater's its own; each
    // warns and belongs to the window of its run.
    EXPECT_EQ(boxes[0].strCaption, "host");
    EXPECT_EQ(boxes[1].strCaption, "TamRenova");
    EXPECT_EQ(boxes[2].strCaption, "host");
    for (const CAnsweredBox& box : boxes) {
        EXPECT_TRUE(box.bIcon) << box.strText;
        EXPECT_EQ(box.strOwnerCaption, "Demo") << box.strText;
    }
    EXPECT_TRUE(StartsWithNoCase(boxes[0].strImagePath, m_host.Root()));
    EXPECT_EQ(Lower(boxes[1].strImagePath), Lower(m_tmp.Path("TamRenova.exe")));

    EXPECT_EQ(ReadFileText(m_host.Path("data.txt")), "version 2");
    EXPECT_EQ(ReadFileText(m_host.Path("keep.txt")), "kept");
    EXPECT_EQ(ReadFileText(m_host.Path("sub\\new file.txt")), "added");
    EXPECT_EQ(ReadFileText(m_host.Path("patch.txt")), FormatPatchInfo(release));
    EXPECT_FALSE(PathExists(m_host.Path("Upd\\__Patch__")));
    EXPECT_FALSE(PathExists(m_host.Path("Upd\\__Rest__")));
    EXPECT_FALSE(PathExists(m_host.Path("Upd\\patch.txt")));

    std::vector<std::string> vecPaths;
    for (const CRecordedRequest& request : server.Requests()) vecPaths.push_back(request.strPath);
    EXPECT_EQ(vecPaths, (std::vector<std::string>{"/patch.txt", "/patch.txt", "/data.txt.zgz",
                                                  "/sub/new%20file.txt.zgz", "/patch.txt"}));
}

// Not a test of its own: with RENOVA_SCREENSHOT naming a .bmp file, the
// updater is stopped in the middle of a download and its window is saved
// there (scripts/updater-screenshot.sh makes the picture of the README).
TEST_F(EndToEndTest, UpdaterWindowInTheMiddleOfADownload) {
    const char* pszPicture = std::getenv("RENOVA_SCREENSHOT");
    if (!pszPicture || !*pszPicture) GTEST_SKIP() << "RENOVA_SCREENSHOT names no picture";
    std::string strBig(600000, '\0');
    for (std::size_t i = 0; i < strBig.size(); ++i) strBig[i] = static_cast<char>((i * 7919) >> 5);
    WriteFileText(m_host.Path("patch.txt"), "");
    Publish(m_serverDir, {{"App.exe", "new program"}, {"Data\\levels.pak", strBig}});
    const std::string strZgz = ReadFileText(m_serverDir.Path("Data\\levels.pak.zgz"));
    CRoute stalled = CRoute::Body(strZgz);
    stalled.nStallAfter = strZgz.size() * 3 / 5;
    stalled.nStallMs = 60000;  // cut short when the server stops
    CTestHttpServer server;
    server.ServeDirectory(m_serverDir.Native());
    server.SetRoute("/Data/levels.pak.zgz", stalled);
    ASSERT_TRUE(server.Start());

    CMessageBoxAnswerer answerer(OurBoxes());
    const std::string strJob = "UPDATE;" + m_host.Root() + ";Upd;" + server.BaseUrl() +
                               ";patch.txt;none.exe;" + m_tmp.Root() +
                               "TamRenovaRes.tmp;TamRenova Demo";
    CStartedProgram updater("\"" + m_host.Path("TamRenova.exe") + "\" \"" + strJob + "\"");
    ASSERT_TRUE(updater.IsStarted());
    const std::string strWanted =
        "Download : Data\\levels.pak, " + std::to_string(stalled.nStallAfter);
    bool bStalled = false;
    for (int i = 0; i < 600 && !bStalled; ++i) {
        bStalled = WindowControlText("TamRenova Demo", 1071) == strWanted;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(bStalled) << WindowControlText("TamRenova Demo", 1071);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // painted
    EXPECT_TRUE(SaveWindowPicture("TamRenova Demo", pszPicture));
    server.Stop();
    EXPECT_TRUE(updater.Wait(30000));
}

}  // namespace
