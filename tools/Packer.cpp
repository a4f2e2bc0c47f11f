/*
 * Scans the release, checks the info name and the folder layout, then decides per release file
 * whether its existing .zgz still holds it, compressing only the rest into a staging folder on
 * several threads. Only when every compression succeeded are the staged files renamed into the
 * server folder. A new patch info file is then staged and renamed over the old one when its text
 * differs, and finally the .zgz files of entries that left the release are deleted. CPackTask
 * carries each file's state from the workers to these later steps; tasks point into the scanned
 * file vector, which must outlive them.
 */
#include "tools/Packer.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "catalogue/PatchInfo.h"
#include "framework/Text.h"
#include "tools/ReleaseScan.h"
#include "tools/ZgzCodec.h"

namespace {

namespace fs = std::filesystem;

// Set by CPackWorkers::Process and read by PackRelease: unchanged keeps the old entry, changed
// takes the new CRC and the next revision, added takes the new CRC and revision 1.
enum class EFileState { unchanged, added, changed };

// One release file on its way into the server folder.
struct CPackTask {
    // Points into the vector filled by ScanRelease; that vector must outlive the task.
    const CReleaseFile* m_pFile = nullptr;
    bool m_bHasOld = false;
    // Meaningful only when m_bHasOld is true; otherwise it stays value-initialised and an added
    // file overwrites its crc and aux.
    PatchEntry m_old{};
    fs::path m_zgzPath;     // where the .zgz lives in the server folder
    fs::path m_stagedPath;  // the new .zgz in the staging folder, until renamed
    // Defaults to unchanged; PackRelease reads it only after every task succeeded.
    EFileState m_state = EFileState::unchanged;
    // Filled only for changed and added files; its m_nCrc becomes the entry's CRC and its
    // m_nCompressed counts toward the written bytes.
    CZgzResult m_result;
    bool m_bFailed = false;
    std::string m_strError;
};

// Without "." and ".." steps and without a trailing separator.
fs::path Normalised(const fs::path& path) {
    // lexically_normal keeps a trailing separator as an empty last element, e.g. "srv/./" becomes
    // "srv/"; taking the parent then gives "srv", so both folders compare component by component
    // without a dangling empty element.
    fs::path normal = path.lexically_normal();
    if (normal.has_parent_path() && normal.filename().empty()) normal = normal.parent_path();
    return normal;
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
    // True when outer's components are a prefix of inner's, including when both are equal. The
    // comparison is exact per component, so "srv2" is not within "srv"; if inner is shorter than
    // outer, the mismatch stops at inner's end and the result is false.
    const auto mismatch = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return mismatch.first == outer.end();
}

// The server path of a name in backslash form; empty when the name would
// leave the server folder.
fs::path ServerPath(const fs::path& serverDir, const std::string& name) {
    fs::path path = serverDir;
    std::size_t nStart = 0;
    for (;;) {
        // Splits the name at each backslash; leading or doubled backslashes yield empty
        // components, which are skipped below.
        const std::size_t nEnd = AfxFindChar(name, '\\', nStart);
        const std::string strComponent =
            name.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        // A dot step could climb out of serverDir, and a forward slash would add host path levels
        // the name does not show, so either rejects the whole name.
        if (strComponent == "." || strComponent == ".." ||
            strComponent.find('/') != std::string::npos) {
            return fs::path();
        }
        if (!strComponent.empty()) path /= strComponent;
        if (nEnd == std::string::npos) break;
        nStart = nEnd + 1;
    }
    // A name of nothing but backslashes adds no component and is rejected as well.
    return path == serverDir ? fs::path() : path;
}

bool EndsWithNoCase(const std::string& str, const std::string& strSuffix) {
    return str.size() >= strSuffix.size() &&
           AfxCompareNoCase(str.substr(str.size() - strSuffix.size()), strSuffix) == 0;
}

// Rejects an info name that is not one plain component, that could collide with a .zgz or the
// staging folder, or that equals the top folder of any release file, since that folder and the
// info file would share one server path. All comparisons are case-blind.
bool CheckInfoName(const std::string& name, const std::vector<CReleaseFile>& files,
                   std::string& strError) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\\t\r\n") != std::string::npos) {
        strError = "the patch info file name \"" + name +
                   "\" must be a plain file name (no folder, tab, CR or LF)";
        return false;
    }
    if (EndsWithNoCase(name, ".zgz") || AfxCompareNoCase(name, kPackStagingFolder) == 0) {
        strError =
            "the patch info file name \"" + name + "\" is reserved for the packer's own files";
        return false;
    }
    for (const CReleaseFile& file : files) {
        const std::size_t nSlash = AfxFindChar(file.m_strName, '\\');
        // Only a nested name has a top folder; a top-level file becomes "<name>.zgz", which the
        // .zgz suffix check already keeps apart from the info name.
        if (nSlash == std::string::npos) continue;
        const std::string strFolder = file.m_strName.substr(0, nSlash);
        if (AfxCompareNoCase(strFolder, name) == 0 ||
            AfxCompareNoCase(strFolder, kPackStagingFolder) == 0) {
            strError = "the release folder \"" + strFolder +
                       "\" has the name of the patch info file or of the packer's staging folder";
            return false;
        }
    }
    return true;
}

