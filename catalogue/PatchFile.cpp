/*
 * Receives one patch file by writing its compressed bytes next to the target as a .zgz file,
 * inflating that through zlib into the target, deleting the .zgz, and then checking a table-driven
 * CRC over the compressed bytes. SavePatchFile drives the chain: it creates a directory for each
 * prefix of the name, then calls StoreAndInflate, which calls InflateZgzFile, and it compares
 * ComputeCrc32 last. The CRC table is built at compile time from the polynomial. Every file access
 * goes through the process-wide file system returned by AfxGetFileSystem.
 */
#include "catalogue/PatchFile.h"

#include <array>
#include <memory>

#include "catalogue/ZlibStream.h"
#include "framework/FileSystem.h"
#include "framework/Text.h"
#include "install/Layout.h"

namespace {

constexpr std::uint32_t kCrcPolynomial = 0x04C11DB7u;
constexpr std::size_t kInflateBufferSize = 10000;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Each entry is the register after byte i has been shifted through eight steps from the
        // top. For i = 1, the bit reaches bit 31 after seven shifts, and the eighth shift drops it
        // and XORs in the polynomial, which gives 0x04C11DB7.
        std::uint32_t nValue = i << 24;
        for (int nBit = 0; nBit < 8; ++nBit) {
            nValue = (nValue & 0x80000000u) ? (nValue << 1) ^ kCrcPolynomial : nValue << 1;
        }
        table[i] = nValue;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x04C11DB7u && kCrcTable[255] == 0xB1F740B4u);

}  // namespace

std::uint32_t UpdateCrc32(std::uint32_t nCrc, const unsigned char* pBytes, std::size_t nLength) {
    for (std::size_t i = 0; i < nLength; ++i) {
        // The top byte of the register, XORed with the input byte, picks the entry that stands for
        // eight bit steps at once, so the result matches shifting bit by bit, most significant bit
        // first.
        nCrc = (nCrc << 8) ^ kCrcTable[((nCrc >> 24) ^ pBytes[i]) & 0xFFu];
    }
    return nCrc;
}

std::uint32_t ComputeCrc32(const unsigned char* pBytes, std::size_t nLength) {
    return UpdateCrc32(0, pBytes, nLength);
}

bool InflateZgzFile(const std::string& strInput, const std::string& strTarget) {
    IFileSystem& fs = AfxGetFileSystem();
    std::unique_ptr<CFile> pInput = fs.OpenFile(strInput, "rb");
    if (!pInput) return false;
    std::unique_ptr<CFile> pTarget = fs.OpenFile(strTarget, "wb");
    if (!pTarget) return false;

    std::vector<unsigned char> inBuffer(kInflateBufferSize);
    std::vector<unsigned char> outBuffer(kInflateBufferSize);
    CInflateStream stream;
    if (!stream.Init()) return false;
    z_stream& z = stream.Stream();

    for (;;) {
        z.next_out = outBuffer.data();
        z.avail_out = static_cast<uInt>(outBuffer.size());
        do {
            // Input is refilled only once zlib has used all of it. At end of file Read returns 0
            // and inflate then reports Z_BUF_ERROR, so a truncated or empty input ends in false
            // rather than in a loop.
            if (z.avail_in == 0) {
                z.next_in = inBuffer.data();
                z.avail_in = static_cast<uInt>(pInput->Read(inBuffer.data(), inBuffer.size()));
            }
            const int nResult = stream.Inflate(Z_NO_FLUSH);
            if (nResult == Z_STREAM_END) {
                // At stream end the output buffer may be only partly filled, so only the part in
                // front of avail_out is written.
                const std::size_t nHeld = outBuffer.size() - z.avail_out;
                if (nHeld > 0 && pTarget->Write(outBuffer.data(), nHeld) != nHeld) return false;
                if (!stream.End()) return false;
                // Buffered bytes that cannot be flushed are bytes missing from the target.
                return pTarget->Close();
            }
            if (nResult != Z_OK) return false;
        } while (z.avail_out > 0);
        // The inner loop ends only when avail_out reaches 0, so the whole buffer is full here.
        if (pTarget->Write(outBuffer.data(), outBuffer.size()) != outBuffer.size()) return false;
    }
}

bool StoreAndInflate(const std::string& strPath, const std::vector<unsigned char>& bytes) {
    IFileSystem& fs = AfxGetFileSystem();
    const std::string strCompressed = strPath + ".zgz";
    {
        // The enclosing block closes this handle before InflateZgzFile reopens the same file for
        // reading.
        std::unique_ptr<CFile> pFile = fs.OpenFile(strCompressed, "wb");
        if (!pFile) return false;
        // An empty vector skips Write. The zero-byte .zgz that results then fails in inflation.
        const bool bWritten =
            bytes.empty() || pFile->Write(bytes.data(), bytes.size()) == bytes.size();
        if (!pFile->Close() || !bWritten) {
            fs.DeleteFile(strCompressed);
            return false;
        }
    }
    const bool bInflated = InflateZgzFile(strCompressed, strPath);
    fs.DeleteFile(strCompressed);
    return bInflated;
}

bool SavePatchFile(const std::string& strHostDir, const std::string& strWorkSubdir,
                   const std::string& name, const std::vector<unsigned char>& bytes,
                   std::int32_t crc) {
    IFileSystem& fs = AfxGetFileSystem();
    const std::string strStagingDir = MakeStagingDirectory(strHostDir, strWorkSubdir);
    // For "a\b\c.dll" the prefixes are "a" and then "a\b", so each parent exists before its child.
    // strHostDir is joined to the prefix without an added backslash.
    for (std::size_t nSlash = AfxFindChar(name, '\\'); nSlash != std::string::npos;
         nSlash = AfxFindChar(name, '\\', nSlash + 1)) {
        const std::string strPrefix = name.substr(0, nSlash);
        fs.CreateDirectory(strStagingDir + "\\" + strPrefix);
        fs.CreateDirectory(strHostDir + strPrefix);
    }
    if (!StoreAndInflate(strStagingDir + "\\" + name, bytes)) return false;
    // The CRC covers the compressed bytes as received, not the inflated file, and it is checked
    // only after staging.
    return ComputeCrc32(bytes.data(), bytes.size()) == static_cast<std::uint32_t>(crc);
}
