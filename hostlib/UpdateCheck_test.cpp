// CheckAvailableUpdates against loopback servers, with a recording view as
// the program's default view. The host directory is a temporary directory
// (through the host directory override).
#include "hostlib/UpdateCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TamRenova8/RenovaHelper.h"
#include "framework/FileSystem.h"
#include "framework/views/RecordingView.h"
#include "hostlib/TestScopes.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestHttpServer.h"
#ifdef _WIN32
#include <process.h>

#include "testsupport/win32/ProgramDriver.h"
#endif

namespace {

// The local patch info written into the host directory. It has three lines ending in CRLF, and one
// path uses a backslash. The table rows compare server bodies against it.
const char* const kLocalInfo = "App.bin\t100\t1\r\nlib\\a.dll\t200\t1\r\nreadme.txt\t300\t1\r\n";
// The expected message-box texts: an update is available, the files are already up to date, and
// the patch info download failed.
const char* const kAvailable = "Update is available.\n\nSoftware will be restarted.";
const char* const kUpToDate = "This program was already updated!";
const char* const kNoInfo = "Fail to Download the Patch Info File";

// A route that sets only a status code; the 404 row expects -1 and the download-failed message.
CRoute Status(int nStatus) {
    CRoute route;
    route.nStatus = nStatus;
    return route;
}

// The same body without a Content-Length header; its row expects -1 and kNoInfo, so a check treats
// such a reply as a failed download.
CRoute NoContentLength(std::string strBody) {
    CRoute route = CRoute::Body(std::move(strBody));
    route.bContentLength = false;
    return route;
}

std::vector<std::string> Paths(const CTestHttpServer& server) {
    std::vector<std::string> vecPaths;
    for (const CRecordedRequest& r : server.Requests()) vecPaths.push_back(r.strPath);
    return vecPaths;
}

class UpdateCheckTest : public testing::Test {
protected:
    // Creates the Upd work subdirectory and the local patch.txt, then starts both servers. It
    // installs the recording view as the program's default view, so RunUpdateCheck uses it instead
    // of making a platform view.
    void SetUp() override {
        ASSERT_TRUE(AfxGetFileSystem().CreateDirectory(m_host.Path("Upd")));
        WriteFileText(m_host.Path("patch.txt"), kLocalInfo);
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_mirror.Start());
        AfxSetDefaultView(&m_view);
    }
    // Removing the default view again keeps later tests from seeing a view that belongs to a
    // destroyed fixture.
    void TearDown() override { AfxSetDefaultView(nullptr); }

    // Checks request this base URL plus "/" and the patch info name, which gives "/app/patch.txt"
    // on the main server.
    std::string Url() const { return m_server.BaseUrl() + "/app"; }
    CRenovaHelper Helper(const std::string& strUrl, const char* pszUrl2) const {
        // "Upd" matches the directory SetUp created, and "patch.txt" matches the local info file.
        return CRenovaHelper("My App", "patch.txt", "Upd", strUrl.c_str(), pszUrl2, "App");
    }

    // True when the view saw the check window open with the caption.
    bool SawCheckWindow() const {
        bool bCreated = false;
        bool bCaption = false;
        for (const CViewEvent& e : m_view.Events()) {
            if (e.kind == CViewEvent::Create && e.nId == 5962) bCreated = true;
            if (e.kind == CViewEvent::Caption && e.strText == "My App") bCaption = true;
        }
        return bCreated && bCaption;
    }

    void ExpectNoLeftovers() const {
        // After any check, there is no __Patch__ directory or downloaded patch.txt in the work
        // subdirectory, and the local info is unchanged.
        EXPECT_FALSE(PathExists(m_host.Path("Upd\\__Patch__")));
        EXPECT_FALSE(PathExists(m_host.Path("Upd\\patch.txt")));
        EXPECT_EQ(ReadFileText(m_host.Path("patch.txt")), kLocalInfo);
    }

    CTempDir m_host;
    // It is declared after m_host, so the override is set once the temporary directory exists and
    // is cleared before that directory goes away.
    CScopedHostDirectory m_hostDir{m_host.Root()};
    CTestHttpServer m_server;
    CTestHttpServer m_mirror;  // the second server; must not be asked unless the first fails
    CRecordingView m_view;
};

