/*
 * Tests CPatch against a real temporary host directory, often through a CTestFileSystem installed
 * by CScopedFileSystem, which records calls and moves, fixes the listing order and can fail a
 * chosen MoveFile call. CInstallScene builds every expected path itself instead of going through
 * Layout.h, so CPatch's paths are checked against a second derivation. Staged files hold "new
 * <rel>" and installed ones "old <rel>", so reading a target tells which version is in place. The
 * rollback cases are a parameterised table over every MoveFile call of a three-file install.
 */
#include "install/Patch.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "install/TestFileSystem.h"
#include "install/TestTree.h"
#include "install/UpdateJob.h"
#include "testsupport/TempDir.h"

namespace {

// Name of both the local patch info file and its work copy.
const char* const kInfoName = "patch.lst";
// The two records differ only so that reading a patch info file shows whether it was replaced;
// tests compare the whole text.
const char* const kOldList = "a.bin\t1\t0\r\n";
const char* const kNewList = "a.bin\t2\t0\r\n";

// A host directory with a work folder, and the places an install uses in it.
class CInstallScene {
public:
    // "work" is the usual layout; an empty work folder makes the host directory itself the work
    // directory.
    explicit CInstallScene(const std::string& strSubdir = "work") {
        m_job.strInstallSubdir = strSubdir;
        m_job.strPatchInfoName = kInfoName;
        // Only a named work folder is created; the staging directory appears only once Stage
        // writes a file into it.
        if (!strSubdir.empty()) MakeTreeDirectory(m_dir.Path(strSubdir));
    }

    const CTempDir& Dir() const { return m_dir; }
    UpdateJob& Job() { return m_job; }
    const std::string& Host() const { return m_dir.Root(); }
    // Built here rather than through Layout.h, so a mistake in the layout functions shows up as a
    // mismatch.
    std::string PatchDir() const { return m_dir.Path(m_job.strInstallSubdir + "\\__Patch__"); }
    std::string RestDir() const { return m_dir.Path(m_job.strInstallSubdir + "\\__Rest__"); }
    std::string Staged(const std::string& strRel) const { return PatchDir() + "\\" + strRel; }
    std::string Backup(const std::string& strRel) const { return RestDir() + "\\" + strRel; }
    std::string Target(const std::string& strRel) const { return Host() + "\\" + strRel; }
    std::string Local() const { return m_dir.Path(kInfoName); }
    // Mirrors the two cases of MakeWorkCopyPath: with no work folder the copy lies beside the
    // local file under the ".work" name.
    std::string WorkCopy() const {
        if (m_job.strInstallSubdir.empty()) return m_dir.Path(std::string(kInfoName) + ".work");
        return m_dir.Path(m_job.strInstallSubdir + "\\" + kInfoName);
    }

