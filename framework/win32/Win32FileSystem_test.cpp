// The file system on Win32: copies, replacements, and what the engine relies
// on from the file attributes.
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include <gtest/gtest.h>

#include "framework/FileSystem.h"
#include "testsupport/TempDir.h"

namespace {

// Reads the attributes through the same path conversion the file system uses. A missing file
// yields INVALID_FILE_ATTRIBUTES.
Win32DWORD Attributes(const std::string& strPath) {
    return ::GetFileAttributesA(AfxNativePath(strPath).c_str());
}

TEST(Win32FileSystem, CopyReplacesAnExistingFile) {
    CTempDir dir;
    IFileSystem& fs = AfxGetFileSystem();
    WriteFileText(dir.Path("prog"), "new");
    // The target starts longer than the source, which shows the copy replaces the whole file and
    // does not just write over its start.
    WriteFileText(dir.Path("copy"), "something longer that must go");
    ASSERT_TRUE(fs.CopyFile(dir.Path("prog"), dir.Path("copy")));
    EXPECT_EQ(ReadFileText(dir.Path("copy")), "new");
    EXPECT_EQ(ReadFileText(dir.Path("prog")), "new");
    // A missing source fails and leaves no target file behind.
    EXPECT_FALSE(fs.CopyFile(dir.Path("missing"), dir.Path("other")));
    EXPECT_FALSE(fs.Exists(dir.Path("other")));
}

TEST(Win32FileSystem, ProtectedFilesAreDeletedOnceMadeNormal) {
    // Read-only alone, and read-only together with hidden and system. Both must block deletion
    // until the attributes are cleared.
    const Win32DWORD kProtections[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY |
                                                                    FILE_ATTRIBUTE_HIDDEN |
                                                                    FILE_ATTRIBUTE_SYSTEM};
    for (Win32DWORD dwAttributes : kProtections) {
        SCOPED_TRACE(dwAttributes);
        CTempDir dir;
        IFileSystem& fs = AfxGetFileSystem();
        WriteFileText(dir.Path("f"), "x");
        ASSERT_TRUE(::SetFileAttributesA(AfxNativePath(dir.Path("f")).c_str(), dwAttributes));
        // Deletion must fail while the protection bits are still set.
        EXPECT_FALSE(fs.DeleteFile(dir.Path("f")));  // read-only: refused
        EXPECT_TRUE(fs.SetFileAttributesNormal(dir.Path("f")));
        // All three bits must be gone, not just read-only.
        EXPECT_EQ(Attributes(dir.Path("f")) &
                      (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
                  0u);
        EXPECT_TRUE(fs.DeleteFile(dir.Path("f")));
        EXPECT_FALSE(fs.Exists(dir.Path("f")));
    }
}

TEST(Win32FileSystem, ReplaceFileTakesThePlaceOfTheTarget) {
    CTempDir dir;
    IFileSystem& fs = AfxGetFileSystem();
    WriteFileText(dir.Path("new"), "new");
    WriteFileText(dir.Path("old"), "old");
    EXPECT_TRUE(fs.ReplaceFile(dir.Path("new"), dir.Path("old")));
    EXPECT_EQ(ReadFileText(dir.Path("old")), "new");
    // The source name must be gone after the replace.
    EXPECT_FALSE(fs.Exists(dir.Path("new")));
    // The target need not exist: replacing onto a new name works as a plain move.
    EXPECT_TRUE(fs.ReplaceFile(dir.Path("old"), dir.Path("fresh")));
    EXPECT_EQ(ReadFileText(dir.Path("fresh")), "new");
}

}  // namespace
