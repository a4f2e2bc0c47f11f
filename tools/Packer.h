// Turns a release folder into the folder of an update server: one .zgz per
// release file (mirroring the sub-folders) and the patch info file.
//
// Updating in place: a file whose content did not change keeps its .zgz, CRC
// and second value byte for byte, and packing an unchanged release writes
// nothing at all. Whether a file changed is decided by inflating its existing
// .zgz and comparing with the release file (and checking that the .zgz still
// has the CRC listed for it), so a different zlib build or level never marks
// an unchanged file as changed.
//
// The second value (aux) is a revision number per name: 1 for a new file,
// the previous value + 1 (wrapping in 32 bits) for a changed one. A change is
// then seen by clients even if the new .zgz happened to have the old CRC.
//
// Order of writing, so that a client fetching during a pack never sees a
// half-written file nor an entry whose .zgz is missing: every new .zgz is
// written under a temporary name in a staging folder inside the server folder
// and renamed into place; then the patch info file is written the same way
// and renamed over the old one; only then are the .zgz files of removed
// entries deleted. A client that read the old patch info file and fetches a
// replaced .zgz fails its CRC check and installs nothing.
//
// Every refusal (a name a client would refuse or could not express, an empty
// release, unsuitable folders or info name) happens before anything is
// written. A failure while compressing removes the staging folder and leaves
// the server folder as it was.
//
// Tool code: uses std::filesystem and threads; no exception leaves
// PackRelease (but std::bad_alloc on the calling thread). Not reentrant for
// the same server folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

struct CPackSettings {
    std::filesystem::path m_releaseDir;
    std::filesystem::path m_serverDir;  // created when missing
    std::string m_strInfoName = "patch.txt";
    unsigned m_nThreads = 0;  // compressing threads; 0: one per core, at least two
};

struct CPackSummary {
    std::size_t m_nAdded = 0;
    std::size_t m_nChanged = 0;
    std::size_t m_nUnchanged = 0;
    std::size_t m_nRemoved = 0;         // entries of the old patch info file now gone
    std::uint64_t m_nReleaseBytes = 0;  // size of the release
    std::uint64_t m_nWrittenBytes = 0;  // size of the .zgz files written
    bool m_bInfoWritten = false;        // false when the patch info file stayed as it was
};

// The name of the staging folder inside the server folder.
inline const char* const kPackStagingFolder = ".TamRenovaPack-staging";

// Packs settings.m_releaseDir into settings.m_serverDir. True on success;
// otherwise strError holds one line for the user.
bool PackRelease(const CPackSettings& settings, CPackSummary& summary, std::string& strError);