    // A staged file with new bytes, and optionally the installed old version.
    void Stage(const std::string& strRel, bool bInstalled) {
        // The "new " and "old " prefixes let every later read tell the staged version from the
        // installed one.
        WriteTreeFile(Staged(strRel), "new " + strRel);
        if (bInstalled) WriteTreeFile(Target(strRel), "old " + strRel);
    }
    // The local patch info file and the work copy of the server's.
    void WriteLists() {
        // Local holds the old record and the work copy the new one, so Local reads kNewList only
        // after a successful install.
        WriteFileText(Local(), kOldList);
        WriteFileText(WorkCopy(), kNewList);
    }

private:
    CTempDir m_dir;
    UpdateJob m_job;
};

// Builds expected list contents: each relative name joined to a directory with one backslash, as
// CPatch joins them.
std::vector<std::string> Joined(const std::string& strDir, const std::vector<std::string>& rels) {
    std::vector<std::string> paths;
    for (const std::string& strRel : rels) paths.push_back(strDir + "\\" + strRel);
    return paths;
}

bool IsDirectory(const std::string& strPath) {
    // Uses std::filesystem on the native form, so the check does not go through AfxGetFileSystem
    // and leaves no recorded call.
    return std::filesystem::is_directory(AfxNativePath(strPath));
}

// Files at depths zero, one and two; in ascending listing order list index i is file i, which the
// rollback table relies on.
const std::vector<std::string> kThreeFiles = {"a.bin", "sub\\b.bin", "sub\\deep\\c.bin"};

TEST(CPatch, PreparesTheLayoutInsideTheWorkDirectory) {
    struct Case {
        const char* pszSubdir;
        const char* pszNativePatch;
        const char* pszNativeRest;
    } cases[] = {
#ifdef _WIN32
        {"work", "\\work\\__Patch__", "\\work\\__Rest__"},
        {"", "\\__Patch__", "\\__Rest__"},
#else
        {"work", "/work/__Patch__", "/work/__Rest__"},
        {"", "/__Patch__", "/__Rest__"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszSubdir);
        CInstallScene scene(c.pszSubdir);
        CPatch patch(scene.Job());
        EXPECT_TRUE(patch.HostDir().empty());
        EXPECT_TRUE(patch.PatchDir().empty());

        EXPECT_TRUE(patch.PrepareDirectories(scene.Host()));

        EXPECT_EQ(patch.HostDir(), scene.Host());
        // The host directory ends with a backslash, so with "work" the result is host +
        // "work\__Patch__" and with "" it is host + "\__Patch__".
        EXPECT_EQ(patch.PatchDir(), scene.Host() + c.pszSubdir + "\\__Patch__");
        EXPECT_EQ(patch.RestDir(), scene.Host() + c.pszSubdir + "\\__Rest__");
        // The native forms compare equal to the plain layout because the run of two backslashes
        // counts as one separator.
        EXPECT_EQ(AfxNativePath(patch.PatchDir()), scene.Dir().Native() + c.pszNativePatch);
        EXPECT_EQ(AfxNativePath(patch.RestDir()), scene.Dir().Native() + c.pszNativeRest);
        EXPECT_TRUE(IsDirectory(patch.RestDir()));
        // PrepareDirectories creates only the backup directory; no file was staged, so the staging
        // directory does not exist.
        EXPECT_FALSE(PathExists(patch.PatchDir()));
    }
}

TEST(CPatch, InstallsWithAnEmptyWorkFolderAndKeepsTheLocalPatchInfoFile) {
    CInstallScene scene("");
    scene.Stage("x.txt", true);
    scene.Stage("d\\y.txt", false);
    scene.WriteLists();
    {
        CPatch patch(scene.Job());
        patch.PrepareDirectories(scene.Host());
        // The walk mirrors "d" under the host and backup directories before collecting "d\y.txt".
        ASSERT_TRUE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));
        ASSERT_TRUE(patch.InstallFiles());
        patch.CleanUp();
    }
    EXPECT_EQ(ReadFileText(scene.Target("x.txt")), "new x.txt");
    EXPECT_EQ(ReadFileText(scene.Target("d\\y.txt")), "new d\\y.txt");
    EXPECT_EQ(ReadFileText(scene.Local()), kNewList);
    // With an empty work folder the work copy is "patch.lst.work" beside the local file; CleanUp
    // deletes it.
    EXPECT_FALSE(PathExists(scene.WorkCopy()));
    EXPECT_FALSE(PathExists(scene.PatchDir()));
    EXPECT_FALSE(PathExists(scene.RestDir()));
}

TEST(CPatch, MissingStagingDirectoryCollectsNothingAndCreatesNothing) {
    CInstallScene scene;
    CPatch patch(scene.Job());
    patch.PrepareDirectories(scene.Host());
    const auto before = SnapshotTree(scene.Dir());

    // Nothing was staged, so the staging directory cannot be listed; the walk reports it unlisted
    // before creating any directory.
    EXPECT_FALSE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));

    EXPECT_EQ(SnapshotTree(scene.Dir()), before);
    EXPECT_TRUE(patch.TargetFiles().empty());
}

