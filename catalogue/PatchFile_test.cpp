/*
 * Checks the CRC against fixed values and a bit-by-bit reference, the inflater against streams of
 * many sizes and against inputs that are not one complete zlib stream, and SavePatchFile's order
 * of disk calls, its CRC check and its clean-up. Compressed input is produced in the test itself
 * with zlib's deflate. CRecordingFileSystem installs itself as the global file system for its
 * lifetime, records mkdir, delete and open calls as text, and can wrap one path so that every
 * write to it stores only half. The SavePatchFile fixture creates the work and staging directories
 * inside a temporary directory first.
 */
#include "catalogue/PatchFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "framework/FileSystem.h"
#include "install/Layout.h"
#include "testsupport/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const std::string& str) { return Bytes(str.begin(), str.end()); }
std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Half random, half repetitive text, so that deflate has work of both kinds.
Bytes MakeContent(std::size_t nSize, unsigned nSeed) {
    std::mt19937 random(nSeed);
    Bytes bytes(nSize);
    for (std::size_t i = 0; i < nSize; ++i) {
        // Blocks of 4096 bytes alternate: block 0 repeats the 20-character phrase, block 1 is
        // random, and so on. Byte 5000 is therefore random and byte 9000 is text.
        bytes[i] = (i / 4096) % 2 ? static_cast<unsigned char>(random())
                                  : static_cast<unsigned char>("the quick brown fox "[i % 20]);
    }
    return bytes;
}

// windowBits 15: the zlib wrapper; 31: gzip; -15: raw deflate.
Bytes Deflate(const Bytes& input, int nWindowBits = 15, const std::string& strDictionary = "") {
    z_stream z{};
    EXPECT_EQ(
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, nWindowBits, 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    if (!strDictionary.empty()) {
        EXPECT_EQ(deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(strDictionary.data()),
                                       static_cast<uInt>(strDictionary.size())),
                  Z_OK);
    }
    // deflateBound plus some slack lets a single Z_FINISH call finish the stream, which the EXPECT
    // on that call relies on.
    Bytes output(deflateBound(&z, input.size()) + 64);
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // total_out is the compressed length, so the vector is cut to the stream alone.
    output.resize(z.total_out);
    deflateEnd(&z);
    return output;
}

std::int32_t CrcOf(const Bytes& bytes) {
    return static_cast<std::int32_t>(ComputeCrc32(bytes.data(), bytes.size()));
}

// Bit by bit, straight from the definition, to check the table-driven code.
std::uint32_t ReferenceCrc(const Bytes& bytes) {
    std::uint32_t nCrc = 0;
    for (unsigned char b : bytes) {
        // Each byte goes into the top of the register and is shifted out bit by bit. These are the
        // same steps the table precomputes for a whole byte.
        nCrc ^= static_cast<std::uint32_t>(b) << 24;
        for (int k = 0; k < 8; ++k)
            nCrc = (nCrc & 0x80000000u) ? (nCrc << 1) ^ 0x04C11DB7u : nCrc << 1;
    }
    return nCrc;
}

TEST(ComputeCrc32, CheckValues) {
    struct Case {
        std::string strInput;
        std::uint32_t nCrc;
    } cases[] = {
        {"123456789", 0x89A1897Fu},
        {"abc", 0x2C17398Cu},
        {"", 0u},
        {std::string(1, '\x01'), 0x04C11DB7u},  // T[1]
        {std::string(1, '\xFF'), 0xB1F740B4u},  // T[255]
    };
    for (const Case& c : cases) {
        const Bytes bytes = ToBytes(c.strInput);
        EXPECT_EQ(ComputeCrc32(bytes.data(), bytes.size()), c.nCrc) << c.strInput;
    }
    // This is 0x89A1897F read as a signed 32-bit value, the form CrcOf hands to SavePatchFile.
    EXPECT_EQ(CrcOf(ToBytes("123456789")), -1985902209);
}

