/*
 * Drives PackRelease and RunPackCommand on a temporary release and server folder and checks the
 * result from the client side: every listed .zgz must carry its listed CRC and, through
 * SavePatchFile, inflate back to the release bytes. PackTest::MakeRelease builds five release
 * files of mixed kinds; Snapshot records contents and modification times, and Age moves those
 * times back so that any rewrite or new file shows as a difference. Tests compare snapshots to
 * prove that unchanged packs and refusals write nothing, and read the patch info file to follow
 * each entry's CRC and revision.
 */
#include "tools/Packer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#include "catalogue/PatchFile.h"
#include "catalogue/PatchInfo.h"
#include "framework/FileSystem.h"
#include "framework/Text.h"
#include "install/Layout.h"
#include "testsupport/TempDir.h"
#include "tools/PackCommand.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Repeats short lines whose numbers cycle through 977 values, so the text compresses well, then
// cuts it to exactly nSize bytes.
std::string Compressible(std::size_t nSize) {
    std::string str;
    for (std::size_t i = 0; str.size() < nSize; ++i)
        str += "line " + std::to_string(i % 977) + " of text\n";
    str.resize(nSize);
    return str;
}

std::string Random(std::size_t nSize, unsigned nSeed) {
    // Seeded, so every run gets the same bytes; only the low 8 bits of each draw are kept, giving
    // data that barely compresses.
    std::mt19937 random(nSeed);
    std::string str(nSize, '\0');
    for (char& ch : str) ch = static_cast<char>(random());
    return str;
}