TEST(CPatch, EmptySubDirectoriesAreMirroredButCollectNoFile) {
    CInstallScene scene;
    MakeTreeDirectory(scene.Staged("x\\y"));
    MakeTreeDirectory(scene.Staged("z"));
    {
        CPatch patch(scene.Job());
        patch.PrepareDirectories(scene.Host());

        // False because no file was found at any depth, although all three directories were
        // already mirrored.
        EXPECT_FALSE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));

        EXPECT_TRUE(patch.SourceFiles().empty());
        for (const char* pszDir : {"x", "x\\y", "z"}) {
            EXPECT_TRUE(IsDirectory(scene.Target(pszDir))) << pszDir;
            EXPECT_TRUE(IsDirectory(scene.Backup(pszDir))) << pszDir;
        }
    }
    // The destructor's clean-up removes staging and backup; the host keeps its directories.
    EXPECT_FALSE(PathExists(scene.PatchDir()));
    EXPECT_FALSE(PathExists(scene.RestDir()));
    // CleanUp removes only the staging tree, the backup tree and the work copy, so directories
    // mirrored into the host stay.
    EXPECT_TRUE(IsDirectory(scene.Target("x\\y")));
}

TEST(CPatch, CollectsAndInstallsInPreOrderOfTheListing) {
    // Every name except "b\d\e.txt" also gets an installed old version, so one file is new in this
    // update.
    const std::vector<std::string> staged = {"a.txt", "b\\c.txt", "b\\d\\e.txt", "b\\z.txt",
                                             "c.txt"};
    struct Case {
        CTestFileSystem::EOrder order;
        std::vector<std::string> expected;
    } cases[] = {
        {CTestFileSystem::EOrder::ascending,
         {"a.txt", "b\\c.txt", "b\\d\\e.txt", "b\\z.txt", "c.txt"}},
        {CTestFileSystem::EOrder::descending,
         {"c.txt", "b\\z.txt", "b\\d\\e.txt", "b\\c.txt", "a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order == CTestFileSystem::EOrder::ascending ? "ascending" : "descending");
        CInstallScene scene;
        // "b\d\e.txt" is staged without an old version.
        for (const std::string& strRel : staged) scene.Stage(strRel, strRel != "b\\d\\e.txt");
        scene.WriteLists();
        CTestFileSystem fs;
        // Descending order reverses each directory level, giving c.txt, then b's z.txt, d\e.txt,
        // c.txt, then a.txt: pre-order, with a directory's files at its place in the listing.
        fs.SetListingOrder(c.order);
        CScopedFileSystem scope(fs);
        CPatch patch(scene.Job());
        patch.PrepareDirectories(scene.Host());

        ASSERT_TRUE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));

        EXPECT_EQ(patch.SourceFiles(), Joined(scene.PatchDir(), c.expected));
        EXPECT_EQ(patch.TargetFiles(), Joined(scene.Host(), c.expected));
        EXPECT_EQ(patch.BackupFiles(), Joined(scene.RestDir(), c.expected));

        ASSERT_TRUE(patch.InstallFiles());

        std::vector<std::pair<std::string, std::string>> moves;
        for (const std::string& strRel : c.expected) {
            // Moves records every attempted move, so the aside move of the new "b\d\e.txt" appears
            // even though it moves nothing; each file yields an aside pair, then an in pair.
            moves.emplace_back(scene.Target(strRel), scene.Backup(strRel));
            moves.emplace_back(scene.Staged(strRel), scene.Target(strRel));
        }
        EXPECT_EQ(fs.Moves(), moves);
        for (const std::string& strRel : staged) {
            EXPECT_EQ(ReadFileText(scene.Target(strRel)), "new " + strRel);
        }
    }
}