bool ReadWhole(const fs::path& path, std::string& strBytes) {
    std::ifstream in(path, std::ios::binary);
    // Fails only when the file cannot be opened or a read error sets badbit; reaching end of file
    // is the normal end.
    if (!in) return false;
    strBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWhole(const fs::path& path, const std::string& strBytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
    // Closing before checking makes a failed flush of buffered bytes show up in failbit.
    out.close();
    return !out.fail();
}

// Checks and compresses the files on several threads.
class CPackWorkers {
public:
    // Keeps a reference to tasks, which must outlive Run; each task is touched by only one thread,
    // the one that claimed its index.
    CPackWorkers(std::vector<CPackTask>& tasks, const fs::path& stagingDir)
        : m_tasks(tasks), m_stagingDir(stagingDir) {}

    // Runs every task; false when one failed (the others may not have run).
    bool Run(unsigned nThreads) {
        // Largest files first, so that no thread is left with a big one at the end.
        for (std::size_t i = 0; i < m_tasks.size(); ++i) m_vecOrder.push_back(i);
        // Sorts indices, not tasks, so nIndex stays the original position; stable_sort keeps scan
        // order among equal sizes, e.g. sizes 5, 1 MiB, 300 KiB run as 1 MiB, 300 KiB, 5.
        std::stable_sort(m_vecOrder.begin(), m_vecOrder.end(),
                         [this](std::size_t a, std::size_t b) {
                             return m_tasks[a].m_pFile->m_nSize > m_tasks[b].m_pFile->m_nSize;
                         });
        std::vector<std::thread> threads;
        for (unsigned n = 0; n < nThreads; ++n) {
            try {
                // If creating a thread throws, the threads already started take the remaining
                // tasks, since every worker pulls indices from the shared counter.
                threads.emplace_back([this] { Work(); });
            } catch (...) {
                break;  // no more threads: the ones running (or this one) do the rest
            }
        }
        // With no thread started at all, the calling thread works the whole queue itself.
        if (threads.empty()) Work();
        for (std::thread& thread : threads) thread.join();
        return !m_bFailed;
    }

    bool StagingCreated() const { return m_bStagingCreated; }

private:
    // Claims the next index with an atomic post-increment, so each task runs on exactly one
    // thread, and stops claiming once any task failed. Exceptions become the task's error because
    // one escaping a thread function would terminate the program.
    void Work() noexcept {
        while (!m_bFailed) {
            const std::size_t i = m_nNext++;
            if (i >= m_vecOrder.size()) return;
            CPackTask& task = m_tasks[m_vecOrder[i]];
            try {
                Process(m_vecOrder[i], task);
            } catch (const std::exception& e) {
                task.m_bFailed = true;
                task.m_strError = task.m_pFile->m_path.string() + ": " + e.what();
            } catch (...) {
                task.m_bFailed = true;
                task.m_strError = task.m_pFile->m_path.string() + ": unexpected failure";
            }
            // The shared flag stops the other threads from claiming new tasks; tasks already in
            // progress still finish.
            if (task.m_bFailed) m_bFailed = true;
        }
    }

    // A file counts as unchanged only when an old entry exists, its .zgz is a regular file and
    // ZgzHoldsFile accepts it against the listed CRC and the release file. Otherwise it is
    // compressed to a staged file named by its task index, which is unique and needs no escaping
    // of the release name.
    void Process(std::size_t nIndex, CPackTask& task) {
        std::error_code ec;
        // The error-code overload of is_regular_file returns false rather than throwing when the
        // path cannot be examined; the signed CRC is cast back to its unsigned bit pattern.
        if (task.m_bHasOld && fs::is_regular_file(task.m_zgzPath, ec) &&
            ZgzHoldsFile(task.m_zgzPath, static_cast<std::uint32_t>(task.m_old.crc),
                         task.m_pFile->m_path)) {
            task.m_state = EFileState::unchanged;
            return;
        }
        // The staging folder is made on the first file that needs compressing, so a pack in which
        // nothing changed creates no folder at all.
        if (!CreateStaging(task.m_strError)) {
            task.m_bFailed = true;
            return;
        }
        task.m_stagedPath = m_stagingDir / (std::to_string(nIndex) + ".zgz");
        if (!CompressToZgz(task.m_pFile->m_path, task.m_stagedPath, task.m_result,
                           task.m_strError)) {
            task.m_bFailed = true;
            return;
        }
        task.m_state = task.m_bHasOld ? EFileState::changed : EFileState::added;
    }

    bool CreateStaging(std::string& strError) {
        // Several workers can reach this at once; the mutex makes exactly one of them create the
        // folder and set the flag.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStagingCreated) return true;
        std::error_code ec;
        fs::create_directories(m_stagingDir, ec);
        if (ec) {
            strError = "cannot create " + m_stagingDir.string() + ": " + ec.message();
            return false;
        }
        m_bStagingCreated = true;
        return true;
    }

    std::vector<CPackTask>& m_tasks;
    const fs::path m_stagingDir;
    std::vector<std::size_t> m_vecOrder;
    // Next position in m_vecOrder to hand out; it may run past the end by one per thread, which
    // Work treats as done.
    std::atomic<std::size_t> m_nNext{0};
    std::atomic<bool> m_bFailed{false};
    std::mutex m_mutex;
    bool m_bStagingCreated = false;  // guarded by m_mutex while the threads run
};

// Orders strings case-blind through AfxCompareNoCase, so a set using it treats names that differ
// only in letter case as one key.
struct CLessNoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return AfxCompareNoCase(a, b) < 0;
    }
};