TEST_F(UpdateCheckTest, ReturnsTheCountAndTellsTheUser) {
    const struct {
        const char* pszName;
        CRoute route;
        int nResult;
        const char* pszMessage;
    } kTable[] = {
        {"same files", CRoute::Body(kLocalInfo), 0, kUpToDate},
        {"same files, other line ends",
         CRoute::Body("App.bin\t100\t1\nlib/a.dll\t200\t1\nreadme.txt\t300\t1\n"), 0, kUpToDate},
        {"one changed, one new",
         CRoute::Body(
             "App.bin\t101\t2\r\nlib\\a.dll\t200\t1\r\nreadme.txt\t300\t1\r\nnew.txt\t5\t1\r\n"),
         2, kAvailable},
        {"only the second value changed", CRoute::Body("App.bin\t100\t7\r\n"), 1, kAvailable},
        {"not found", Status(404), -1, kNoInfo},
        {"no Content-Length", NoContentLength(kLocalInfo), -1, kNoInfo},
    };
    // Each row starts with a fresh view and an empty request log, so its expectations see only its
    // own check.
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.pszName);
        m_view = CRecordingView();
        m_server.ClearRequests();
        m_server.SetRoute("/app/patch.txt", row.route);

        CRenovaHelper helper = Helper(Url(), m_mirror.BaseUrl().c_str());
        EXPECT_EQ(helper.CheckAvailableUpdates(), row.nResult);
        EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{row.pszMessage});
        EXPECT_TRUE(SawCheckWindow());
        // In every row, including the 404 and the missing Content-Length, the main server is asked
        // exactly once and the mirror is never asked.
        EXPECT_EQ(Paths(m_server), std::vector<std::string>{"/app/patch.txt"});
        EXPECT_TRUE(m_mirror.Requests().empty());
        ExpectNoLeftovers();
    }
}

// With a null second URL the list holds the main URL and an empty entry: a
// main server that does not answer in time is replaced by "http://", which
// fails.
TEST_F(UpdateCheckTest, NullSecondUrlFailsOverToNothing) {
    CRoute slow = CRoute::Body(kLocalInfo);
    slow.nDelayMs = 3000;  // answers, but after the 2000 ms limit
    m_server.SetRoute("/app/patch.txt", slow);

    // TextOrEmpty turns the null second URL into an empty text. Because the main URL is not empty,
    // RunUpdateCheck still adds that empty text to the server list.
    CRenovaHelper helper = Helper(Url(), nullptr);
    EXPECT_EQ(helper.CheckAvailableUpdates(), -1);
    EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{kNoInfo});
    // The main server records the request even though its late answer goes unused.
    EXPECT_EQ(Paths(m_server), std::vector<std::string>{"/app/patch.txt"});
    ExpectNoLeftovers();
}

TEST_F(UpdateCheckTest, SecondUrlTakesOverFromAMainServerThatIsDown) {
    m_mirror.SetRoute("/mirror/patch.txt", CRoute::Body("App.bin\t101\t2\r\n"));
    // A loopback port with no listener makes the connection to the main server fail, so the check
    // moves on to the second URL.
    const std::string strDown = "http://127.0.0.1:" + std::to_string(FindClosedLoopbackPort());

    CRenovaHelper helper = Helper(strDown, (m_mirror.BaseUrl() + "/mirror").c_str());
    // The mirror's "App.bin\t101\t2" differs from the local App.bin line, so exactly one file
    // needs updating.
    EXPECT_EQ(helper.CheckAvailableUpdates(), 1);
    EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{kAvailable});
    EXPECT_EQ(Paths(m_mirror), std::vector<std::string>{"/mirror/patch.txt"});
    ExpectNoLeftovers();
}

// An empty main URL has no fail-over: the second URL is not even asked.
TEST_F(UpdateCheckTest, EmptyMainUrlFails) {
    // This route on the mirror would answer if the second URL were used, but it stays unrequested.
    m_mirror.SetRoute("/patch.txt", CRoute::Body(kLocalInfo));
    CRenovaHelper helper = Helper("", m_mirror.BaseUrl().c_str());
    EXPECT_EQ(helper.CheckAvailableUpdates(), -1);
    EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{kNoInfo});
    EXPECT_TRUE(m_mirror.Requests().empty());
    ExpectNoLeftovers();
}