TEST(ComputeCrc32, MatchesTheDefinitionAndContinues) {
    const Bytes bytes = MakeContent(70001, 7);
    const std::uint32_t nWhole = ComputeCrc32(bytes.data(), bytes.size());
    EXPECT_EQ(nWhole, ReferenceCrc(bytes));
    // Splitting at 12345 and continuing with UpdateCrc32 must give the CRC of the whole buffer.
    const std::size_t nSplit = 12345;
    EXPECT_EQ(UpdateCrc32(ComputeCrc32(bytes.data(), nSplit), bytes.data() + nSplit,
                          bytes.size() - nSplit),
              nWhole);
}

TEST(StoreAndInflate, InflatesStreamsOfEverySize) {
    CTempDir dir;
    // 10000 is the buffer size of the inflater: sizes around it and several times it.
    for (std::size_t nSize : {0u, 1u, 9999u, 10000u, 10001u, 20000u, 30000u, 3u << 20}) {
        // The sizes include 0, which gives a valid stream with no data, and 3u << 20 (3 MiB),
        // which passes through the output buffer hundreds of times.
        const Bytes content = MakeContent(nSize, static_cast<unsigned>(nSize));
        const std::string strPath = dir.Path("file.bin");
        ASSERT_TRUE(StoreAndInflate(strPath, Deflate(content))) << nSize;
        EXPECT_TRUE(ReadFileText(strPath) == ToText(content)) << nSize;
        EXPECT_FALSE(PathExists(strPath + ".zgz")) << nSize;
    }
}

TEST(StoreAndInflate, RefusesWhatIsNotOneCompleteZlibStream) {
    CTempDir dir;
    const Bytes content = MakeContent(50000, 3);
    const Bytes good = Deflate(content);
    Bytes badAdler = good;
    // Flipping the low bit of the last byte damages the trailing Adler-32. All the data still
    // inflates, and the failure appears only at the end.
    badAdler.back() ^= 0x01;
    struct Case {
        const char* pszWhat;
        Bytes bytes;
    } cases[] = {
        {"gzip", Deflate(content, 31)},
        {"raw deflate", Deflate(content, -15)},
        {"needs a dictionary", Deflate(content, 15, "the quick brown fox")},
        {"truncated by one byte", Bytes(good.begin(), good.end() - 1)},
        {"truncated to half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"header only", Bytes(good.begin(), good.begin() + 2)},
        {"Adler-32 damaged", badAdler},
        {"not compressed", ToBytes("plain text, not a stream")},
        {"empty", Bytes()},
    };
    for (const Case& c : cases) {
        const std::string strPath = dir.Path("file.bin");
        EXPECT_FALSE(StoreAndInflate(strPath, c.bytes)) << c.pszWhat;
        // Even when inflation fails, the .zgz must have been deleted.
        EXPECT_FALSE(PathExists(strPath + ".zgz")) << c.pszWhat;
    }
}

TEST(InflateZgzFile, FilesThatCannotBeOpened) {
    CTempDir dir;
    WriteFileText(dir.Path("in.zgz"), ToText(Deflate(ToBytes("x"))));
    // An input that cannot be opened fails before the target is opened, so no "out" appears.
    EXPECT_FALSE(InflateZgzFile(dir.Path("missing.zgz"), dir.Path("out")));
    EXPECT_FALSE(PathExists(dir.Path("out")));
    EXPECT_FALSE(InflateZgzFile(dir.Path("in.zgz"), dir.Path("no\\such\\dir\\out")));
    ASSERT_TRUE(InflateZgzFile(dir.Path("in.zgz"), dir.Path("out")));
    EXPECT_EQ(ReadFileText(dir.Path("out")), "x");

    // Without its directory the .zgz cannot even be created; nothing is left behind.
    EXPECT_FALSE(StoreAndInflate(dir.Path("no\\such\\file"), Deflate(ToBytes("x"))));
    EXPECT_FALSE(PathExists(dir.Path("no")));
}

// Records the calls that change the disk, in order, and can cut writes short.
class CRecordingFileSystem : public CFileSystemWrapper {
public:
    // The wrapper forwards to the file system that is current at construction. Only calls made
    // while it is installed are recorded.
    CRecordingFileSystem() : CFileSystemWrapper(AfxGetFileSystem()) { AfxSetFileSystem(this); }
    ~CRecordingFileSystem() override { AfxSetFileSystem(nullptr); }

    bool CreateDirectory(const std::string& p) override {
        m_vecCalls.push_back("mkdir " + p);
        return CFileSystemWrapper::CreateDirectory(p);
    }
    bool DeleteFile(const std::string& p) override {
        m_vecCalls.push_back("delete " + p);
        return CFileSystemWrapper::DeleteFile(p);
    }
    std::unique_ptr<CFile> OpenFile(const std::string& p, const char* m) override {
        m_vecCalls.push_back(std::string("open ") + m + " " + p);
        std::unique_ptr<CFile> pFile = CFileSystemWrapper::OpenFile(p, m);
        // Only the one configured path is wrapped; every other file behaves normally.
        if (pFile && p == m_strShortWritePath)
            return std::make_unique<CShortFile>(std::move(pFile), *this);
        return pFile;
    }

    std::vector<std::string> m_vecCalls;
    std::string m_strShortWritePath;  // writes to this file store only half
    int m_nShortWrites = 0;

private:
    class CShortFile : public CFile {
    public:
        CShortFile(std::unique_ptr<CFile> pFile, CRecordingFileSystem& owner)
            : m_pFile(std::move(pFile)), m_owner(owner) {}
        std::size_t Read(void* p, std::size_t n) override { return m_pFile->Read(p, n); }
        std::size_t Write(const void* p, std::size_t n) override {
            ++m_owner.m_nShortWrites;
            // This writes half of n, rounded down, so a caller that compares the count with n sees
            // a short write. A one-byte write stores nothing.
            return m_pFile->Write(p, n / 2);
        }
        bool Seek(std::int64_t n, SeekOrigin o) override { return m_pFile->Seek(n, o); }
        std::int64_t Tell() override { return m_pFile->Tell(); }
        bool Close() override { return m_pFile->Close(); }

    private:
        std::unique_ptr<CFile> m_pFile;
        CRecordingFileSystem& m_owner;
    };
};

class SavePatchFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxGetFileSystem().CreateDirectory(dir.Path("work")));
        ASSERT_TRUE(AfxGetFileSystem().CreateDirectory(Staging()));
    }
    std::string Staging() const { return MakeStagingDirectory(dir.Root(), "work"); }

    CTempDir dir;
    const Bytes content = MakeContent(25000, 11);
    const Bytes zgz = Deflate(content);
};

