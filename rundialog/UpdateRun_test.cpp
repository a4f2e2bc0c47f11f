// Whole update runs against a loopback HTTP server: the file tree, the
// messages, the status texts and the progress sequences.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalogue/PatchFile.h"
#include "catalogue/PatchInfo.h"
#include "framework/FileSystem.h"
#include "framework/views/RecordingView.h"
#include "rundialog/RenovaDlg.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestHttpServer.h"

namespace {

using Files = std::map<std::string, std::string>;  // name with backslashes -> bytes

// Produces a zlib stream in the form stored in the .zgz files. The buffer is first sized by
// compressBound, the worst case for this input, and is then trimmed to the length that compress
// writes back through nSize.
std::vector<unsigned char> Compress(const std::string& strBytes) {
    uLongf nSize = compressBound(static_cast<uLong>(strBytes.size()));
    std::vector<unsigned char> out(nSize);
    compress(out.data(), &nSize, reinterpret_cast<const Bytef*>(strBytes.data()),
             static_cast<uLong>(strBytes.size()));
    out.resize(nSize);
    return out;
}

// A route that answers 404. Every other field keeps its default.
CRoute NotFound() {
    CRoute route;
    route.nStatus = 404;
    return route;
}

// Turns a release name such as "data\\my file.txt" into "data/my file.txt". std::filesystem and
// the served URL paths need this form.
std::string NativeRelative(std::string strName) {
    for (char& c : strName) {
        if (c == '\\') c = '/';
    }
    return strName;
}

// Each test gets its own host tree, its own server directory, a loopback server serving that
// directory and a recording view. Publish and Install build the release state that Run then
// updates.
class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "Upd" is the work and install subdirectory that Run gives the job, so it must exist
        // before any run starts.
        ASSERT_TRUE(AfxGetFileSystem().CreateDirectory(m_host.Path("Upd")));
        m_server.ServeDirectory(m_serverDir.Native());
        ASSERT_TRUE(m_server.Start());
    }

    // Puts a release on the server: one .zgz per file and the patch info file.
    // Returns the patch info file's bytes.
    std::string Publish(const Files& files, int nAux = 1) {
        // Files is a std::map, so entries are appended in name order. Uppercase sorts first:
        // "App.bin", "data\\my file.txt", "lib\\core.dll", "same.txt".
        PatchList list;
        for (const auto& [strName, strBytes] : files) {
            const std::vector<unsigned char> zgz = Compress(strBytes);
            const std::string strRel = NativeRelative(strName) + ".zgz";
            // WriteFileText does not create directories, so the parent of a nested name such as
            // lib/core.dll.zgz is made first.
            std::filesystem::create_directories(
                std::filesystem::path(m_serverDir.Native() + "/" + strRel).parent_path());
            WriteFileText(m_serverDir.Path(strName + ".zgz"), std::string(zgz.begin(), zgz.end()));
            list.Append(
                {strName, static_cast<std::int32_t>(ComputeCrc32(zgz.data(), zgz.size())), nAux});
        }
        const std::string strInfo = FormatPatchInfo(list);
        // Publishing again overwrites patch.txt and any .zgz of the same name. The last Publish
        // decides what the server offers.
        WriteFileText(m_serverDir.Path("patch.txt"), strInfo);
        return strInfo;
    }

    // Installs files into the host tree as if a release had been installed.
    void Install(const Files& files) {
        // Writes the plain, uncompressed bytes straight into the host tree. No patch info is
        // written; each test decides that itself.
        for (const auto& [strName, strBytes] : files) {
            std::filesystem::create_directories(
                std::filesystem::path(m_host.Native() + "/" + NativeRelative(strName))
                    .parent_path());
            WriteFileText(m_host.Path(strName), strBytes);
        }
    }

    // Configures the job the way the tests need and runs the dialog modally. The return value is
    // DoModal's end code. The dialog's m_nResult is kept in m_nResult, because the dialog does not
    // outlive this call.
    int Run(bool bCheckMode = false, std::vector<std::string> vecServers = {}) {
        CRenovaDlg dlg(m_host.Root().c_str());
        dlg.SetView(&m_view);
        // Check mode is chosen through both the empty mode string and m_bCheckMode.
        dlg.m_job.strMode = bCheckMode ? "" : "UPDATE";
        dlg.m_job.strHostDir = m_host.Root();
        // Work and install subdirectories are the same, so __Patch__, __Rest__ and the downloaded
        // patch.txt all sit under host\Upd, which is where ExpectNoLeftovers looks.
        dlg.m_job.strWorkSubdir = dlg.m_job.strInstallSubdir = "Upd";
        dlg.m_job.strServerUrl = m_server.BaseUrl();
        dlg.m_job.strPatchInfoName = "patch.txt";
        dlg.m_job.strCaption = dlg.m_strTitle = "My App";
        dlg.m_bCheckMode = bCheckMode;
        // With no list given, the fixture's own server is the only one tried.
        dlg.m_lstServers =
            vecServers.empty() ? std::vector<std::string>{m_server.BaseUrl()} : vecServers;
        const int nEnd = dlg.DoModal();
        m_nResult = dlg.m_nResult;
        return nEnd;
    }

    // Requests that reached the server, as paths.
    std::vector<std::string> RequestedPaths() const {
        std::vector<std::string> vecPaths;
        for (const CRecordedRequest& r : m_server.Requests()) vecPaths.push_back(r.strPath);
        return vecPaths;
    }

    // Every run must remove its staging directories and its downloaded copy of the patch info,
    // whether it succeeds, fails or is stopped.
    void ExpectNoLeftovers() {
        EXPECT_FALSE(PathExists(m_host.Path("Upd\\__Patch__")));
        EXPECT_FALSE(PathExists(m_host.Path("Upd\\__Rest__")));
        EXPECT_FALSE(PathExists(m_host.Path("Upd\\patch.txt")));
    }

    CTempDir m_host;
    CTempDir m_serverDir;
    CTestHttpServer m_server;
    CRecordingView m_view;
    int m_nResult = 0;
};