TEST(CPatch, ReplacesTheLocalPatchInfoFileOnlyAfterEveryFileIsInPlace) {
    CInstallScene scene;
    for (const std::string& strRel : kThreeFiles) scene.Stage(strRel, true);
    scene.WriteLists();
    CTestFileSystem fs;
    int nLocalCopies = 0;
    bool bAllInPlace = true;
    // The hook runs when the local record is overwritten and checks at that moment that every
    // target holds new bytes and its staged file has gone.
    fs.OnCopy([&](const std::string& strFrom, const std::string& strTo) {
        if (AfxNativePath(strTo) != AfxNativePath(scene.Local())) return;
        ++nLocalCopies;
        EXPECT_EQ(AfxNativePath(strFrom), AfxNativePath(scene.WorkCopy()));
        for (const std::string& strRel : kThreeFiles) {
            bAllInPlace = bAllInPlace && ReadFileText(scene.Target(strRel)) == "new " + strRel &&
                          !PathExists(scene.Staged(strRel));
        }
    });
    CScopedFileSystem scope(fs);
    {
        CPatch patch(scene.Job());
        patch.PrepareDirectories(scene.Host());
        ASSERT_TRUE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));
        ASSERT_TRUE(patch.InstallFiles());
        EXPECT_EQ(ReadFileText(scene.Local()), kNewList);
        // The previous versions wait in the backup tree until the clean-up.
        for (const std::string& strRel : kThreeFiles) {
            EXPECT_EQ(ReadFileText(scene.Backup(strRel)), "old " + strRel);
        }
        patch.CleanUp();
    }
    // Exactly one copy onto the local file: InstallFiles makes no other copy there, and CleanUp
    // makes none.
    EXPECT_EQ(nLocalCopies, 1);
    EXPECT_TRUE(bAllInPlace);
    EXPECT_EQ(ReadFileText(scene.Local()), kNewList);
    EXPECT_FALSE(PathExists(scene.WorkCopy()));
    EXPECT_FALSE(PathExists(scene.PatchDir()));
    EXPECT_FALSE(PathExists(scene.RestDir()));
}

TEST(CPatch, ReadsTheJobAtEachUse) {
    CInstallScene scene;
    scene.Stage("a.bin", true);
    CPatch patch(scene.Job());
    patch.PrepareDirectories(scene.Host());
    ASSERT_TRUE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));
    // Renaming after the collection shows that InstallFiles reads the job when it runs: it copies
    // "work\other.lst" over the host's "other.lst".
    scene.Job().strPatchInfoName = "other.lst";
    WriteFileText(scene.Dir().Path("work\\other.lst"), kNewList);

    ASSERT_TRUE(patch.InstallFiles());

    EXPECT_EQ(ReadFileText(scene.Dir().Path("other.lst")), kNewList);
    patch.CleanUp();
    // CleanUp also takes the current name, so it deletes the renamed work copy.
    EXPECT_FALSE(PathExists(scene.Dir().Path("work\\other.lst")));
}

// One row of the rollback table: which MoveFile call fails, counting from 1.
// Each file of the three-file install makes two moves: aside, then in.
struct RollbackCase {
    bool bFirstIsNew;    // "a.bin" has no installed version before the update
    // Odd calls are aside moves and even calls are moves in: calls 1 and 2 belong to "a.bin", 3
    // and 4 to "sub\b.bin", 5 and 6 to "sub\deep\c.bin".
    int nFailMove;       // the failing MoveFile call
    bool bInstalls;      // InstallFiles succeeds nevertheless
    bool bNewFileStays;  // "a.bin" holds its new bytes afterwards
};

// gtest prints parameters with this function when a case fails.
void PrintTo(const RollbackCase& c, std::ostream* pOut) {
    *pOut << (c.bFirstIsNew ? "first file new" : "all files installed") << ", MoveFile "
          << c.nFailMove << " fails";
}

class CPatchRollback : public ::testing::TestWithParam<RollbackCase> {};

