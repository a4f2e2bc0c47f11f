#include "install/Patch.h"

#include <utility>

#include "framework/FileSystem.h"
#include "install/Layout.h"
#include "install/RemoveTree.h"

namespace {

bool Fits(const std::string& strPath) { return strPath.size() <= CPatch::kMaxPathLength; }

std::string Join(const std::string& strDir, const std::string& strName) {
    return strDir + "\\" + strName;
}

}  // namespace

CPatch::CPatch(const UpdateJob& job) : m_pJob(&job) {}

CPatch::~CPatch() {
    try {
        CleanUp();
    } catch (...) {
        // Nothing may leave a destructor; what could not be removed stays.
    }
}

bool CPatch::PrepareDirectories(const std::string& strHostDir) {
    const std::string strPatchDir = MakeStagingDirectory(strHostDir, m_pJob->strInstallSubdir);
    const std::string strRestDir = MakeBackupDirectory(strHostDir, m_pJob->strInstallSubdir);
    if (!Fits(strHostDir) || !Fits(strPatchDir) || !Fits(strRestDir)) {
        m_HostDir.clear();
        m_PatchDir.clear();
        m_RestDir.clear();
        return true;
    }
    m_HostDir = strHostDir;
    m_PatchDir = strPatchDir;
    m_RestDir = strRestDir;
    AfxGetFileSystem().CreateDirectory(m_RestDir);
    return true;
}

bool CPatch::CollectFiles(const std::string& strSourceDir, const std::string& strTargetDir,
                          const std::string& strBackupDir) {
    if (strSourceDir.empty() || strTargetDir.empty() || strBackupDir.empty()) return false;
    if (!Fits(strSourceDir) || !Fits(strTargetDir) || !Fits(strBackupDir)) {
        FreeLists();
        return false;
    }
    switch (CollectLevel(strSourceDir, strTargetDir, strBackupDir)) {
        case EWalk::walked:
            return !m_TargetFiles.empty();
        case EWalk::unlisted:
            return false;
        case EWalk::tooLong:
            FreeLists();
            return false;
    }
    return false;
}

CPatch::EWalk CPatch::CollectLevel(const std::string& strSourceDir, const std::string& strTargetDir,
                                   const std::string& strBackupDir) {
    IFileSystem& fs = AfxGetFileSystem();
    std::vector<CFindData> entries;
    if (!fs.ListDirectory(strSourceDir, entries)) return EWalk::unlisted;

    for (const CFindData& entry : entries) {
        if (entry.strName == "." || entry.strName == "..") continue;
        std::string strSource = Join(strSourceDir, entry.strName);
        std::string strTarget = Join(strTargetDir, entry.strName);
        std::string strBackup = Join(strBackupDir, entry.strName);
        if (!Fits(strSource) || !Fits(strTarget) || !Fits(strBackup)) return EWalk::tooLong;

        if (entry.bDirectory) {
            fs.CreateDirectory(strTarget);
            fs.CreateDirectory(strBackup);
            // A sub-directory that cannot be listed adds nothing; the walk goes on.
            if (CollectLevel(strSource, strTarget, strBackup) == EWalk::tooLong) {
                return EWalk::tooLong;
            }
        } else {
            m_SourceFiles.push_back(std::move(strSource));
            m_TargetFiles.push_back(std::move(strTarget));
            m_BackupFiles.push_back(std::move(strBackup));
        }
    }
    return EWalk::walked;
}

bool CPatch::InstallFiles() {
    if (m_HostDir.empty()) return false;
    const std::string strWorkCopy = WorkCopyPath();
    const std::string strLocal = LocalPatchInfoPath();
    if (!Fits(strWorkCopy) || !Fits(strLocal)) return false;

    IFileSystem& fs = AfxGetFileSystem();
    for (std::size_t i = 0; i < m_TargetFiles.size(); ++i) {
        // Fails without effect when the file is new in this update.
        fs.MoveFile(m_TargetFiles[i], m_BackupFiles[i]);
        if (!fs.MoveFile(m_SourceFiles[i], m_TargetFiles[i])) return false;
    }
    // The single moment at which the record of installed versions changes.
    fs.CopyFile(strWorkCopy, strLocal);
    return true;
}

void CPatch::RestoreFiles() {
    IFileSystem& fs = AfxGetFileSystem();
    for (std::size_t i = 0; i < m_TargetFiles.size(); ++i) {
        // Entries the install never reached have no backup: the copy fails
        // and the target stays as it is.
        fs.CopyFile(m_BackupFiles[i], m_TargetFiles[i]);
    }
}

void CPatch::CleanUp() {
    // Empty paths mean PrepareDirectories has not set them: there is nothing
    // of this install on disk, and an empty path must never reach the file
    // system, where it would name the root of the current drive.
    if (!m_HostDir.empty()) {
        RemoveTree(m_PatchDir);
        RemoveTree(m_RestDir);
        AfxGetFileSystem().DeleteFile(WorkCopyPath());
    }
    FreeLists();
}

std::string CPatch::WorkCopyPath() const {
    return MakeWorkCopyPath(m_HostDir, m_pJob->strInstallSubdir, m_pJob->strPatchInfoName);
}

std::string CPatch::LocalPatchInfoPath() const {
    return MakeLocalPatchInfoPath(m_HostDir, m_pJob->strPatchInfoName);
}

void CPatch::FreeLists() {
    m_SourceFiles.clear();
    m_TargetFiles.clear();
    m_BackupFiles.clear();
    m_SourceFiles.shrink_to_fit();
    m_TargetFiles.shrink_to_fit();
    m_BackupFiles.shrink_to_fit();
}
