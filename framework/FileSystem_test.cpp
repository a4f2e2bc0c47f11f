/*
 * Tests the path helpers and the IFileSystem from AfxGetFileSystem against real files in a
 * temporary directory that each test makes for itself. Names inside the directory are written with
 * backslashes, such as "d\\f". Some use doubled separators, so the tests also check that runs
 * collapse. Cases cover a move that refuses to overwrite, and a copy that replaces content and
 * keeps the POSIX mode. They also cover making, listing and removing directories, and stream
 * writes read back whole. On POSIX, a symbolic link to a directory must be listed as a
 * non-directory.
 */
#include "framework/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/TempDir.h"

namespace {

// On POSIX, AfxNativePath turns every backslash into '/' and a run of separators into one:
// "\\tmp\\\\a\\\\\\b" gives "/tmp/a/b". On Win32, '/' becomes '\\' and only a leading UNC pair
// keeps its doubling. Empty input stays empty.
TEST(NativePath, MapsBackslashesAndCollapsesRuns) {
    struct Case {
        const char* pszIn;
        const char* pszOut;
    } cases[] = {
#ifdef _WIN32
        {"C:\\tmp\\a\\b.txt", "C:\\tmp\\a\\b.txt"},
        {"C:\\tmp\\\\a\\\\\\b", "C:\\tmp\\a\\b"},
        {"C:\\tmp\\a\\\\__Patch__", "C:\\tmp\\a\\__Patch__"},
        {"rel/x\\y", "rel\\x\\y"},
        {"\\\\server\\share\\\\x", "\\\\server\\share\\x"},  // a UNC name keeps its "\\\\"
        {"", ""},
#else
        {"\\tmp\\a\\b.txt", "/tmp/a/b.txt"},
        {"\\tmp\\\\a\\\\\\b", "/tmp/a/b"},
        {"\\tmp\\a\\\\__Patch__", "/tmp/a/__Patch__"},
        {"rel/x\\y", "rel/x/y"},
        {"", ""},
#endif
    };
    // Streams the input on failure so the failing case is named.
    for (const Case& c : cases) EXPECT_EQ(AfxNativePath(c.pszIn), c.pszOut) << c.pszIn;
#ifdef _WIN32
    EXPECT_EQ(AfxSystemPath("C:/tmp/a/"), "C:\\tmp\\a\\");
#else
    // AfxSystemPath goes the other way, turning '/' into '\\' and keeping the trailing separator.
    EXPECT_EQ(AfxSystemPath("/tmp/a/"), "\\tmp\\a\\");
#endif
}

TEST(FileSystem, MoveNeverReplacesAnExistingTarget) {
    CTempDir dir;
    IFileSystem& fs = AfxGetFileSystem();
    WriteFileText(dir.Path("a"), "new");
    WriteFileText(dir.Path("b"), "old");
    // The move fails when the target exists, and both files are read back to show that neither was
    // touched.
    EXPECT_FALSE(fs.MoveFile(dir.Path("a"), dir.Path("b")));
    EXPECT_EQ(ReadFileText(dir.Path("b")), "old");
    EXPECT_EQ(ReadFileText(dir.Path("a")), "new");

    ASSERT_TRUE(fs.CreateDirectory(dir.Path("sub")));
    // The doubled backslash in the target collapses, so the file lands at "sub\\a".
    EXPECT_TRUE(fs.MoveFile(dir.Path("a"), dir.Path("sub\\\\a")));
    EXPECT_FALSE(fs.Exists(dir.Path("a")));
    EXPECT_EQ(ReadFileText(dir.Path("sub\\a")), "new");
    // A missing source fails the move.
    EXPECT_FALSE(fs.MoveFile(dir.Path("missing"), dir.Path("c")));
}

#ifndef _WIN32
// POSIX modes; the Win32 form (attributes) is in win32/Win32FileSystem_test.cpp.
TEST(FileSystem, CopyReplacesAndKeepsTheMode) {
    CTempDir dir;
    IFileSystem& fs = AfxGetFileSystem();
    WriteFileText(dir.Path("prog"), "#!/bin/sh\n");
    // The two modes differ (0750 and 0600) so that the later stat shows which one the copy kept.
    // The target's longer old text shows that it is truncated, not written over in place.
    ASSERT_EQ(::chmod(AfxNativePath(dir.Path("prog")).c_str(), 0750), 0);
    WriteFileText(dir.Path("copy"), "something longer that must go");
    ASSERT_EQ(::chmod(AfxNativePath(dir.Path("copy")).c_str(), 0600), 0);

    ASSERT_TRUE(fs.CopyFile(dir.Path("prog"), dir.Path("copy")));
    EXPECT_EQ(ReadFileText(dir.Path("copy")), "#!/bin/sh\n");
    struct stat st;
    ASSERT_EQ(::stat(AfxNativePath(dir.Path("copy")).c_str(), &st), 0);
    // Masks off the file-type bits so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    // A missing source fails even when the target exists.
    EXPECT_FALSE(fs.CopyFile(dir.Path("missing"), dir.Path("copy")));
}
#endif

TEST(FileSystem, DirectoriesListingAndRemoval) {
    CTempDir dir;
    IFileSystem& fs = AfxGetFileSystem();
    ASSERT_TRUE(fs.CreateDirectory(dir.Path("d")));
    // CreateDirectory fails on a directory that already exists and on a missing parent, so it
    // makes one level only.
    EXPECT_FALSE(fs.CreateDirectory(dir.Path("d")));
    EXPECT_FALSE(fs.CreateDirectory(dir.Path("missing\\d")));
    WriteFileText(dir.Path("d\\f"), "x");
    ASSERT_TRUE(fs.CreateDirectory(dir.Path("d\\e")));

    std::vector<CFindData> entries;
    ASSERT_TRUE(fs.ListDirectory(dir.Path("d"), entries));
    int nFiles = 0, nDirs = 0;
    for (const CFindData& e : entries) {
        if (e.strName == "f") { EXPECT_FALSE(e.bDirectory); ++nFiles; }
        // The listing is expected to hold "." and "..", both marked as directories, so with "e"
        // the count is 3.
        if (e.strName == "e" || e.strName == "." || e.strName == "..") { EXPECT_TRUE(e.bDirectory); ++nDirs; }
    }
    EXPECT_EQ(nFiles, 1);
    EXPECT_EQ(nDirs, 3);
    EXPECT_FALSE(fs.ListDirectory(dir.Path("nothing"), entries));

    EXPECT_FALSE(fs.RemoveDirectory(dir.Path("d")));  // not empty
    // The file is made read-only (0444), and SetFileAttributesNormal must succeed on it before the
    // delete.
    ASSERT_EQ(::chmod(AfxNativePath(dir.Path("d\\f")).c_str(), 0444), 0);
    EXPECT_TRUE(fs.SetFileAttributesNormal(dir.Path("d\\f")));
    EXPECT_TRUE(fs.DeleteFile(dir.Path("d\\f")));
    // DeleteFile refuses a directory. Only after "f" and "e" are gone can "d" be removed.
    EXPECT_FALSE(fs.DeleteFile(dir.Path("d\\e")));  // a directory is no file
    EXPECT_TRUE(fs.RemoveDirectory(dir.Path("d\\e")));
    EXPECT_TRUE(fs.RemoveDirectory(dir.Path("d")));
}

TEST(FileSystem, FileStreamsAndWholeFileRead) {
    CTempDir dir;
    IFileSystem& fs = AfxGetFileSystem();
    // A missing file opened for reading yields null.
    EXPECT_EQ(fs.OpenFile(dir.Path("none"), "rb"), nullptr);
    {
        auto pFile = fs.OpenFile(dir.Path("f"), "wb");
        ASSERT_NE(pFile, nullptr);
        // The zero inside "a\0b" checks binary mode: three bytes are written and the same three
        // are read back.
        EXPECT_EQ(pFile->Write("a\0b", 3), 3u);
        EXPECT_TRUE(pFile->Close());
    }
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(AfxReadWholeFile(dir.Path("f"), bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{'a', 0, 'b'}));
    // AfxReadWholeFile returns false for a missing file.
    EXPECT_FALSE(AfxReadWholeFile(dir.Path("none"), bytes));
}

}  // namespace

