// The updater's start-up: which job lines run the update dialog, and that the
// host program is started again after every run (and only then).
#include "updater/RenovaApp.h"

#include <gtest/gtest.h>
#include <zlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "catalogue/PatchFile.h"
#include "catalogue/PatchInfo.h"
#include "framework/FileSystem.h"
#include "framework/views/RecordingView.h"
#include "rundialog/RenovaDlg.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestHttpServer.h"
#ifdef _WIN32
#include "testsupport/win32/ProgramDriver.h"
#endif

namespace {

// A host program that leaves a mark ("started" in its directory) when it is
// started: a shell script, or on Windows the marker host program.
#ifdef _WIN32
const std::string kHost = "host.exe";

// Copies the built marker host program into the temporary host directory under the name kHost.
void WriteHostProgram(const CTempDir& dir) {
    ASSERT_TRUE(AfxGetFileSystem().CopyFile(WindowsPathOfBuildFile(RENOVA_MARKER_HOST_EXE),
                                            dir.Path(kHost)));
}
#else
const std::string kHost = "host.sh";

void WriteHostProgram(const CTempDir& dir) {
    // Each start appends a line to the file "started"; mode 0755 lets the updater run the script.
    WriteFileText(dir.Path(kHost), "#!/bin/sh\necho started >> '" + dir.Native() + "/started'\n");
    ::chmod(AfxNativePath(dir.Path(kHost)).c_str(), 0755);
}
#endif

// Waits a bounded time for the mark.
bool HostStarted(const CTempDir& dir, int nWaitMs) {
    // Polls every 10 ms, so 300 ms gives 30 polls, then checks once more at the end.
    for (int i = 0; i < nWaitMs / 10; ++i) {
        if (PathExists(dir.Path("started"))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return PathExists(dir.Path("started"));
}

struct StartupCase {
    const char* pszName;
    // Builds the job line from the host directory's root.
    std::string (*makeLine)(const std::string& strHostDir);
    bool bRuns;  // the dialog runs and the host program is started again
    const char* pszCaption;
};

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

// Nothing is expected to listen on port 1, so the patch info download fails and the dialog reports
// it.
const char* const kDeadServer = "http://127.0.0.1:1";

TEST_P(StartupTest, RunsTheDialogAndRestartsTheHostOnlyForAUsableLine) {
    const StartupCase& c = GetParam();
    CTempDir host;
    WriteHostProgram(host);
    AfxGetFileSystem().CreateDirectory(host.Path("Upd"));
    CRecordingView view;
    AfxSetDefaultView(&view);
    bool bStagingSeen = false;
    // When the dialog shows its initialise text, records whether a staging folder exists below the
    // work folder or, for an empty work folder, in the host directory itself.
    view.m_onEvent = [&](const CViewEvent& e) {
        if (e.kind == CViewEvent::Text && e.strText == "Program : Initialize...") {
            bStagingSeen =
                PathExists(host.Path("Upd\\__Patch__")) || PathExists(host.Path("__Patch__"));
        }
    };
    CRenovaApp app;
    // The job line is the program's only argument.
    app.m_vecArgs = {c.makeLine(host.Root())};

    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(), 0);
    AfxSetDefaultView(nullptr);

    // A run gets 5 s for the host to start; a refused line waits only 300 ms, since no start is
    // expected.
    EXPECT_EQ(HostStarted(host, c.bRuns ? 5000 : 300), c.bRuns);
    const bool bDialogRan = !view.Events().empty();
    EXPECT_EQ(bDialogRan, c.bRuns);
    if (c.bRuns) {
        EXPECT_EQ(view.Events()[0].nId, 5961);
        EXPECT_EQ(view.Events()[1].kind, CViewEvent::Text);
        bool bCaption = false;
        // Keeps the result of the last caption event, so the final caption is the one compared.
        for (const CViewEvent& e : view.Events()) {
            if (e.kind == CViewEvent::Caption) bCaption = e.strText == c.pszCaption;
        }
        EXPECT_TRUE(bCaption);
        EXPECT_TRUE(bStagingSeen);
        // With the dead server, the download failure is the only message box.
        EXPECT_EQ(view.MessageBoxes(),
                  std::vector<std::string>{"Fail to Download the Patch Info File"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    JobLines, StartupTest,
    ::testing::Values(
        StartupCase{"EightFields",
                    [](const std::string& h) {
                        return "UPDATE;" + h + ";Upd;" + kDeadServer + ";p.txt;" + kHost +
                               ";r.tmp;My App";
                    },
                    true, "My App"},
        StartupCase{"TrailingSeparator",
                    [](const std::string& h) {
                        // A trailing ';' adds no field, so this is still eight fields.
                        return "UPDATE;" + h + ";Upd;" + kDeadServer + ";p.txt;" + kHost +
                               ";r.tmp;My App;";
                    },
                    true, "My App"},
        StartupCase{"NineFields",
                    [](const std::string& h) {
                        return "UPDATE;" + h + ";Upd;" + kDeadServer + ";p.txt;" + kHost +
                               ";r.tmp;My App;extra";
                    },
                    true, "My App"},
        StartupCase{"SevenFieldsEmptyCaption",
                    [](const std::string& h) {
                        // Seven fields are the fewest that make a job, and the caption stays
                        // empty.
                        return "UPDATE;" + h + ";Upd;" + kDeadServer + ";p.txt;" + kHost +
                               ";r.tmp;";
                    },
                    true, ""},
        StartupCase{"EmptyWorkFolder",
                    [](const std::string& h) {
                        // An empty work folder still runs; the staging check above also looks in
                        // the host root.
                        return "UPDATE;" + h + ";;" + kDeadServer + ";p.txt;" + kHost + ";r.tmp;X";
                    },
                    true, "X"},
        StartupCase{"SixFields",
                    [](const std::string& h) {
                        // Six fields fall below kMinJobFields.
                        return "UPDATE;" + h + ";Upd;" + kDeadServer + ";p.txt;" + kHost;
                    },
                    false, ""},
        StartupCase{"LowerCaseMode",
                    [](const std::string& h) {
                        // The mode must be exactly "UPDATE"; the comparison is case-sensitive.
                        return "update;" + h + ";Upd;" + kDeadServer + ";p.txt;" + kHost +
                               ";r.tmp;X";
                    },
                    false, ""},
        StartupCase{"LeadingSeparator",
                    [](const std::string& h) {
                        // A leading ';' shifts every field by one, which leaves the mode empty.
                        return ";UPDATE;" + h + ";Upd;" + kDeadServer + ";p.txt;" + kHost +
                               ";r.tmp;X";
                    },
                    false, ""},
        StartupCase{"EmptyHostDirectory",
                    [](const std::string&) {
                        // An empty host directory ends the start-up before the dialog runs.
                        return std::string("UPDATE;;Upd;") + kDeadServer + ";p.txt;" + kHost +
                               ";r.tmp;X";
                    },
                    false, ""},
        StartupCase{"NoJobLine", [](const std::string&) { return std::string("-switch"); }, false,
                    ""}),
    [](const ::testing::TestParamInfo<StartupCase>& info) {
        // The case name becomes the suffix of the test name.
        return std::string(info.param.pszName);
    });

// Makes one zlib stream with compress(): compressBound gives room for the worst case, and the
// string is cut to the size actually written.
std::string CompressText(const std::string& strText) {
    uLongf nSize = compressBound(static_cast<uLong>(strText.size()));
    std::string out(nSize, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &nSize,
             reinterpret_cast<const Bytef*>(strText.data()), static_cast<uLong>(strText.size()));
    out.resize(nSize);
    return out;
}

// The built program, as its own process, updates a host tree from a loopback
// server and starts the host program again.
TEST(UpdaterProgram, UpdatesTheHostTreeAndRestartsTheHost) {
    CTempDir host, serverDir;
    WriteHostProgram(host);
    AfxGetFileSystem().CreateDirectory(host.Path("Upd"));
    WriteFileText(host.Path("data.txt"), "version 1");
    PatchList list;
    for (const auto& [strName, strBytes] : std::vector<std::pair<std::string, std::string>>{
             {"data.txt", "version 2"}, {"sub\\new file.txt", "added"}}) {
        const std::string strZgz = CompressText(strBytes);
        // The server folder needs "sub" before the second .zgz can be written into it.
        std::filesystem::create_directories(serverDir.Native() + "/sub");
        WriteFileText(serverDir.Path(strName + ".zgz"), strZgz);
        // Each entry takes the CRC of the .zgz bytes, not of the plain text, cast to a signed
        // 32-bit value.
        list.Append({strName,
                     static_cast<std::int32_t>(ComputeCrc32(
                         reinterpret_cast<const unsigned char*>(strZgz.data()), strZgz.size())),
                     1});
    }
    WriteFileText(serverDir.Path("patch.txt"), FormatPatchInfo(list));
    CTestHttpServer server;
    server.ServeDirectory(serverDir.Native());
    ASSERT_TRUE(server.Start());

    // The fields are the host root, the work folder Upd, the loopback base URL, patch.txt, the
    // host program, a result file in the host root and the caption Demo.
    const std::string strJob = "UPDATE;" + host.Root() + ";Upd;" + server.BaseUrl() +
                               ";patch.txt;" + kHost + ";" + host.Root() + "r.tmp;Demo";
#ifdef _WIN32
    // Its window and message boxes are real: the boxes are answered as a user
    // would, and their texts are the log.
    CStartedProgram updater("\"" + WindowsPathOfBuildFile(TAMRENOVA_EXE) + "\" \"" + strJob + "\"");
    ASSERT_TRUE(updater.IsStarted());
    CMessageBoxAnswerer answerer(BoxesOfProcess(updater.ProcessId()));
    int nExitCode = -1;
    ASSERT_TRUE(updater.Wait(60000, &nExitCode));
    EXPECT_EQ(nExitCode, 0);
    std::string strLog;
    for (const std::string& strText : answerer.Texts()) strLog += strText + "\n";
    EXPECT_EQ(answerer.Texts(), std::vector<std::string>{"Update Done"});
#else
    // Standard output and error go to out.log, which becomes the log printed on failure.
    const std::string strCommand = std::string("'") + TAMRENOVA_EXE + "' '" + strJob + "' > '" +
                                   host.Native() + "/out.log' 2>&1";
    const int nStatus = std::system(strCommand.c_str());
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    const std::string strLog = ReadFileText(host.Path("out.log"));
#endif

    EXPECT_TRUE(HostStarted(host, 5000));
    // The updated file holds the new bytes, the new file sits in its subfolder, patch.txt is
    // copied into the host root and both staging folders are gone.
    EXPECT_EQ(ReadFileText(host.Path("data.txt")), "version 2");
    EXPECT_EQ(ReadFileText(host.Path("sub\\new file.txt")), "added");
    EXPECT_EQ(ReadFileText(host.Path("patch.txt")), FormatPatchInfo(list));
    EXPECT_FALSE(PathExists(host.Path("Upd\\__Patch__")));
    EXPECT_FALSE(PathExists(host.Path("Upd\\__Rest__")));
    EXPECT_NE(strLog.find("Update Done"), std::string::npos) << strLog;
}

}  // namespace