// Removes the .zgz of an entry that left the release, and the folders that
// this leaves empty. Keeps a file that is also the .zgz of a current entry:
// an old name spelled differently (letter case on a case-blind file system,
// a doubled backslash) may lead to the same file.
void RemoveStaleZgz(const fs::path& serverDir, const std::string& name,
                    const std::set<std::string, CLessNoCase>& currentZgzPaths) {
    const fs::path path = ServerPath(serverDir, name + ".zgz");
    std::error_code ec;
    // symlink_status keeps a symbolic link from being followed: only a regular file itself is
    // removed, and a missing file or a name ServerPath rejected is skipped.
    if (path.empty() || !fs::is_regular_file(fs::symlink_status(path, ec))) return;
    const auto it = currentZgzPaths.find(path.string());
    // The case-blind lookup finds a current .zgz spelled like this one; equivalent then asks the
    // file system whether both really are one file, so on a case-sensitive system a differently
    // cased stale file is still removed.
    if (it != currentZgzPaths.end() && fs::equivalent(path, fs::path(*it), ec)) return;
    if (!fs::remove(path, ec)) return;
    // Walks upward from the removed file, deleting each folder that is now empty, and stops at
    // serverDir, at the first non-empty folder or at any error. Example: removing
    // data/maps/Maps.dat.zgz removes data/maps and then data when both end up empty.
    for (fs::path folder = path.parent_path(); folder != serverDir && IsWithin(folder, serverDir);
         folder = folder.parent_path()) {
        if (!fs::is_empty(folder, ec) || ec || !fs::remove(folder, ec)) break;
    }
}

std::int32_t NextRevision(std::int32_t nAux) {
    // Adds one in unsigned arithmetic so that 2147483647 wraps to -2147483648 instead of
    // overflowing a signed int.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(nAux) + 1u);
}

}  // namespace