#ifndef _WIN32
namespace {

// The link in "tree" points to a directory outside it. The listing must not mark the link as a
// directory, and DeleteFile must remove only the link, leaving "outside\\keep" as it was.
TEST(FileSystem, ListsALinkToADirectoryAsAFile) {
    CTempDir dir;
    IFileSystem& fs = AfxGetFileSystem();
    ASSERT_TRUE(fs.CreateDirectory(dir.Path("outside")));
    WriteFileText(dir.Path("outside\\keep"), "x");
    ASSERT_TRUE(fs.CreateDirectory(dir.Path("tree")));
    ASSERT_EQ(::symlink(AfxNativePath(dir.Path("outside")).c_str(), AfxNativePath(dir.Path("tree\\link")).c_str()), 0);
    std::vector<CFindData> entries;
    ASSERT_TRUE(fs.ListDirectory(dir.Path("tree"), entries));
    bool bFound = false;
    for (const CFindData& e : entries) {
        if (e.strName == "link") {
            bFound = true;
            EXPECT_FALSE(e.bDirectory);
        }
    }
    EXPECT_TRUE(bFound);
    EXPECT_TRUE(fs.DeleteFile(dir.Path("tree\\link")));  // removes the link only
    EXPECT_EQ(ReadFileText(dir.Path("outside\\keep")), "x");
}

}  // namespace
#endif