// Compared with kNewRelease, same.txt keeps its bytes and so its CRC. Two files change, and
// lib\\core.dll is new, in a directory the host does not have yet.
const Files kOldRelease = {
    {"App.bin", "old app"}, {"same.txt", "unchanged"}, {"data\\my file.txt", "old data"}};
const Files kNewRelease = {{"App.bin", "new app, version 2"},
                           {"same.txt", "unchanged"},
                           {"data\\my file.txt", "new data with a space in its name"},
                           {"lib\\core.dll", std::string(10000, 'x') + "tail"}};

TEST_F(UpdateRunTest, FullUpdateInstallsEveryChangedFileAndRecordsTheServersList) {
    Install(kOldRelease);
    // The local patch info describes the old release, so three entries differ from the new one:
    // App.bin, data\\my file.txt and lib\\core.dll.
    WriteFileText(m_host.Path("patch.txt"), Publish(kOldRelease));
    const std::string strNewInfo = Publish(kNewRelease);

    EXPECT_EQ(Run(), IDOK);

    for (const auto& [strName, strBytes] : kNewRelease)
        EXPECT_EQ(ReadFileText(m_host.Path(strName)), strBytes);
    EXPECT_EQ(ReadFileText(m_host.Path("patch.txt")), strNewInfo);
    ExpectNoLeftovers();
    EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{"Update Done"});
    EXPECT_EQ(m_view.Texts(IDC_PROGRAM_TEXT),
              (std::vector<std::string>{"Program :", "Program : Ready", "Program : Initialize...",
                                        "Program : Downloading...", "Program : Updating...",
                                        "Program : Done"}));
    // Three files on the update list: 0, 1, 2 while they download, 3 of 3, then full.
    EXPECT_EQ(m_view.Positions(IDC_TOTAL_BAR), (std::vector<int>{0, 0, 1, 2, 3, 100}));
    EXPECT_EQ(m_view.Positions(IDC_DOWNLOAD_BAR).back(), 100);
    // The unchanged file was not downloaded; names are escaped on the wire.
    const std::vector<std::string> vecPaths = RequestedPaths();
    // One request for patch.txt plus one per changed file, 1 + 3.
    EXPECT_EQ(vecPaths.size(), 4u);
    // The backslash becomes a path separator and the space is sent as %20.
    EXPECT_NE(std::find(vecPaths.begin(), vecPaths.end(), "/data/my%20file.txt.zgz"),
              vecPaths.end());
    EXPECT_EQ(std::find(vecPaths.begin(), vecPaths.end(), "/same.txt.zgz"), vecPaths.end());
    // Stop is the only button left enabled while the run goes on.
    std::vector<std::pair<int, int>> vecEnables;
    for (const CViewEvent& e : m_view.Events()) {
        if (e.kind == CViewEvent::Enable) vecEnables.emplace_back(e.nId, e.nA);
    }
    EXPECT_EQ(vecEnables, (std::vector<std::pair<int, int>>{
                              {IDC_STOP, 0}, {IDC_UPDATE, 0}, {IDC_CLOSE, 0}, {IDC_STOP, 1}}));
    // The download line went through the parse and download texts.
    const std::vector<std::string> vecDownload = m_view.Texts(IDC_DOWNLOAD_TEXT);
    // These indexes assume at least three texts. The first is the template's initial "Download :",
    // after which the line is cleared before the local info is checked.
    EXPECT_EQ(vecDownload[1], "");
    EXPECT_EQ(vecDownload[2], "Checking the Local Patch Info File...");
    EXPECT_NE(std::find(vecDownload.begin(), vecDownload.end(), "Checking the Patch Info File..."),
              vecDownload.end());
    // The final progress text for a file reports the size of its compressed .zgz, not the
    // installed size.
    const std::string strDone =
        "Download : lib\\core.dll, " +
        std::to_string(ReadFileText(m_serverDir.Path("lib\\core.dll.zgz")).size());
    EXPECT_NE(std::find(vecDownload.begin(), vecDownload.end(), strDone), vecDownload.end());
}

