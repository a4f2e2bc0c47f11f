/*
 * Compresses a file into a .zgz by streaming it through one zlib deflate stream, keeping a running
 * CRC and byte count of the output, and checks a .zgz by inflating it chunk by chunk against the
 * original. CStdFile owns every C stream, so each early return closes it. Only the output of
 * CompressToZgz is closed by hand, so that a failed flush shows up as a write error. Both
 * functions take the CRC over the compressed bytes, so the check compares against what compression
 * reported.
 */
#include "tools/ZgzCodec.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "catalogue/PatchFile.h"
#include "catalogue/ZlibStream.h"

namespace {

// Each buffer is 262144 bytes; ZgzHoldsFile holds three of them at once.
constexpr std::size_t kChunk = 256 * 1024;

struct CStdFileCloser {
    void operator()(std::FILE* pFile) const { std::fclose(pFile); }
};
// Owner of a C stream; closed on destruction unless closed explicitly.
using CStdFile = std::unique_ptr<std::FILE, CStdFileCloser>;

CStdFile OpenStdFile(const std::filesystem::path& path, const char* pszMode) {
    return CStdFile(std::fopen(path.string().c_str(), pszMode));
}

// Closes and reports whether buffered data reached the file.
bool CloseStdFile(CStdFile& file) { return std::fclose(file.release()) == 0; }

}  // namespace

bool CompressToZgz(const std::filesystem::path& source, const std::filesystem::path& target,
                   CZgzResult& result, std::string& strError) {
    // Reset first, so the CRC and size start from zero on every call.
    result = CZgzResult();
    CStdFile in = OpenStdFile(source, "rb");
    if (!in) {
        strError = "cannot read " + source.string();
        return false;
    }
    CStdFile out = OpenStdFile(target, "wb");
    if (!out) {
        strError = "cannot write " + target.string();
        return false;
    }
    CDeflateStream stream;
    if (!stream.Init(kZgzLevel)) {
        strError = "zlib cannot start a stream";
        return false;
    }
    z_stream& z = stream.Stream();
    std::vector<unsigned char> inBuffer(kChunk);
    std::vector<unsigned char> outBuffer(kChunk);
    int nFlush = Z_NO_FLUSH;
    do {
        const std::size_t nRead = std::fread(inBuffer.data(), 1, inBuffer.size(), in.get());
        if (std::ferror(in.get())) {
            strError = "cannot read " + source.string();
            return false;
        }
        // The last chunk is deflated with Z_FINISH; an empty source reads zero bytes, reaches end
        // of file at once and still gets a complete, empty stream.
        nFlush = std::feof(in.get()) ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = inBuffer.data();
        z.avail_in = static_cast<uInt>(nRead);
        // Repeats while deflate fills the whole output buffer, since more output may then be
        // waiting for the same input.
        do {
            z.next_out = outBuffer.data();
            z.avail_out = static_cast<uInt>(outBuffer.size());
            const int nResult = stream.Deflate(nFlush);
            if (nResult == Z_STREAM_ERROR) {
                strError = "zlib failed on " + source.string();
                return false;
            }
            const std::size_t nHave = outBuffer.size() - z.avail_out;
            if (std::fwrite(outBuffer.data(), 1, nHave, out.get()) != nHave) {
                strError = "cannot write " + target.string();
                return false;
            }
            // The CRC runs over the compressed bytes just written, which is what CZgzResult holds.
            result.m_nCrc = UpdateCrc32(result.m_nCrc, outBuffer.data(), nHave);
            result.m_nCompressed += nHave;
        } while (z.avail_out == 0);
    } while (nFlush != Z_FINISH);
    if (!CloseStdFile(out)) {
        strError = "cannot write " + target.string();
        return false;
    }
    return true;
}

bool ZgzHoldsFile(const std::filesystem::path& zgz, std::uint32_t nExpectedCrc,
                  const std::filesystem::path& source) {
    CStdFile compressed = OpenStdFile(zgz, "rb");
    CStdFile original = OpenStdFile(source, "rb");
    if (!compressed || !original) return false;
    CInflateStream stream;
    if (!stream.Init()) return false;
    z_stream& z = stream.Stream();
    std::vector<unsigned char> inBuffer(kChunk);
    std::vector<unsigned char> outBuffer(kChunk);
    std::vector<unsigned char> originalBuffer(kChunk);
    // Starts at 0, like the CRC that CompressToZgz reports.
    std::uint32_t nCrc = 0;
    bool bEnded = false;
    for (;;) {
        const std::size_t nRead = std::fread(inBuffer.data(), 1, inBuffer.size(), compressed.get());
        if (std::ferror(compressed.get())) return false;
        if (nRead == 0) break;
        nCrc = UpdateCrc32(nCrc, inBuffer.data(), nRead);
        if (bEnded) continue;  // bytes after the stream only count in the CRC
        z.next_in = inBuffer.data();
        z.avail_in = static_cast<uInt>(nRead);
        // Go on while input is left or a full output buffer may hide more output;
        // Z_BUF_ERROR then only says that more input is needed.
        do {
            z.next_out = outBuffer.data();
            z.avail_out = static_cast<uInt>(outBuffer.size());
            const int nResult = stream.Inflate(Z_NO_FLUSH);
            if (nResult != Z_OK && nResult != Z_STREAM_END && nResult != Z_BUF_ERROR) return false;
            bEnded = nResult == Z_STREAM_END;
            const std::size_t nHave = outBuffer.size() - z.avail_out;
            // Each piece of inflated output must equal the next bytes of the original; an original
            // that runs out early fails the short read.
            if (std::fread(originalBuffer.data(), 1, nHave, original.get()) != nHave ||
                std::memcmp(originalBuffer.data(), outBuffer.data(), nHave) != 0) {
                return false;
            }
        } while (!bEnded && (z.avail_in > 0 || z.avail_out == 0));
    }
    // The original must end where the stream ended.
    return bEnded && std::fgetc(original.get()) == EOF && !std::ferror(original.get()) &&
           nCrc == nExpectedCrc;
}