void WriteFile(const fs::path& path, const std::string& strBytes) {
    // Creates the parent folders first, so nested release names can be written in one call.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << strBytes;
    // ASSERT in a void helper only leaves this function; the calling test keeps running.
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadFile(const fs::path& path) {
    // A missing file yields an empty string rather than a failure.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry below a folder: its bytes ("<dir>" for a folder) and its mtime.
struct CTreeEntry {
    std::string strContent;
    fs::file_time_type time;
    bool operator==(const CTreeEntry& o) const {
        return strContent == o.strContent && time == o.time;
    }
};
using Tree = std::map<std::string, CTreeEntry>;

// Keys are paths relative to root; folders store "<dir>" so that adding or removing a folder also
// changes the tree. An iteration error just ends the walk.
Tree Snapshot(const fs::path& root) {
    Tree tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const bool bDir = it->is_directory();
        tree[it->path().lexically_relative(root).string()] = {bDir ? "<dir>" : ReadFile(it->path()),
                                                              fs::last_write_time(it->path())};
    }
    return tree;
}

std::string Describe(const Tree& tree) {
    std::string str;
    // Lists each entry followed by a space, folders with a trailing slash, giving a readable
    // message when snapshots differ.
    for (const auto& [name, entry] : tree) str += name + (entry.strContent == "<dir>" ? "/ " : " ");
    return str;
}

// Moves every mtime below and of root an hour back, so that a rewrite shows.
void Age(const fs::path& root) {
    // An hour back is far enough that any write during the test gives a different time than the
    // aged one.
    const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (auto& entry : fs::recursive_directory_iterator(root))
        fs::last_write_time(entry.path(), old);
    // The recursive iterator does not visit root itself, so its time is set separately.
    fs::last_write_time(root, old);
}

PatchList ReadInfo(const fs::path& path) {
    // Parses the bytes the same way PackRelease reads the old info file.
    const std::string strBytes = ReadFile(path);
    PatchList list;
    ParsePatchInfoBytes(Bytes(strBytes.begin(), strBytes.end()), list);
    return list;
}

std::int32_t CrcOfFile(const fs::path& path) {
    const std::string strBytes = ReadFile(path);
    // The CRC-32 of the .zgz bytes as stored, cast to the signed form the patch list uses.
    return static_cast<std::int32_t>(
        ComputeCrc32(reinterpret_cast<const unsigned char*>(strBytes.data()), strBytes.size()));
}

// Maps a backslash name to a host path: "bin\Tools.dll" becomes server/bin/Tools.dll.zgz.
fs::path ZgzPath(const fs::path& server, std::string name) {
    for (char& ch : name) {
        if (ch == '\\') ch = '/';
    }
    return server / (name + ".zgz");
}

class PackTest : public ::testing::Test {
public:
    void SetUp() override { MakeRelease(); }

    // A fresh release folder and no server folder.
    void MakeRelease() {
        // Both folders are removed, so RefusalsWriteNothing can call this again for each case.
        m_release = fs::path(m_dir.Native()) / "release";
        m_server = fs::path(m_dir.Native()) / "server";
        fs::remove_all(m_release);
        fs::remove_all(m_server);
        // Covers a large random file, 1 MiB of compressible text in a subfolder, a file two
        // folders deep, an empty file and a name with a space.
        m_files = {
            {"Viewer.exe", Random(300 * 1024, 1)},
            {"bin/Tools.dll", Compressible(1 << 20)},
            {"data/maps/Maps.dat", Random(5000, 2) + Compressible(20000)},
            {"empty.txt", ""},
            {"with space.txt", "x"},
        };
        for (const auto& [name, content] : m_files) WriteFile(m_release / name, content);
    }

    int Pack(std::string& strOut, std::string& strErr, std::vector<std::string> extra = {}) {
        // Release and server come first and extra options after them, the order RunPackCommand
        // also accepts.
        std::vector<std::string> args{m_release.string(), m_server.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out;
        std::ostringstream err;
        const int nExit = RunPackCommand(args, out, err);
        strOut = out.str();
        strErr = err.str();
        return nExit;
    }

    CPackSummary PackOk() {
        CPackSettings settings;
        settings.m_releaseDir = m_release;
        settings.m_serverDir = m_server;
        CPackSummary summary;
        std::string strError;
        EXPECT_TRUE(PackRelease(settings, summary, strError)) << strError;
        // A successful pack must leave no staging folder behind.
        EXPECT_FALSE(fs::exists(m_server / kPackStagingFolder));
        return summary;
    }

    // Every entry of the patch info file names a release file whose .zgz the
    // engine receives, proves and inflates back to the release's bytes.
    void ExpectServerMatchesRelease() {
        const PatchList list = ReadInfo(m_server / "patch.txt");
        std::vector<std::string> expectedNames;
        for (const auto& [name, content] : m_files) {
            std::string strName = name;
            AfxReplaceChar(strName, '/', '\\');
            expectedNames.push_back(strName);
        }
        EXPECT_EQ(list.names, expectedNames);  // byte order of the names
        CTempDir host;
        ASSERT_TRUE(AfxGetFileSystem().CreateDirectory(host.Path("work")));
        // SavePatchFile writes into the staging directory of "work", so both folders must exist
        // below the host root first.
        ASSERT_TRUE(AfxGetFileSystem().CreateDirectory(MakeStagingDirectory(host.Root(), "work")));
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string strZgz = ReadFile(ZgzPath(m_server, list.names[i]));
            EXPECT_EQ(list.crcs[i], CrcOfFile(ZgzPath(m_server, list.names[i]))) << list.names[i];
            // Hands the .zgz bytes and the listed CRC to the client's own save path; failing here
            // means a client would reject the file.
            ASSERT_TRUE(SavePatchFile(host.Root(), "work", list.names[i],
                                      Bytes(strZgz.begin(), strZgz.end()), list.crcs[i]))
                << list.names[i];
            const std::string strStaged =
                MakeStagingDirectory(host.Root(), "work") + "\\" + list.names[i];
            std::string strRelease = list.names[i];
            AfxReplaceChar(strRelease, '\\', '/');
            EXPECT_TRUE(ReadFileText(strStaged) == m_files[strRelease]) << list.names[i];
        }
        // The server copy is exactly what the engine writes as its work copy.
        ASSERT_TRUE(WritePatchInfoFile(host.Path("work\\patch.txt"), list));
        // Byte equality shows that FormatPatchInfo and the client's writer produce the same file
        // for the same list.
        EXPECT_EQ(ReadFile(m_server / "patch.txt"), ReadFileText(host.Path("work\\patch.txt")));
    }

    PatchEntry Entry(const std::string& name) {
        const PatchList list = ReadInfo(m_server / "patch.txt");
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Names are compared in backslash form exactly as listed.
            if (list.names[i] == name) return list.At(i);
        }
        ADD_FAILURE() << name << " is not in the patch info file";
        return PatchEntry{};
    }

    CTempDir m_dir;
    fs::path m_release;
    fs::path m_server;
    std::map<std::string, std::string> m_files;  // release-relative name with '/', content
};

