/*
 * Tests the POSIX process helpers. The module path must be in backslash form and must exist. The
 * temporary path must follow TMPDIR with exactly one trailing backslash. A started program must
 * get its arguments unchanged, and missing, empty or directory paths must fail.
 */
#include "framework/Process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "framework/FileSystem.h"
#include "testsupport/TempDir.h"

namespace {

TEST(Process, PathsOfTheRunningProgramAndTheTemporaryDirectory) {
    const std::string strExe = AfxGetModuleFileName();
    ASSERT_FALSE(strExe.empty());
    EXPECT_EQ(strExe.find('/'), std::string::npos);  // the system's backslash form
    EXPECT_NE(strExe.find("framework_tests"), std::string::npos);
    EXPECT_TRUE(AfxGetFileSystem().Exists(strExe));

    CTempDir dir;
    ::setenv("TMPDIR", dir.Native().c_str(), 1);
    const std::string strTemp = AfxGetTempPath();
    EXPECT_EQ(strTemp, dir.Root());  // exactly one trailing backslash
    ::setenv("TMPDIR", (dir.Native() + "/").c_str(), 1);
    EXPECT_EQ(AfxGetTempPath(), dir.Root());
    ::unsetenv("TMPDIR");
}

TEST(Process, StartsAProgramWithItsArgumentsUnquoted) {
    CTempDir dir;
    WriteFileText(dir.Path("prog.sh"), "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\n");
    ASSERT_TRUE(AfxMakeExecutable(dir.Path("prog.sh")));
    ASSERT_TRUE(AfxStartProcess(dir.Path("prog.sh"), {"a b;c", "\"q\"", ""}, true));
    // The child runs on its own, so the test polls for its output for up to 5 s, 500 times 10 ms.
    for (int i = 0; i < 500 && ReadFileText(dir.Path("args")).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // printf writes each argument followed by a bar, so the empty last argument shows as two bars
    // at the end.
    EXPECT_EQ(ReadFileText(dir.Path("args")), "a b;c|\"q\"||");
    EXPECT_FALSE(AfxStartProcess(dir.Path("missing"), {}, true));
    EXPECT_FALSE(AfxStartProcess("", {}, true));
    EXPECT_FALSE(AfxStartProcess(dir.Root(), {}, true));  // a directory
}

}  // namespace