TEST_F(UpdateCheckTest, UnknownHostDirectoryShowsNothing) {
    m_server.SetRoute("/app/patch.txt", CRoute::Body(kLocalInfo));
    // An empty override leaves GetHostDirectory empty, so RunUpdateCheck returns -1 before the
    // dialog runs: there are no view events and no requests.
    CScopedHostDirectory noHostDir("");
    CRenovaHelper helper = Helper(Url(), nullptr);
    EXPECT_EQ(helper.CheckAvailableUpdates(), -1);
    EXPECT_TRUE(m_view.Events().empty());
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(UpdateCheckTest, CopyOfTheHelperChecksLikeTheOriginal) {
    // The changed App.bin plus the new new.txt give a count of 2.
    m_server.SetRoute("/app/patch.txt", CRoute::Body("App.bin\t101\t2\r\nnew.txt\t5\t1\r\n"));
    CRenovaHelper original = Helper(Url(), m_mirror.BaseUrl().c_str());
    CRenovaHelper copy(original);
    CRenovaHelper assigned(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    assigned = original;
    // All three helpers must produce the same count, message, window and single request; the view
    // and request log are reset between them.
    for (CRenovaHelper* pHelper : {&original, &copy, &assigned}) {
        m_view = CRecordingView();
        m_server.ClearRequests();
        EXPECT_EQ(pHelper->CheckAvailableUpdates(), 2);
        EXPECT_EQ(m_view.MessageBoxes(), std::vector<std::string>{kAvailable});
        EXPECT_TRUE(SawCheckWindow());
        EXPECT_EQ(Paths(m_server), std::vector<std::string>{"/app/patch.txt"});
    }
}

// A program that installed no view gets the platform's view for the check
// (the console on POSIX, the check window on Windows, whose message box is
// answered as a user would answer it), and its default view is left as it was.
#ifdef _WIN32
TEST_F(UpdateCheckTest, PlatformViewWhenTheProgramHasNone) {
    m_server.SetRoute("/app/patch.txt", CRoute::Body(kLocalInfo));
    // With no default view, RunUpdateCheck makes the platform view for this call only.
    AfxSetDefaultView(nullptr);
    CRenovaHelper helper = Helper(Url(), nullptr);
    // The answerer watches for message boxes belonging to this process and answers them, so the
    // modal check can end.
    CMessageBoxAnswerer answerer(BoxesOfProcess(static_cast<unsigned long>(::_getpid())));
    const int nResult = helper.CheckAvailableUpdates();
    EXPECT_EQ(nResult, 0);
    const std::vector<CAnsweredBox> boxes = answerer.Answered();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText, kUpToDate);
    EXPECT_EQ(boxes[0].strOwnerCaption, "My App");  // the check window
    EXPECT_TRUE(boxes[0].bWarningIcon);
    // The platform view was made for this call alone; the program's default view is still unset.
    EXPECT_EQ(AfxGetDefaultView(), nullptr);
    EXPECT_TRUE(m_view.Events().empty());
}
#else
TEST_F(UpdateCheckTest, ConsoleViewWhenTheProgramHasNone) {
    m_server.SetRoute("/app/patch.txt", CRoute::Body(kLocalInfo));
    AfxSetDefaultView(nullptr);
    CRenovaHelper helper = Helper(Url(), nullptr);
    // The console view writes the message box to stdout.
    testing::internal::CaptureStdout();
    const int nResult = helper.CheckAvailableUpdates();
    // Flushing before the capture is read brings in output still buffered in stdout.
    std::fflush(stdout);
    const std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nResult, 0);
    EXPECT_NE(strOut.find(kUpToDate), std::string::npos) << strOut;
    EXPECT_EQ(AfxGetDefaultView(), nullptr);
    EXPECT_TRUE(m_view.Events().empty());
}
#endif

// Checks the template's id, caption, lack of a status line, single static text, and the dialog and
// text geometry.
TEST(CheckDialogTemplate, IsTheSmallCheckWindow) {
    const CDialogTemplate& tmpl = CheckDialogTemplate();
    EXPECT_EQ(tmpl.nId, 5962u);
    EXPECT_EQ(tmpl.strCaption, "Renova");
    EXPECT_EQ(tmpl.nStatusLineId, -1);
    ASSERT_EQ(tmpl.vecControls.size(), 1u);
    const CControlTemplate& text = tmpl.vecControls[0];
    EXPECT_EQ(text.kind, EControlKind::StaticText);
    EXPECT_EQ(text.strText, "Checking for available updates...");
    EXPECT_EQ((std::vector<int>{tmpl.cx, tmpl.cy, text.x, text.y, text.cx, text.cy}),
              (std::vector<int>{222, 50, 23, 20, 148, 8}));
}

}  // namespace