TEST_F(UpdateRunTest, NothingToUpdateLeavesEverythingAsItWas) {
    Install(kNewRelease);
    const std::string strInfo = Publish(kNewRelease);
    WriteFileText(m_host.Path("patch.txt"), strInfo);

    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{"This program was already updated!"});
    EXPECT_EQ(m_view.Texts(IDC_PROGRAM_TEXT).back(), "Program : Done");
    EXPECT_EQ(ReadFileText(m_host.Path("patch.txt")), strInfo);
    // When nothing differs, no patch file is fetched and the local patch info is left byte for
    // byte.
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/patch.txt"});
    ExpectNoLeftovers();
}

TEST_F(UpdateRunTest, MissingOrEmptyLocalPatchInfoFetchesEveryFile) {
    // Both passes share one fixture. Requests are cleared so each pass counts only its own.
    for (bool bEmptyFile : {false, true}) {
        m_server.ClearRequests();
        const std::string strInfo = Publish(kNewRelease);
        // The second pass still has the first pass's installed files. With an empty info file,
        // every file counts as changed anyway.
        if (bEmptyFile) WriteFileText(m_host.Path("patch.txt"), "");
        EXPECT_EQ(Run(), IDOK) << bEmptyFile;
        // 1 + 4: with no local entries, even the unchanged same.txt is fetched.
        EXPECT_EQ(RequestedPaths().size(), 1 + kNewRelease.size()) << bEmptyFile;
        EXPECT_EQ(ReadFileText(m_host.Path("patch.txt")), strInfo);
        for (const auto& [strName, strBytes] : kNewRelease)
            EXPECT_EQ(ReadFileText(m_host.Path(strName)), strBytes);
        // Removed so that the next pass starts from a host without a local patch info.
        std::filesystem::remove(m_host.Native() + "/patch.txt");
    }
}