bool PackRelease(const CPackSettings& settings, CPackSummary& summary, std::string& strError) {
    // Reset first, so counts left in the caller's object never mix with this run's.
    summary = CPackSummary();
    const fs::path releaseDir = Normalised(settings.m_releaseDir);
    const fs::path serverDir = Normalised(settings.m_serverDir);
    std::error_code ec;

    // Everything that can be refused is refused before anything is written.
    std::vector<CReleaseFile> files;
    if (!ScanRelease(releaseDir, files, strError)) return false;
    if (!CheckInfoName(settings.m_strInfoName, files, strError)) return false;
    // A missing server folder is accepted; creating the .zgz folders or the staging folder creates
    // it later.
    if (fs::exists(serverDir, ec) && !fs::is_directory(serverDir, ec)) {
        strError = "the server folder " + serverDir.string() + " is not a folder";
        return false;
    }
    std::error_code ecRelease;
    std::error_code ecServer;
    // weakly_canonical resolves links and the existing part of each path, so the nesting check
    // also catches a folder reached through a link or one not created yet; an error in either
    // resolution refuses the pack.
    const fs::path releaseReal = Normalised(fs::weakly_canonical(releaseDir, ecRelease));
    const fs::path serverReal = Normalised(fs::weakly_canonical(serverDir, ecServer));
    if (ecRelease || ecServer || IsWithin(serverReal, releaseReal) ||
        IsWithin(releaseReal, serverReal)) {
        strError = "the release folder and the server folder must not lie inside one another";
        return false;
    }

    const fs::path infoPath = serverDir / settings.m_strInfoName;
    bool bHasOldInfo = false;
    std::string strOldInfo;
    PatchList oldList;
    // symlink_status makes a dangling link count as present; it then fails the regular-file check
    // and refuses the pack instead of being overwritten.
    if (fs::exists(fs::symlink_status(infoPath, ec))) {
        if (!fs::is_regular_file(infoPath, ec) || !ReadWhole(infoPath, strOldInfo)) {
            strError = "cannot read the patch info file " + infoPath.string();
            return false;
        }
        bHasOldInfo = true;
        ParsePatchInfoBytes(std::vector<unsigned char>(strOldInfo.begin(), strOldInfo.end()),
                            oldList);
    }
    std::map<std::string, PatchEntry> oldEntries;
    // emplace keeps the first entry for a name listed twice, so a later duplicate never supplies
    // the old CRC or revision.
    for (std::size_t i = 0; i < oldList.size(); ++i)
        oldEntries.emplace(oldList.names[i], oldList.At(i));

    std::vector<CPackTask> tasks(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        CPackTask& task = tasks[i];
        task.m_pFile = &files[i];
        task.m_zgzPath = ServerPath(serverDir, files[i].m_strName + ".zgz");
        const auto it = oldEntries.find(files[i].m_strName);
        if (it != oldEntries.end()) {
            task.m_bHasOld = true;
            task.m_old = it->second;
        }
        summary.m_nReleaseBytes += files[i].m_nSize;
    }

    // A staging folder left by an interrupted run holds nothing of value.
    const fs::path stagingDir = serverDir / kPackStagingFolder;
    // Cleared before the workers start, so leftover files cannot mix with this run's numbered
    // staged names.
    fs::remove_all(stagingDir, ec);

    CPackWorkers workers(tasks, stagingDir);
    // hardware_concurrency may report 0; the max with 2 keeps at least two threads when no count
    // is set.
    const unsigned nThreads = settings.m_nThreads
                                  ? settings.m_nThreads
                                  : std::max(2u, std::thread::hardware_concurrency());
    bool bStagingCreated = false;
    // Records the message, removes the staging folder if this run created it and returns false, so
    // each failure path is one return statement; bStagingCreated is captured by reference and
    // later updates count.
    auto fail = [&](const std::string& strMessage) {
        strError = strMessage;
        if (bStagingCreated) fs::remove_all(stagingDir, ec);
        return false;
    };
    const bool bCompressed = workers.Run(nThreads);
    bStagingCreated = workers.StagingCreated();
    if (!bCompressed) {
        for (const CPackTask& task : tasks) {
            // The first failed task in release order supplies the message.
            if (task.m_bFailed) return fail(task.m_strError);
        }
        return fail("packing failed");
    }

    // Every new .zgz goes into place before the patch info file names it.
    for (const CPackTask& task : tasks) {
        if (task.m_state == EFileState::unchanged) continue;
        // Every folder is made before any rename, so a folder that cannot be made stops the pack
        // before any existing .zgz is replaced.
        fs::create_directories(task.m_zgzPath.parent_path(), ec);
        if (ec)
            return fail("cannot create " + task.m_zgzPath.parent_path().string() + ": " +
                        ec.message());
    }
    for (const CPackTask& task : tasks) {
        if (task.m_state == EFileState::unchanged) continue;
        // Staging lies inside the server folder, so this is a rename on one file system; it
        // replaces the existing .zgz of a changed file.
        fs::rename(task.m_stagedPath, task.m_zgzPath, ec);
        if (ec) {
            return fail("cannot move the new " + task.m_zgzPath.string() + " into place (" +
                        ec.message() + "); the server folder is partly updated, pack again");
        }
        summary.m_nWrittenBytes += task.m_result.m_nCompressed;
    }

    PatchList newList;
    std::set<std::string> newNames;
    for (const CPackTask& task : tasks) {
        // Starts from the old crc and aux, which an unchanged file keeps as they are; the list
        // follows the order of the scanned files.
        PatchEntry entry{task.m_pFile->m_strName, task.m_old.crc, task.m_old.aux};
        switch (task.m_state) {
            case EFileState::unchanged:
                ++summary.m_nUnchanged;
                break;
            case EFileState::changed:
                ++summary.m_nChanged;
                // The unsigned CRC is stored with the same bit pattern as a signed value.
                entry.crc = static_cast<std::int32_t>(task.m_result.m_nCrc);
                entry.aux = NextRevision(task.m_old.aux);
                break;
            case EFileState::added:
                ++summary.m_nAdded;
                entry.crc = static_cast<std::int32_t>(task.m_result.m_nCrc);
                // A name absent from the old list starts again at revision 1, even if it was
                // listed in some earlier pack.
                entry.aux = 1;
                break;
        }
        newList.Append(entry);
        newNames.insert(entry.name);
    }

    const std::string strNewInfo = FormatPatchInfo(newList);
    // Comparing the formatted text with the old bytes leaves the info file untouched, modification
    // time included, when the list came out the same.
    if (!bHasOldInfo || strNewInfo != strOldInfo) {
        if (!bStagingCreated) {
            fs::create_directories(stagingDir, ec);
            if (ec) return fail("cannot create " + stagingDir.string() + ": " + ec.message());
            bStagingCreated = true;
        }
        // Staged .zgz files are named by number plus ".zgz" and CheckInfoName refused any .zgz
        // ending, so this staged name cannot collide with them.
        const fs::path stagedInfo = stagingDir / settings.m_strInfoName;
        if (!WriteWhole(stagedInfo, strNewInfo)) return fail("cannot write " + stagedInfo.string());
        // Renamed over the old file, so a client reads either the old list or the complete new
        // one.
        fs::rename(stagedInfo, infoPath, ec);
        if (ec) return fail("cannot replace " + infoPath.string() + ": " + ec.message());
        summary.m_bInfoWritten = true;
    }

    // Only now, with no entry naming them any more, the old .zgz files go.
    std::set<std::string, CLessNoCase> currentZgzPaths;
    for (const CPackTask& task : tasks) currentZgzPaths.insert(task.m_zgzPath.string());
    std::set<std::string> removed;
    for (const std::string& name : oldList.names) {
        // A name still in the new list is kept, and a name listed twice is handled once; removed
        // counts each distinct name that left, whether or not a file was actually deleted.
        if (newNames.count(name) || !removed.insert(name).second) continue;
        RemoveStaleZgz(serverDir, name, currentZgzPaths);
    }
    summary.m_nRemoved = removed.size();
    // Reached only on success; the staging folder is gone again and the server holds only .zgz
    // files, their folders and the info file.
    if (bStagingCreated) fs::remove_all(stagingDir, ec);
    return true;
}