TEST_F(PackTest, PacksASubfolderReleaseThatTheEngineReadsBack) {
    std::string strOut, strErr;
    // Goes through the command line, so the summary text is checked as well as the exit code.
    ASSERT_EQ(Pack(strOut, strErr), 0) << strErr;
    EXPECT_NE(strOut.find("5 added, 0 changed, 0 unchanged, 0 removed"), std::string::npos)
        << strOut;
    ExpectServerMatchesRelease();
    const PatchList list = ReadInfo(m_server / "patch.txt");
    for (std::int32_t nAux : list.aux) EXPECT_EQ(nAux, 1);
    // The listing proves there is no staging folder or stray file beside the .zgz files, their
    // folders and patch.txt.
    EXPECT_EQ(Describe(Snapshot(m_server)),
              "Viewer.exe.zgz bin/ bin/Tools.dll.zgz data/ data/maps/ data/maps/Maps.dat.zgz "
              "empty.txt.zgz patch.txt with space.txt.zgz ");
}

TEST_F(PackTest, SecondPackOfAnUnchangedReleaseChangesNothing) {
    PackOk();
    Age(m_server);
    const Tree before = Snapshot(m_server);
    const fs::file_time_type rootTime = fs::last_write_time(m_server);

    const CPackSummary summary = PackOk();
    EXPECT_EQ(summary.m_nUnchanged, 5u);
    EXPECT_EQ(summary.m_nAdded + summary.m_nChanged + summary.m_nRemoved, 0u);
    EXPECT_FALSE(summary.m_bInfoWritten);
    EXPECT_TRUE(Snapshot(m_server) == before);
    // The root's unchanged time shows that no entry was created or removed directly inside it,
    // staging folder included.
    EXPECT_EQ(fs::last_write_time(m_server), rootTime);
}

TEST_F(PackTest, ChangedRemovedAndAddedFiles) {
    PackOk();
    const PatchEntry viewer = Entry("Viewer.exe");
    const PatchEntry tools = Entry("bin\\Tools.dll");
    // Aged before the second pack, so the Viewer.exe.zgz time check proves that file was not
    // rewritten.
    Age(m_server);
    const fs::file_time_type viewerTime = fs::last_write_time(ZgzPath(m_server, "Viewer.exe"));

    m_files["bin/Tools.dll"] = Compressible(1 << 20) + "one more line\n";
    WriteFile(m_release / "bin/Tools.dll", m_files["bin/Tools.dll"]);
    // Removing the only file below data empties both data and data/maps on the server.
    fs::remove_all(m_release / "data");
    m_files.erase("data/maps/Maps.dat");
    m_files["new/New.dll"] = Random(1000, 3);
    WriteFile(m_release / "new/New.dll", m_files["new/New.dll"]);

    CPackSummary summary = PackOk();
    EXPECT_EQ(summary.m_nAdded, 1u);
    EXPECT_EQ(summary.m_nChanged, 1u);
    EXPECT_EQ(summary.m_nRemoved, 1u);
    EXPECT_EQ(summary.m_nUnchanged, 3u);
    ExpectServerMatchesRelease();

    const PatchEntry viewerAfter = Entry("Viewer.exe");
    EXPECT_EQ(viewerAfter.crc, viewer.crc);
    EXPECT_EQ(viewerAfter.aux, viewer.aux);
    EXPECT_EQ(fs::last_write_time(ZgzPath(m_server, "Viewer.exe")), viewerTime);
    const PatchEntry toolsAfter = Entry("bin\\Tools.dll");
    EXPECT_NE(toolsAfter.crc, tools.crc);
    // Revision 1 from the first pack plus one for the change.
    EXPECT_EQ(toolsAfter.aux, 2);
    EXPECT_EQ(Entry("new\\New.dll").aux, 1);
    EXPECT_FALSE(fs::exists(m_server / "data"));  // its only .zgz went, and the empty folders too

    // Each further change counts the second value on.
    WriteFile(m_release / "bin/Tools.dll", "short now");
    m_files["bin/Tools.dll"] = "short now";
    summary = PackOk();
    EXPECT_EQ(summary.m_nChanged, 1u);
    EXPECT_EQ(Entry("bin\\Tools.dll").aux, 3);
    ExpectServerMatchesRelease();
}