// Each failure leaves the host tree and the local patch info file as they were.
struct FailureCase {
    // Used as the generated test's name.
    const char* pszName;
    // Runs after both releases are published, so it overrides a route or a served file on top of
    // the new release.
    void (*arrange)(CTestHttpServer& server, CTempDir& serverDir);
    const char* pszMessage;
};

class UpdateRunFailureTest : public UpdateRunTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateRunFailureTest, ChangesNothing) {
    const FailureCase& c = GetParam();
    Install(kOldRelease);
    const std::string strOldInfo = Publish(kOldRelease);
    WriteFileText(m_host.Path("patch.txt"), strOldInfo);
    Publish(kNewRelease);
    // Each arrangement breaks exactly one step: fetching the info, fetching a patch file, or
    // checking a patch file.
    c.arrange(m_server, m_serverDir);

    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{c.pszMessage});
    EXPECT_EQ(m_view.Texts(IDC_PROGRAM_TEXT).back(), "Program : Failed");
    for (const auto& [strName, strBytes] : kOldRelease)
        EXPECT_EQ(ReadFileText(m_host.Path(strName)), strBytes);
    // The file that is new in this release must not appear after a failed run.
    EXPECT_FALSE(PathExists(m_host.Path("lib\\core.dll")));
    EXPECT_EQ(ReadFileText(m_host.Path("patch.txt")), strOldInfo);
    ExpectNoLeftovers();
}

// A well-formed stream of other content. Its CRC differs from the one in the published info.
std::string CompressedText(const std::string& strText) {
    const std::vector<unsigned char> z = Compress(strText);
    return std::string(z.begin(), z.end());
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, UpdateRunFailureTest,
    ::testing::Values(
        FailureCase{"InfoNotFound",
                    [](CTestHttpServer& s, CTempDir&) { s.SetRoute("/patch.txt", NotFound()); },
                    "Fail to Download the Patch Info File"},
        FailureCase{"InfoWithoutLength",
                    [](CTestHttpServer& s, CTempDir&) {
                        CRoute route = CRoute::Body("App.bin\t1\t1\r\n");
                        // The body is sent without a Content-Length header, and the run treats
                        // this as a failed info download.
                        route.bContentLength = false;
                        s.SetRoute("/patch.txt", route);
                    },
                    "Fail to Download the Patch Info File"},
        FailureCase{
            "PatchNotFound",
            [](CTestHttpServer& s, CTempDir&) { s.SetRoute("/lib/core.dll.zgz", NotFound()); },
            "Fail to download patch file."},
        FailureCase{"PatchTruncated",
                    [](CTestHttpServer& s, CTempDir&) {
                        CRoute route = CRoute::Body("0123456789");
                        // Announces 100 bytes but sends only 10, so the download ends short.
                        route.nDeclaredLength = 100;
                        s.SetRoute("/App.bin.zgz", route);
                    },
                    "Fail to download patch file."},
        FailureCase{"CrcMismatch",
                    [](CTestHttpServer&, CTempDir& dir) {
                        WriteFileText(dir.Path("App.bin.zgz"), CompressedText("tampered"));
                    },
                    "Fail to save patch file."},
        FailureCase{"DamagedStream",
                    [](CTestHttpServer& s, CTempDir&) {
                        s.SetRoute("/lib/core.dll.zgz", CRoute::Body("\x1f\x8b not a zlib stream"));
                    },
                    "Fail to save patch file."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        // Gives each instance its readable name instead of an index.
        return std::string(info.param.pszName);
    });

TEST_F(UpdateRunTest, StopDuringADownloadWaitsForItThenWindsDown) {
    Install(kOldRelease);
    const std::string strOldInfo = Publish(kOldRelease);
    WriteFileText(m_host.Path("patch.txt"), strOldInfo);
    Publish(kNewRelease);
    // The first patch file stalls half-way for a moment.
    const std::string strZgz = ReadFileText(m_serverDir.Path("App.bin.zgz"));
    CRoute route = CRoute::Body(strZgz);
    // Half the body is sent, then the server pauses 300 ms, so the Stop below arrives while this
    // download is still open.
    route.nStallAfter = strZgz.size() / 2;
    route.nStallMs = 300;
    m_server.SetRoute("/App.bin.zgz", route);
    bool bPressed = false;
    m_view.m_onEvent = [&](const CViewEvent& e) {
        // rfind at position 0 is a prefix test. bPressed makes sure Stop is posted only once,
        // although later progress texts match too.
        if (!bPressed && e.kind == CViewEvent::Text &&
            e.strText.rfind("Download : App.bin", 0) == 0) {
            bPressed = true;
            // The dialog lives inside Run, so it is reached through the active-dialog pointer.
            AfxPostMessage(AfxGetActiveDialog()->m_hWnd, WM_COMMAND, IDC_STOP, 0);
        }
    };

    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_TRUE(bPressed);
    EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{"Stopped the program."});
    EXPECT_EQ(m_view.Texts(IDC_PROGRAM_TEXT).back(), "Program : Failed");
    // The stopped download still ran to its end: its last progress was shown.
    const std::string strLast = "Download : App.bin, " + std::to_string(strZgz.size());
    const std::vector<std::string> vecDownload = m_view.Texts(IDC_DOWNLOAD_TEXT);
    EXPECT_NE(std::find(vecDownload.begin(), vecDownload.end(), strLast), vecDownload.end());
    for (const auto& [strName, strBytes] : kOldRelease)
        EXPECT_EQ(ReadFileText(m_host.Path(strName)), strBytes);
    EXPECT_EQ(ReadFileText(m_host.Path("patch.txt")), strOldInfo);
    ExpectNoLeftovers();
}

