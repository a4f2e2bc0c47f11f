// Writing and checking .zgz files (one zlib stream each) on the publisher's
// side. Files are streamed in fixed chunks, so their size is not limited by
// memory. Tool code: throws nothing but std::bad_alloc; each call uses only
// its own buffers, so calls may run on several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The compression level of every .zgz the publisher writes.
constexpr int kZgzLevel = 6;

// What was written.
struct CZgzResult {
    std::uint32_t m_nCrc = 0;         // ComputeCrc32 of the .zgz bytes
    std::uint64_t m_nCompressed = 0;  // size of the .zgz
};

// Compresses source into target (created or truncated) at kZgzLevel. False
// with a one-line message when a file cannot be read or written; target may
// then hold a part of the stream.
bool CompressToZgz(const std::filesystem::path& source, const std::filesystem::path& target,
                   CZgzResult& result, std::string& strError);

// True when the bytes of zgz have the CRC nExpectedCrc and hold one complete
// zlib stream that inflates to exactly the bytes of source. Bytes after the
// stream are allowed (they count in the CRC). False when either file cannot
// be read.
bool ZgzHoldsFile(const std::filesystem::path& zgz, std::uint32_t nExpectedCrc,
                  const std::filesystem::path& source);