TEST_P(CPatchRollback, EveryTargetHoldsItsPreviousBytes) {
    const RollbackCase& row = GetParam();
    CInstallScene scene;
    for (const std::string& strRel : kThreeFiles) {
        scene.Stage(strRel, !(row.bFirstIsNew && strRel == kThreeFiles[0]));
    }
    scene.WriteLists();
    CTestFileSystem fs;
    fs.SetListingOrder(CTestFileSystem::EOrder::ascending);
    fs.FailMove(row.nFailMove);
    CScopedFileSystem scope(fs);
    {
        CPatch patch(scene.Job());
        patch.PrepareDirectories(scene.Host());
        ASSERT_TRUE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));
        ASSERT_EQ(patch.TargetFiles(), Joined(scene.Host(), kThreeFiles));

        const bool bInstalled = patch.InstallFiles();

        // The injected fault is reached in every row, because each case fails a call at or before
        // the sixth, the last.
        EXPECT_TRUE(fs.MoveFaultFired());
        ASSERT_EQ(bInstalled, row.bInstalls);
        if (!bInstalled) {
            // The install stopped at the failing file: later files are untouched.
            const std::size_t nFailed = static_cast<std::size_t>(row.nFailMove - 1) / 2;
            for (std::size_t i = nFailed + 1; i < kThreeFiles.size(); ++i) {
                EXPECT_EQ(ReadFileText(scene.Staged(kThreeFiles[i])), "new " + kThreeFiles[i]);
                EXPECT_EQ(ReadFileText(scene.Target(kThreeFiles[i])), "old " + kThreeFiles[i]);
            }
            // A failed install never reaches the copy onto the local record, so it still holds the
            // old list.
            EXPECT_EQ(ReadFileText(scene.Local()), kOldList);
            // Rollback runs only after a failed install, in the header's calling order.
            patch.RestoreFiles();
        }
        patch.CleanUp();
    }
    for (const std::string& strRel : kThreeFiles) {
        SCOPED_TRACE(strRel);
        // The new first file has no backup, so RestoreFiles cannot remove it: it stays once moved
        // in and is absent if its own move in failed.
        if (row.bFirstIsNew && strRel == kThreeFiles[0]) {
            if (row.bNewFileStays) {
                EXPECT_EQ(ReadFileText(scene.Target(strRel)), "new " + strRel);
            } else {
                EXPECT_FALSE(PathExists(scene.Target(strRel)));
            }
        } else {
            EXPECT_EQ(ReadFileText(scene.Target(strRel)),
                      (row.bInstalls ? "new " : "old ") + strRel);
        }
    }
    EXPECT_EQ(ReadFileText(scene.Local()), row.bInstalls ? kNewList : kOldList);
    EXPECT_FALSE(PathExists(scene.PatchDir()));
    EXPECT_FALSE(PathExists(scene.RestDir()));
    EXPECT_FALSE(PathExists(scene.WorkCopy()));
}

// In these rows a failed aside move leaves the old file on the target, so the table expects the
// move in to fail too; restored files then read "old" in each row.
const RollbackCase kRollbackCases[] = {
    // Every file replaces an installed one.
    {false, 1, false, false},
    {false, 2, false, false},
    {false, 3, false, false},
    {false, 4, false, false},
    {false, 5, false, false},
    {false, 6, false, false},
    // "a.bin" is new: moving it aside fails anyway, so a fault there changes nothing;
    // once moved in before a later failure it has no backup and stays.
    {true, 1, true, true},
    {true, 2, false, false},
    {true, 3, false, true},
    {true, 4, false, true},
    {true, 5, false, true},
    {true, 6, false, true},
};

// Names each instance from its row, for example "FirstNew_FailMove3".
INSTANTIATE_TEST_SUITE_P(EachMove, CPatchRollback, ::testing::ValuesIn(kRollbackCases),
                         [](const ::testing::TestParamInfo<RollbackCase>& info) {
                             return std::string(info.param.bFirstIsNew ? "FirstNew"
                                                                       : "AllInstalled") +
                                    "_FailMove" + std::to_string(info.param.nFailMove);
                         });