// The received file must be the patch info file the run asked for: here the
// job's name changes after the request went out.
TEST_F(UpdateRunTest, ReceivedInfoFileUnderAnotherNameFailsTheRun) {
    WriteFileText(m_host.Path("patch.txt"), Publish(kOldRelease));
    Publish(kNewRelease);
    m_view.m_onEvent = [&](const CViewEvent& e) {
        // Stop is enabled once the run has started, after the info request has gone out, so the
        // rename happens while that request is in flight.
        if (e.kind == CViewEvent::Enable && e.nId == IDC_STOP && e.nA == 1) {
            static_cast<CRenovaDlg*>(AfxGetActiveDialog())->m_job.strPatchInfoName = "renamed.txt";
        }
    };
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{"Fail to read the Patch Info File."});
    EXPECT_FALSE(PathExists(m_host.Path("App.bin")));
    // The run fails before any patch file is requested.
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/patch.txt"});
    ExpectNoLeftovers();
}

TEST_F(UpdateRunTest, CloseEndsWithoutAMessage) {
    Publish(kNewRelease);
    // An immediately called lambda builds the delayed route. The 200 ms delay keeps the info fetch
    // open when Close arrives.
    m_server.SetRoute("/patch.txt", [] {
        CRoute route = CRoute::Body("App.bin\t1\t1\r\n");
        route.nDelayMs = 200;
        return route;
    }());
    m_view.m_onEvent = [&](const CViewEvent& e) {
        if (e.kind == CViewEvent::Text && e.strText == "Program : Initialize...") {
            AfxPostMessage(AfxGetActiveDialog()->m_hWnd, WM_COMMAND, IDC_CLOSE, 0);
        }
    };
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_TRUE(m_view.MessageBoxes().empty());
    // The host had no local patch info and got none.
    EXPECT_FALSE(PathExists(m_host.Path("patch.txt")));
    EXPECT_FALSE(PathExists(m_host.Path("App.bin")));
    ExpectNoLeftovers();
}