TEST_F(PackTest, ContentDecidesAndTheListedCrcMustHold) {
    PackOk();
    const PatchEntry viewer = Entry("Viewer.exe");
    const fs::path zgz = ZgzPath(m_server, "Viewer.exe");

    // The same content compressed differently (another zlib or level), with
    // the patch info file naming that .zgz's CRC: nothing to do.
    std::string strContent = m_files["Viewer.exe"];
    // Level 1 gives a .zgz that differs from the packer's own output but holds the same content.
    uLongf nLength = compressBound(strContent.size());
    std::string strOther(nLength, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(strOther.data()), &nLength,
                        reinterpret_cast<const Bytef*>(strContent.data()), strContent.size(), 1),
              Z_OK);
    strOther.resize(nLength);
    WriteFile(zgz, strOther);
    std::string strInfo = ReadFile(m_server / "patch.txt");
    const std::string strOld = "Viewer.exe\t" + std::to_string(viewer.crc) + "\t";
    const std::string strNew = "Viewer.exe\t" + std::to_string(CrcOfFile(zgz)) + "\t";
    // The CRCs must differ, or the replacement below would prove nothing; the replacement relies
    // on the name, CRC and a tab following each other in the info line.
    ASSERT_NE(strOld, strNew);
    strInfo.replace(strInfo.find(strOld), strOld.size(), strNew);
    WriteFile(m_server / "patch.txt", strInfo);
    Age(m_server);
    const Tree before = Snapshot(m_server);
    // Unchanged because content and listed CRC are checked, not the compressed bytes, so nothing
    // is rewritten.
    EXPECT_EQ(PackOk().m_nUnchanged, 5u);
    EXPECT_TRUE(Snapshot(m_server) == before);

    // A .zgz that no longer has the listed CRC (an interrupted pack put it
    // there) gets a fresh entry, although its content is right.
    WriteFile(zgz, strOther + "trailing");
    const CPackSummary summary = PackOk();
    EXPECT_EQ(summary.m_nChanged, 1u);
    EXPECT_EQ(Entry("Viewer.exe").aux, viewer.aux + 1);
    ExpectServerMatchesRelease();
}

TEST_F(PackTest, RefusalsWriteNothing) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* pszWhat;
        std::function<void(PackTest&, Args&)> setup;
        const char* pszMessage;
    } cases[] = {
        {"tab", [](PackTest& t, Args&) { WriteFile(t.m_release / "a\tb.txt", "x"); },
         "tab, CR or LF"},
        {"CR", [](PackTest& t, Args&) { WriteFile(t.m_release / "sub/a\rb", "x"); },
         "tab, CR or LF"},
        {"LF", [](PackTest& t, Args&) { WriteFile(t.m_release / "a\nb", "x"); }, "tab, CR or LF"},
        {"..", [](PackTest& t, Args&) { WriteFile(t.m_release / "..\\evil.dll", "x"); },
         "\"..\" component"},
        {"backslash", [](PackTest& t, Args&) { WriteFile(t.m_release / "a\\b.dll", "x"); },
         "backslash"},
        {"long name",
         [](PackTest& t, Args&) {
             // Three components of 200, 200 and 120 characters make a name of over 500 characters,
             // which the scan refuses.
             WriteFile(t.m_release / std::string(200, 'n') / std::string(200, 'n') /
                           std::string(120, 'n'),
                       "x");
         },
         "longer than"},
        {"letter case", [](PackTest& t, Args&) { WriteFile(t.m_release / "VIEWER.EXE", "x"); },
         "differ only in letter case"},
        {"file and folder", [](PackTest& t, Args&) { WriteFile(t.m_release / "Bin", "x"); },
         "differ only in letter case"},
        {"empty release",
         [](PackTest& t, Args&) {
             fs::remove_all(t.m_release);
             fs::create_directories(t.m_release / "only/folders");
         },
         "holds no file"},
        {"missing release", [](PackTest& t, Args&) { fs::remove_all(t.m_release); },
         "does not exist"},
        {"link to a folder",
         [](PackTest& t, Args&) {
             fs::create_directory_symlink(t.m_release / "bin", t.m_release / "bin2");
         },
         "neither a regular file nor a folder"},
        {"info name with a folder",
         [](PackTest&, Args& args) {
             // These cases replace the extra arguments instead of touching the release.
             args = {"--info", "sub/patch.txt"};
         },
         "plain file name"},
        {"info name of a .zgz",
         [](PackTest&, Args& args) {
             args = {"--info", "Viewer.exe.zgz"};
         },
         "reserved"},
        {"info name of a release folder",
         [](PackTest&, Args& args) {
             args = {"--info", "BIN"};
         },
         "has the name of the patch info file"},
    };
    // The first pack is kept in "packed" and copied back for each case, so every case starts from
    // the same server state.
    PackOk();
    const fs::path packed = fs::path(m_dir.Native()) / "packed";
    fs::copy(m_server, packed, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        MakeRelease();
        fs::copy(packed, m_server, fs::copy_options::recursive);
        Age(m_server);
        const Tree before = Snapshot(m_server);
        std::vector<std::string> extra;
        c.setup(*this, extra);
        std::string strOut, strErr;
        // Exit code 1, not 2: the command line is well formed and PackRelease itself refuses.
        EXPECT_EQ(Pack(strOut, strErr, extra), 1);
        EXPECT_NE(strErr.find(c.pszMessage), std::string::npos) << strErr;
        EXPECT_TRUE(Snapshot(m_server) == before) << Describe(Snapshot(m_server));
    }
}