TEST(CPatch, StaleBackupFailsTheInstallAndIsClearedForTheNextOne) {
    CInstallScene scene;
    for (const std::string& strRel : kThreeFiles) scene.Stage(strRel, true);
    scene.WriteLists();
    // A backup already lies where the install would move "sub\b.bin" aside.
    WriteTreeFile(scene.Backup("sub\\b.bin"), "stale sub\\b.bin");
    CTestFileSystem fs;
    fs.SetListingOrder(CTestFileSystem::EOrder::ascending);
    CScopedFileSystem scope(fs);
    {
        CPatch patch(scene.Job());
        patch.PrepareDirectories(scene.Host());
        ASSERT_TRUE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));

        // The aside move onto the existing backup fails, so the move in fails while the target
        // still holds the old file.
        EXPECT_FALSE(patch.InstallFiles());
        // "sub\b.bin" could not be moved aside onto the stale backup, so the
        // staged file could not take its place.
        EXPECT_EQ(ReadFileText(scene.Target("sub\\b.bin")), "old sub\\b.bin");
        EXPECT_EQ(ReadFileText(scene.Staged("sub\\b.bin")), "new sub\\b.bin");

        patch.RestoreFiles();
        EXPECT_EQ(ReadFileText(scene.Target("a.bin")), "old a.bin");
        // RestoreFiles copies every backup that exists, so the earlier backup's bytes replace the
        // target.
        EXPECT_EQ(ReadFileText(scene.Target("sub\\b.bin")), "stale sub\\b.bin");
        EXPECT_EQ(ReadFileText(scene.Target("sub\\deep\\c.bin")), "old sub\\deep\\c.bin");
        EXPECT_EQ(ReadFileText(scene.Local()), kOldList);

        patch.CleanUp();
        // CleanUp removes the whole backup tree, the earlier backup included.
        EXPECT_FALSE(PathExists(scene.RestDir()));
    }
    // The next update run finds a clean backup directory and succeeds.
    for (const std::string& strRel : kThreeFiles) scene.Stage(strRel, false);
    WriteFileText(scene.WorkCopy(), kNewList);
    CPatch patch(scene.Job());
    patch.PrepareDirectories(scene.Host());
    ASSERT_TRUE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));
    EXPECT_TRUE(patch.InstallFiles());
    for (const std::string& strRel : kThreeFiles) {
        EXPECT_EQ(ReadFileText(scene.Target(strRel)), "new " + strRel);
    }
    EXPECT_EQ(ReadFileText(scene.Local()), kNewList);
}

// MarkReadOnly tells the test file system which files count as read-only; the checks below assert
// that none remains and no delete was refused.
TEST(CPatch, CleanUpDeletesReadOnlyFilesOfStagingAndBackup) {
    CInstallScene scene;
    CTestFileSystem fs;
    CScopedFileSystem scope(fs);
    CPatch patch(scene.Job());
    patch.PrepareDirectories(scene.Host());
    const std::vector<std::string> files = {scene.Staged("r1.txt"), scene.Staged("s\\r2.txt"),
                                            scene.Backup("s\\old.txt")};
    for (const std::string& strFile : files) {
        WriteTreeFile(strFile, "read-only");
        MakeReadOnly(strFile);
        fs.MarkReadOnly(strFile);
    }
    scene.WriteLists();

    patch.CleanUp();

    EXPECT_FALSE(PathExists(scene.PatchDir()));
    EXPECT_FALSE(PathExists(scene.RestDir()));
    EXPECT_FALSE(PathExists(scene.WorkCopy()));
    // No install ran, so the local record keeps its old content.
    EXPECT_EQ(ReadFileText(scene.Local()), kOldList);
    EXPECT_FALSE(fs.AnyReadOnlyLeft());
    EXPECT_EQ(fs.DeletesRefused(), 0);
}