TEST_F(SavePatchFileTest, CreatesDirectoriesInOrderThenStagesTheFile) {
    CRecordingFileSystem recorder;
    ASSERT_TRUE(SavePatchFile(dir.Root(), "work", "a\\b\\c.dll", zgz, CrcOf(zgz)));
    const std::string strStaged = Staging() + "\\a\\b\\c.dll";
    // The expected order: each prefix is made first in staging and then in the host directory.
    // Then the .zgz is opened for writing, reopened for reading, the target is opened, and the
    // .zgz is deleted.
    const std::vector<std::string> expected = {
        "mkdir " + Staging() + "\\a",    "mkdir " + dir.Root() + "a",
        "mkdir " + Staging() + "\\a\\b", "mkdir " + dir.Root() + "a\\b",
        "open wb " + strStaged + ".zgz", "open rb " + strStaged + ".zgz",
        "open wb " + strStaged,          "delete " + strStaged + ".zgz",
    };
    EXPECT_EQ(recorder.m_vecCalls, expected);
    EXPECT_TRUE(ReadFileText(strStaged) == ToText(content));
    EXPECT_TRUE(PathExists(dir.Path("a\\b")));
    EXPECT_FALSE(PathExists(strStaged + ".zgz"));
}

TEST_F(SavePatchFileTest, NameWithoutBackslashCreatesNoDirectory) {
    CRecordingFileSystem recorder;
    // The loop after this call uses rfind at position 0 to check that no recorded call starts with
    // "mkdir".
    ASSERT_TRUE(SavePatchFile(dir.Root(), "work", "Viewer.exe", zgz, CrcOf(zgz)));
    for (const std::string& strCall : recorder.m_vecCalls)
        EXPECT_NE(strCall.rfind("mkdir", 0), 0u) << strCall;
    EXPECT_TRUE(ReadFileText(Staging() + "\\Viewer.exe") == ToText(content));
}