TEST_F(PackTest, FoldersThatNestAreRefusedBeforeAnythingIsWritten) {
    // The server inside the release, equal to it, and equal to a release subfolder.
    for (const fs::path& server : {m_release / "srv", m_release, m_release / "bin"}) {
        std::ostringstream out, err;
        EXPECT_EQ(RunPackCommand({m_release.string(), server.string()}, out, err), 1) << server;
        EXPECT_NE(err.str().find("inside one another"), std::string::npos) << err.str();
    }
    std::ostringstream out, err;
    // Here the release folder holds the server folder.
    EXPECT_EQ(RunPackCommand({m_dir.Native(), m_server.string()}, out, err), 1);
    EXPECT_FALSE(fs::exists(m_release / "srv"));
    EXPECT_FALSE(fs::exists(m_server));
    // The release's bin folder still holds only Tools.dll, so nothing was written into it.
    EXPECT_TRUE(Snapshot(m_release / "bin").size() == 1);
}

TEST_F(PackTest, CommandLine) {
    const char* const pszUsage = "usage: TamRenovaPack RELEASE SERVER [--info NAME]";
    struct Case {
        std::vector<std::string> args;
        int nExit;
        const char* pszErr;
    } cases[] = {
        {{}, 2, pszUsage},
        {{"r"}, 2, pszUsage},
        {{"r", "s", "t"}, 2, pszUsage},
        {{"r", "s", "--info"}, 2, pszUsage},
        {{"--bogus", "r", "s"}, 2, pszUsage},
        {{"--", "-r", "s"}, 1, "the release folder -r does not exist"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunPackCommand(c.args, out, err), c.nExit);
        EXPECT_NE(err.str().find(c.pszErr), std::string::npos) << err.str();
        // "s" is relative to the working folder and must never be created by a rejected command.
        EXPECT_FALSE(fs::exists("s"));
    }
    std::string strOut, strErr;
    ASSERT_EQ(Pack(strOut, strErr, {"--info", "files.lst"}), 0) << strErr;
    EXPECT_TRUE(fs::exists(m_server / "files.lst"));
    EXPECT_FALSE(fs::exists(m_server / "patch.txt"));
    // With other.txt absent there is no old list, so every file is packed again as added with
    // revision 1, and the test expects the same text as files.lst.
    ASSERT_EQ(Pack(strOut, strErr, {"--info=other.txt"}), 0) << strErr;
    EXPECT_EQ(ReadFile(m_server / "other.txt"), ReadFile(m_server / "files.lst"));
}

TEST_F(PackTest, FailureWhileWritingLeavesTheServerAsItWas) {
    PackOk();
    // A file where a new folder must go stops the pack after compressing.
    WriteFile(m_server / "blocked", "not a folder");
    WriteFile(m_release / "blocked/x.dll", "x");
    // Changing Viewer.exe makes sure a staged .zgz exists that must not reach the server.
    WriteFile(m_release / "Viewer.exe", "changed");
    Age(m_server);
    const Tree before = Snapshot(m_server);
    std::string strOut, strErr;
    EXPECT_EQ(Pack(strOut, strErr), 1);
    EXPECT_NE(strErr.find("cannot create"), std::string::npos) << strErr;
    // Equal snapshots show that the staging folder was removed and no .zgz was replaced.
    EXPECT_TRUE(Snapshot(m_server) == before) << Describe(Snapshot(m_server));
}

}  // namespace