TEST(CPatch, SecondCleanUpChangesNothing) {
    // Both layouts, since the work copy's path differs between them.
    for (const char* pszSubdir : {"work", ""}) {
        SCOPED_TRACE(pszSubdir);
        CInstallScene scene(pszSubdir);
        scene.Stage("a.bin", true);
        scene.WriteLists();
        CTestFileSystem fs;
        CScopedFileSystem scope(fs);
        std::map<std::string, std::string> afterFirst;
        {
            CPatch patch(scene.Job());
            patch.PrepareDirectories(scene.Host());
            ASSERT_TRUE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));
            ASSERT_TRUE(patch.InstallFiles());
            patch.CleanUp();
            afterFirst = SnapshotTree(scene.Dir());
            EXPECT_TRUE(patch.TargetFiles().empty());

            patch.CleanUp();
            EXPECT_EQ(SnapshotTree(scene.Dir()), afterFirst);
        }
        // The destructor's CleanUp, the third run, also changes nothing.
        EXPECT_EQ(SnapshotTree(scene.Dir()), afterFirst);
        EXPECT_EQ(ReadFileText(scene.Local()), kNewList);
        EXPECT_EQ(ReadFileText(scene.Target("a.bin")), "new a.bin");
    }
}

TEST(CPatch, UnpreparedPatchNeverTouchesTheFileSystem) {
    UpdateJob job;
    job.strInstallSubdir = "work";
    job.strPatchInfoName = kInfoName;
    CTestFileSystem fs;
    CScopedFileSystem scope(fs);
    {
        CPatch patch(job);
        // The host directory is empty, so InstallFiles returns before any call; RestoreFiles and
        // CleanUp find empty lists and paths.
        EXPECT_FALSE(patch.InstallFiles());
        patch.RestoreFiles();
        patch.CleanUp();
    }
    // No call at all reaches the file system, the destructor's CleanUp included.
    EXPECT_EQ(fs.Calls(), std::vector<std::string>{});
}

// A relative name of exactly nLength characters, in components the platform
// accepts; the file is its last component.
std::string MakeRelativeName(std::size_t nLength) {
    // Components stay at most 200 characters; for 300, one 150-character directory and its
    // backslash take 151, leaving a 149-character file name.
    std::string strRel;
    while (nLength > 200) {
        strRel += std::string(150, 'd') + "\\";
        nLength -= 151;
    }
    return strRel + std::string(nLength, 'f');
}

// Windows: the ANSI file functions know no path longer than MAX_PATH (260),
// so a staged path never reaches the buffer's limit there.
#ifndef _WIN32
TEST(CPatch, StagedPathLongerThanTheBufferFailsTheCollection) {
    struct Case {
        std::size_t nStagedLength;
        bool bCollects;
    } cases[] = {{CPatch::kMaxPathLength, true}, {CPatch::kMaxPathLength + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nStagedLength);
        CInstallScene scene;
        // The relative name's length is the target minus the staging path and its joining
        // backslash, so the staged path is exactly nStagedLength.
        const std::string strLong = MakeRelativeName(c.nStagedLength - scene.PatchDir().size() - 1);
        ASSERT_EQ(scene.Staged(strLong).size(), c.nStagedLength);
        scene.Stage("a.txt", true);
        scene.Stage(strLong, false);
        CTestFileSystem fs;
        fs.SetListingOrder(CTestFileSystem::EOrder::ascending);
        CScopedFileSystem scope(fs);
        CPatch patch(scene.Job());
        patch.PrepareDirectories(scene.Host());

        EXPECT_EQ(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()),
                  c.bCollects);

        if (c.bCollects) {
            EXPECT_EQ(patch.SourceFiles(), Joined(scene.PatchDir(), {"a.txt", strLong}));
        } else {
            // "a.txt" had been collected before the walk met the long name.
            EXPECT_TRUE(patch.SourceFiles().empty());
            EXPECT_TRUE(patch.TargetFiles().empty());
            EXPECT_TRUE(patch.BackupFiles().empty());
        }
        // Collecting never moves a file.
        EXPECT_TRUE(fs.Moves().empty());
    }
}
#endif