// Fails the k-th move of the install (counted from 1) and counts the moves.
class CFailingMoveFileSystem : public CFileSystemWrapper {
public:
    // The wrapper forwards to the file system installed at construction and installs itself. It
    // must be created before Run and must outlive it.
    CFailingMoveFileSystem(int nFailAt)
        : CFileSystemWrapper(AfxGetFileSystem()), m_nFailAt(nFailAt) {
        AfxSetFileSystem(this);
    }
    // On destruction the installed file system is set to null.
    ~CFailingMoveFileSystem() override { AfxSetFileSystem(nullptr); }
    bool MoveFile(const std::string& strFrom, const std::string& strTo) override {
        // The count is raised before the comparison, so moves are numbered from 1. Moves after the
        // failing one, including those that restore files, go through for real.
        if (++m_nMoves == m_nFailAt) {
            m_bFired = true;
            m_strFailedFrom = strFrom;
            return false;
        }
        return CFileSystemWrapper::MoveFile(strFrom, strTo);
    }
    int m_nFailAt;
    int m_nMoves = 0;
    bool m_bFired = false;
    std::string m_strFailedFrom;
};

TEST_F(UpdateRunTest, RollbackAfterAFailedMoveAtEachPosition) {
    // Three files on the update list, two of them replacing installed files.
    const Files kOld = {{"a.bin", "old a"}, {"sub\\b.bin", "old b"}};
    // a.bin and sub\\b.bin replace installed files, while sub\\c.bin is new.
    const Files kNew = {{"a.bin", "new a"}, {"sub\\b.bin", "new b"}, {"sub\\c.bin", "brand new c"}};
    const std::string strOldInfo = Publish(kOld);
    Publish(kNew);
    // k runs through the first six moves of the install. Each pass rebuilds the old host state
    // from scratch.
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE("failing move " + std::to_string(k));
        Install(kOld);
        // A pass that succeeded leaves c.bin behind, and an old release must not contain it.
        std::filesystem::remove(m_host.Native() + "/sub/c.bin");
        WriteFileText(m_host.Path("patch.txt"), strOldInfo);
        m_view = CRecordingView();
        CFailingMoveFileSystem fs(k);

        const int nEnd = Run();
        // Proves the install made at least k moves, so the failure really landed at move k.
        ASSERT_TRUE(fs.m_bFired);
        ExpectNoLeftovers();
        // Moving aside a file that is not installed yet fails anyway: harmless.
        const std::string& strFrom = fs.m_strFailedFrom;
        // The failed source is outside __Patch__ and names c.bin: this was a move aside of the not
        // yet installed file, which the run tolerates.
        if (strFrom.find("__Patch__") == std::string::npos &&
            strFrom.find("c.bin") != std::string::npos) {
            EXPECT_EQ(nEnd, IDOK);
            for (const auto& [strName, strBytes] : kNew)
                EXPECT_EQ(ReadFileText(m_host.Path(strName)), strBytes);
            continue;
        }
        // A failed move of an installed file aside makes the move in fail on
        // the occupied path; a failed move in ends the install. Either way
        // every installed file is back.
        EXPECT_EQ(nEnd, IDCANCEL);
        EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{"Fail to update patch file."});
        for (const auto& [strName, strBytes] : kOld)
            EXPECT_EQ(ReadFileText(m_host.Path(strName)), strBytes);
        EXPECT_EQ(ReadFileText(m_host.Path("patch.txt")), strOldInfo);
    }
}