TEST_F(SavePatchFileTest, CrcMismatchFailsButKeepsTheStagedFile) {
    // Adding 1 to the right CRC makes the check fail after staging, so the inflated file is still
    // there.
    ASSERT_FALSE(SavePatchFile(dir.Root(), "work", "x.dll", zgz, CrcOf(zgz) + 1));
    EXPECT_TRUE(ReadFileText(Staging() + "\\x.dll") == ToText(content));
    EXPECT_FALSE(PathExists(Staging() + "\\x.dll.zgz"));
}

TEST_F(SavePatchFileTest, TrailingBytesInflateButChangeTheCrc) {
    Bytes padded = zgz;
    for (unsigned char b : ToBytes("trailing junk")) padded.push_back(b);
    // Inflation stops at the end of the zlib stream, so the junk after it never reaches the file.
    ASSERT_TRUE(StoreAndInflate(Staging() + "\\p.dll", padded));
    EXPECT_TRUE(ReadFileText(Staging() + "\\p.dll") == ToText(content));
    EXPECT_NE(CrcOf(padded), CrcOf(zgz));
    // The CRC covers every received byte, junk included, so only the CRC of the padded bytes
    // passes.
    EXPECT_FALSE(SavePatchFile(dir.Root(), "work", "p.dll", padded, CrcOf(zgz)));
    EXPECT_TRUE(SavePatchFile(dir.Root(), "work", "p.dll", padded, CrcOf(padded)));
    EXPECT_TRUE(ReadFileText(Staging() + "\\p.dll") == ToText(content));
    EXPECT_FALSE(PathExists(Staging() + "\\p.dll.zgz"));
}

TEST_F(SavePatchFileTest, EmptyFileAndEmptyStream) {
    const Bytes empty = Deflate(Bytes());
    // A deflated empty input is a valid stream and inflates to a zero-byte file.
    ASSERT_TRUE(SavePatchFile(dir.Root(), "work", "empty.txt", empty, CrcOf(empty)));
    EXPECT_TRUE(PathExists(Staging() + "\\empty.txt"));
    EXPECT_EQ(ReadFileText(Staging() + "\\empty.txt"), "");
    // Zero received bytes are no stream at all and fail, and the zero-byte .zgz is still removed.
    EXPECT_FALSE(SavePatchFile(dir.Root(), "work", "nothing.txt", Bytes(), 0));
    EXPECT_FALSE(PathExists(Staging() + "\\nothing.txt.zgz"));
}

TEST_F(SavePatchFileTest, ShortWriteToTheTargetFails) {
    CRecordingFileSystem recorder;
    recorder.m_strShortWritePath = Staging() + "\\x.dll";
    EXPECT_FALSE(SavePatchFile(dir.Root(), "work", "x.dll", zgz, CrcOf(zgz)));
    // The inflater stops at the first short write, so the test only requires at least one.
    EXPECT_GT(recorder.m_nShortWrites, 0);
    EXPECT_FALSE(PathExists(Staging() + "\\x.dll.zgz"));
}

TEST_F(SavePatchFileTest, ShortWriteOfTheCompressedFileFails) {
    CRecordingFileSystem recorder;
    recorder.m_strShortWritePath = Staging() + "\\x.dll.zgz";
    EXPECT_FALSE(SavePatchFile(dir.Root(), "work", "x.dll", zgz, CrcOf(zgz)));
    // The .zgz is written in a single call, so exactly one short write occurs. Nothing is inflated
    // after it and no target exists.
    EXPECT_EQ(recorder.m_nShortWrites, 1);
    EXPECT_FALSE(PathExists(Staging() + "\\x.dll.zgz"));
    EXPECT_FALSE(PathExists(Staging() + "\\x.dll"));
}

TEST_F(SavePatchFileTest, EmptyWorkFolder) {
    // With an empty work folder, the test expects the staging directory to be __Patch__ under the
    // root.
    ASSERT_TRUE(AfxGetFileSystem().CreateDirectory(MakeStagingDirectory(dir.Root(), "")));
    ASSERT_TRUE(SavePatchFile(dir.Root(), "", "d\\x.dll", zgz, CrcOf(zgz)));
    EXPECT_TRUE(ReadFileText(dir.Path("__Patch__\\d\\x.dll")) == ToText(content));
    EXPECT_TRUE(PathExists(dir.Path("d")));
}

}  // namespace
