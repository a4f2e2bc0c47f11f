/*
 * Runs RemoveTree on real temporary trees while a CTestFileSystem, installed by CScopedFileSystem,
 * records every call and can refuse deletes; each test checks what is left on disk and, where it
 * matters, which calls were made.
 */
#include "install/RemoveTree.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "install/TestFileSystem.h"
#include "install/TestTree.h"
#include "testsupport/TempDir.h"

namespace {

// Each file's text is its own relative path, which the failed-delete test reads back.
const char* const kTreeFiles[] = {"t\\a.txt", "t\\s\\b.txt", "t\\s\\d\\c.txt"};

// Besides the three files, t gets an empty subdirectory and keep.txt sits beside t, so a removal
// that strays outside t shows up.
void MakeTree(const CTempDir& dir) {
    for (const char* pszFile : kTreeFiles) WriteTreeFile(dir.Path(pszFile), pszFile);
    MakeTreeDirectory(dir.Path("t\\s\\empty"));
    WriteFileText(dir.Path("keep.txt"), "sibling");
}

TEST(RemoveTree, RemovesReadOnlyFilesAndResetsOnlyFiles) {
    CTempDir dir;
    MakeTree(dir);
    CTestFileSystem fs;
    CScopedFileSystem scope(fs);
    std::set<std::string> files;
    for (const char* pszFile : kTreeFiles) {
        MakeReadOnly(dir.Path(pszFile));
        // The double refuses DeleteFile on these until SetFileAttributesNormal is called, so a
        // missed reset shows up as a refused delete.
        fs.MarkReadOnly(dir.Path(pszFile));
        files.insert(AfxNativePath(dir.Path(pszFile)));
    }

    RemoveTree(dir.Path("t"));

    EXPECT_FALSE(PathExists(dir.Path("t")));
    EXPECT_EQ(ReadFileText(dir.Path("keep.txt")), "sibling");
    // Attributes were reset before each delete, so no delete was refused.
    EXPECT_FALSE(fs.AnyReadOnlyLeft());
    EXPECT_EQ(fs.DeletesRefused(), 0);
    std::set<std::string> reset;
    const std::string strReset = "SetFileAttributesNormal ";
    for (const std::string& strCall : fs.Calls()) {
        // Collects the paths of the attribute resets; in native form the set must equal the three
        // files exactly, so no directory was reset.
        if (strCall.compare(0, strReset.size(), strReset) == 0) {
            reset.insert(AfxNativePath(strCall.substr(strReset.size())));
        }
    }
    EXPECT_EQ(reset, files);
}

TEST(RemoveTree, LeavesTheTreeAloneWhenThereIsNoDirectory) {
    struct Case {
        const char* pszName;
        bool bEmptyText;
        const char* pszRelative;
    } cases[] = {
        {"missing path", false, "missing"},
        {"missing path below a missing directory", false, "missing\\deeper"},
        {"a file, not a directory", false, "keep.txt"},
        {"empty text", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDir dir;
        MakeTree(dir);
        const auto before = SnapshotTree(dir);
        CTestFileSystem fs;
        CScopedFileSystem scope(fs);
        // The empty case passes empty text itself, not the temporary directory joined to nothing.
        const std::string strPath = c.bEmptyText ? std::string() : dir.Path(c.pszRelative);

        RemoveTree(strPath);

        EXPECT_EQ(SnapshotTree(dir), before);
        // Any non-empty path costs one listing and one failed directory removal; empty text
        // returns before any call.
        const std::vector<std::string> expected =
            c.bEmptyText ? std::vector<std::string>{}
                         : std::vector<std::string>{"ListDirectory " + strPath,
                                                    "RemoveDirectory " + strPath};
        EXPECT_EQ(fs.Calls(), expected);
    }
}

// Windows: the ANSI file functions know no path longer than MAX_PATH (260),
// so no tree there is deeper than the buffers.
#ifndef _WIN32
TEST(RemoveTree, RemovesATreeDeeperThanThePathBuffers) {
    CTempDir dir;
    std::string strPath = dir.Path("deep");
    while (strPath.size() < 900) strPath += "\\" + std::string(120, 'd');
    WriteTreeFile(strPath + "\\file.bin", "bytes");
    WriteTreeFile(dir.Path("deep\\top.bin"), "bytes");
    ASSERT_GT((strPath + "\\file.bin").size(), 512u);

    RemoveTree(dir.Path("deep"));

    EXPECT_FALSE(PathExists(dir.Path("deep")));
}
#endif

TEST(RemoveTree, KeepsAFileThatCannotBeDeletedAndTheDirectoriesAboveIt) {
    CTempDir dir;
    MakeTree(dir);
    CTestFileSystem fs;
    // Because b.txt stays, t\s and t stay non-empty and their removals fail, while t\s\d and
    // t\s\empty are removed.
    fs.FailDelete(dir.Path("t\\s\\b.txt"));
    CScopedFileSystem scope(fs);

    RemoveTree(dir.Path("t"));

    EXPECT_TRUE(fs.DeleteFaultFired());
    EXPECT_EQ(ReadFileText(dir.Path("t\\s\\b.txt")), "t\\s\\b.txt");
    EXPECT_FALSE(PathExists(dir.Path("t\\a.txt")));
    EXPECT_FALSE(PathExists(dir.Path("t\\s\\d")));
    EXPECT_FALSE(PathExists(dir.Path("t\\s\\empty")));
    EXPECT_EQ(ReadFileText(dir.Path("keep.txt")), "sibling");
}

}  // namespace
