// One install: the directory paths and file lists that move the staged files
// of an update run into the host directory, with a backup of every file they
// replace and a rollback from those backups.
//
// Layout (install/Layout.h): the staging directory "__Patch__" and the backup
// directory "__Rest__" lie in the work directory (host directory followed by
// the job's work folder). A staged file's relative name maps to three places:
// staging directory, host directory and backup directory, each followed by a
// backslash and the name.
//
// Ownership: CPatch owns its paths and the strings of its three lists. It
// reads the work folder (strInstallSubdir) and the patch info file name
// (strPatchInfoName) through a pointer to the caller's UpdateJob at each use;
// that job must outlive the CPatch. Not copyable or movable: the destructor
// cleans up on disk.
//
// Calling order: construct; PrepareDirectories; CollectFiles(PatchDir(),
// HostDir(), RestDir()); InstallFiles; RestoreFiles only when InstallFiles
// returned false; CleanUp; destroy (which runs CleanUp again).
//
// Thread: everything runs synchronously on the thread that owns the update
// run. Results are true or false only; no operation shows a message, logs or
// throws anything of its own. Every platform failure other than the two that
// are reported is ignored. File access goes through AfxGetFileSystem().
//
// Path limit: the install names paths of at most kMaxPathLength (511)
// characters, the capacity of the 512-byte buffers the system uses for paths.
// A path that would not fit is never moved to, copied to or created:
//  - PrepareDirectories leaves all three directory paths empty when any of
//    them would not fit; CollectFiles then returns false, InstallFiles would
//    return false and CleanUp touches nothing;
//  - CollectFiles stops its walk at the first entry whose staged, target or
//    backup path would not fit, empties the lists and returns false
//    (directories mirrored before that point stay);
//  - InstallFiles returns false before moving anything when the work copy's
//    path or the local patch info file's path would not fit.
// Removal has no limit: CleanUp removes whatever the trees hold, at any
// depth (see install/RemoveTree.h), so that no debris outlives the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "install/UpdateJob.h"

class CPatch {
public:
    // Longest path, in characters, that the install hands to the file system.
    static constexpr std::size_t kMaxPathLength = 511;

    // Binds the job; the paths are empty and the lists empty until prepared.
    explicit CPatch(const UpdateJob& job);
    // Runs CleanUp.
    virtual ~CPatch();
    CPatch(const CPatch&) = delete;
    CPatch& operator=(const CPatch&) = delete;

    // Sets the host directory (which ends in a backslash), the staging
    // directory and the backup directory, and creates the backup directory
    // (the result of that is ignored; the staging directory already exists).
    // Always true; see the path limit above.
    bool PrepareDirectories(const std::string& strHostDir);

    // Walks strSourceDir depth-first in the order the file system lists it
    // and appends every file, in pre-order, to the lists: staged file, target
    // and backup place. Each sub-directory met is created under strTargetDir
    // and under strBackupDir (results ignored) before it is walked, also when
    // it holds no file. True when the lists hold at least one file afterwards.
    // False, creating nothing, when strSourceDir cannot be listed or any of
    // the three paths is empty text; false when no file was found at any
    // depth; false when a path would not fit (the lists are then empty).
    // A sub-directory that cannot be listed contributes nothing.
    bool CollectFiles(const std::string& strSourceDir, const std::string& strTargetDir,
                      const std::string& strBackupDir);

    // For each file in list order: moves the installed version aside into its
    // backup place (fails without effect for a file new in this update), then
    // moves the staged file onto its target. False at the first staged file
    // that cannot be moved: the entries after it are not touched and the local
    // patch info file keeps its content. After the last file the work copy is
    // copied over the local patch info file (a failed copy is not reported)
    // and the result is true. False, moving nothing, when the paths have not
    // been prepared or do not fit (see the path limit above).
    bool InstallFiles();

    // Copies every backup that exists over its target, replacing what is
    // there; entries without a backup are left as they are (a file new in this
    // update that was moved in stays). Backups are copied, not moved.
    void RestoreFiles();

    // Removes the staging tree, the backup tree and the work copy, then
    // empties the lists. A second call finds nothing and changes nothing.
    // Before PrepareDirectories (empty paths) it only empties the lists.
    void CleanUp();

    const std::string& HostDir() const { return m_HostDir; }
    const std::string& PatchDir() const { return m_PatchDir; }
    const std::string& RestDir() const { return m_RestDir; }
    const std::vector<std::string>& SourceFiles() const { return m_SourceFiles; }
    const std::vector<std::string>& TargetFiles() const { return m_TargetFiles; }
    const std::vector<std::string>& BackupFiles() const { return m_BackupFiles; }

private:
    enum class EWalk { walked, unlisted, tooLong };

    EWalk CollectLevel(const std::string& strSourceDir, const std::string& strTargetDir,
                       const std::string& strBackupDir);
    std::string WorkCopyPath() const;
    std::string LocalPatchInfoPath() const;
    void FreeLists();

    std::string m_HostDir;   // the host directory, at most kMaxPathLength characters
    std::string m_PatchDir;  // the staging directory, at most kMaxPathLength characters
    std::string m_RestDir;   // the backup directory, at most kMaxPathLength characters
    std::vector<std::string> m_SourceFiles;  // staged files
    std::vector<std::string> m_TargetFiles;  // install targets
    std::vector<std::string> m_BackupFiles;  // backup places
    const UpdateJob* m_pJob;                 // not owned
};