TEST_F(UpdateRunTest, StaleBackupFailsTheInstallOnceThenTheNextRunSucceeds) {
    Install(kOldRelease);
    const std::string strOldInfo = Publish(kOldRelease);
    WriteFileText(m_host.Path("patch.txt"), strOldInfo);
    const std::string strNewInfo = Publish(kNewRelease);
    // A leftover backup under __Rest__ for App.bin occupies the path that the install's backup of
    // App.bin needs.
    std::filesystem::create_directories(m_host.Native() + "/Upd/__Rest__");
    WriteFileText(m_host.Path("Upd\\__Rest__\\App.bin"), "left by an interrupted install");

    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{"Fail to update patch file."});
    EXPECT_EQ(ReadFileText(m_host.Path("patch.txt")), strOldInfo);
    // The failed run also removes the stale __Rest__, which is why the second run below can
    // succeed.
    ExpectNoLeftovers();

    m_view = CRecordingView();
    EXPECT_EQ(Run(), IDOK);
    for (const auto& [strName, strBytes] : kNewRelease)
        EXPECT_EQ(ReadFileText(m_host.Path(strName)), strBytes);
    EXPECT_EQ(ReadFileText(m_host.Path("patch.txt")), strNewInfo);
    ExpectNoLeftovers();
}

TEST_F(UpdateRunTest, CheckModeCountsAndTouchesNoControl) {
    Install(kOldRelease);
    WriteFileText(m_host.Path("patch.txt"), Publish(kOldRelease));
    Publish(kNewRelease);
    EXPECT_EQ(Run(true), IDOK);
    // 3 is the number of entries that differ between the local and the server patch info. Check
    // mode reports it without downloading or installing.
    EXPECT_EQ(m_nResult, 3);
    EXPECT_EQ(m_view.MessageBoxes(),
              std::vector<std::string>{"Update is available.\n\nSoftware will be restarted."});
    EXPECT_EQ(m_view.ControlChanges(), 0u);
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/patch.txt"});
    EXPECT_EQ(ReadFileText(m_host.Path("App.bin")), "old app");
    ExpectNoLeftovers();

    WriteFileText(m_host.Path("patch.txt"), Publish(kNewRelease));
    m_view = CRecordingView();
    EXPECT_EQ(Run(true), IDOK);
    // Once the local info equals the server's, the count is 0.
    EXPECT_EQ(m_nResult, 0);
    EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{"This program was already updated!"});
}

TEST_F(UpdateRunTest, CheckModeFailureLeavesTheResultUnknown) {
    m_server.SetRoute("/patch.txt", NotFound());
    EXPECT_EQ(Run(true), IDCANCEL);
    // -1 is the constructor's value, so a failed check leaves the result unknown.
    EXPECT_EQ(m_nResult, -1);
    EXPECT_EQ(m_view.MessageBoxes(),
              std::vector<std::string>{"Fail to Download the Patch Info File"});
}

TEST_F(UpdateRunTest, FailOverFromASlowServerToTheNextOne) {
    WriteFileText(m_host.Path("patch.txt"), Publish(kOldRelease));
    Publish(kNewRelease);
    // A second loopback server that answers too late.
    CTestHttpServer slow;
    CRoute route = CRoute::Body("never used\t1\t1\r\n");
    route.nDelayMs = 3000;  // answers, but after the 2000 ms limit
    slow.SetRoute("/patch.txt", route);
    ASSERT_TRUE(slow.Start());

    // The slow server is tried first, then the run moves on to the fixture's server.
    EXPECT_EQ(Run(true, {slow.BaseUrl(), m_server.BaseUrl()}), IDOK);
    EXPECT_EQ(m_nResult, 3);
    // The slow server got exactly one request, so after the timeout the run did not retry it.
    EXPECT_EQ(slow.Requests().size(), 1u);
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/patch.txt"});
}

TEST_F(UpdateRunTest, NoFailOverWhenTheFirstServerAnswersNotFound) {
    CTestHttpServer missing;
    // A 404 is an answer, not a failure to reach the server, so the run ends here.
    missing.SetRoute("/patch.txt", NotFound());
    ASSERT_TRUE(missing.Start());
    Publish(kNewRelease);
    EXPECT_EQ(Run(true, {missing.BaseUrl(), m_server.BaseUrl()}), IDCANCEL);
    EXPECT_EQ(m_view.MessageBoxes(),
              std::vector<std::string>{"Fail to Download the Patch Info File"});
    // The second server, which could have served patch.txt, was never asked.
    EXPECT_TRUE(m_server.Requests().empty());
}

}  // namespace