TEST(CPatch, HostDirectoryLongerThanTheBufferLeavesThePathsEmpty) {
    struct Case {
        std::size_t nPatchDirLength;
        bool bPrepared;
    } cases[] = {{CPatch::kMaxPathLength, true}, {CPatch::kMaxPathLength + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPatchDirLength);
        CTempDir dir;
        UpdateJob job;
        job.strInstallSubdir = "work";
        job.strPatchInfoName = kInfoName;
        // For a 511-character staging path the host gets 511 - 15 - root length 'h' characters,
        // then its backslash.
        const std::size_t nFixed =
            dir.Root().size() + 1 + 4 + 1 + 9;  // name '\' work '\' __Patch__
        const std::string strHost =
            dir.Root() + std::string(c.nPatchDirLength - nFixed, 'h') + "\\";
        CTestFileSystem fs;
        CScopedFileSystem scope(fs);
        {
            CPatch patch(job);
            EXPECT_TRUE(patch.PrepareDirectories(strHost));
            if (c.bPrepared) {
                EXPECT_EQ(patch.PatchDir().size(), c.nPatchDirLength);
                // When the paths fit, the only file system call is the creation of the backup
                // directory.
                EXPECT_EQ(fs.Calls(),
                          std::vector<std::string>{"CreateDirectory " + patch.RestDir()});
            } else {
                EXPECT_TRUE(patch.HostDir().empty());
                EXPECT_TRUE(patch.PatchDir().empty());
                EXPECT_TRUE(patch.RestDir().empty());
                // The empty paths fail the empty-text check, so the collection returns before any
                // listing.
                EXPECT_FALSE(
                    patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));
                EXPECT_FALSE(patch.InstallFiles());
            }
        }
        if (!c.bPrepared) {
            // Neither these calls nor the destructor's CleanUp reach the file system.
            EXPECT_EQ(fs.Calls(), std::vector<std::string>{});
        }
    }
}

TEST(CPatch, PatchInfoPathLongerThanTheBufferFailsTheInstallBeforeAnyMove) {
    struct Case {
        std::size_t nWorkCopyLength;
        bool bInstalls;
    } cases[] = {{CPatch::kMaxPathLength, true}, {CPatch::kMaxPathLength + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nWorkCopyLength);
        CInstallScene scene;
        scene.Stage("a.bin", true);
        scene.Stage("sub\\b.bin", true);
        // Everything of the work copy's path before the name; the local record's path is three
        // characters shorter, so only the work copy can pass the limit.
        const std::size_t nFixed = scene.Dir().Path("work\\").size();
        // WriteLists is not called, so no work copy exists; its failed copy goes unreported and
        // the 511 case still succeeds.
        scene.Job().strPatchInfoName = MakeRelativeName(c.nWorkCopyLength - nFixed);
        CTestFileSystem fs;
        CScopedFileSystem scope(fs);
        CPatch patch(scene.Job());
        patch.PrepareDirectories(scene.Host());
        ASSERT_TRUE(patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir()));

        EXPECT_EQ(patch.InstallFiles(), c.bInstalls);

        const char* pszState = c.bInstalls ? "new " : "old ";
        for (const char* pszRel : {"a.bin", "sub\\b.bin"}) {
            EXPECT_EQ(ReadFileText(scene.Target(pszRel)), pszState + std::string(pszRel));
        }
        if (!c.bInstalls) {
            // The length check comes before the loop, so no move was attempted and the staged
            // files remain.
            EXPECT_TRUE(fs.Moves().empty());
            EXPECT_TRUE(PathExists(scene.Staged("a.bin")));
        }
    }
}

}  // namespace
