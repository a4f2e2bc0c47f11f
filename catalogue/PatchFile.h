// Receiving patch files: a .zgz file is one zlib stream (RFC 1950) whose CRC,
// in the variant of ComputeCrc32, is listed in the patch info file.
//
// All file access goes through AfxGetFileSystem(); paths are in the system's
// backslash form. The functions run on the caller's thread, hold no state
// between calls, throw nothing (but std::bad_alloc) and report failure as false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// CRC-32 with polynomial 0x04C11DB7, most significant bit first, initial value
// 0 and no final XOR (cksum without its final inversion and length).
// "123456789" gives 0x89A1897F, "abc" 0x2C17398C, no bytes 0.
std::uint32_t ComputeCrc32(const unsigned char* pBytes, std::size_t nLength);

// Continues a CRC over more bytes: ComputeCrc32 of A followed by B equals
// UpdateCrc32(ComputeCrc32(A), B). The register is the whole state, since
// there is no final XOR.
std::uint32_t UpdateCrc32(std::uint32_t nCrc, const unsigned char* pBytes, std::size_t nLength);

// Inflates the zlib stream in the file strInput into strTarget (created or
// truncated), streaming through two 10000-byte buffers. True when the stream
// ended with a valid Adler-32 and every byte was written; bytes after the end
// of the stream are not read. On failure the target holds what was inflated
// so far. A gzip file, a raw deflate stream, a stream that needs a preset
// dictionary, a truncated or empty input all fail.
bool InflateZgzFile(const std::string& strInput, const std::string& strTarget);

// Writes bytes to strPath + ".zgz", inflates that into strPath and deletes
// the .zgz file whatever the outcome. True when the inflation succeeded.
bool StoreAndInflate(const std::string& strPath, const std::vector<unsigned char>& bytes);

// Stages one received patch file: for each backslash in name, from left to
// right, creates the staging sub-directory and then the host sub-directory
// for the prefix in front of it (results ignored); inflates bytes into
// MakeStagingDirectory(strHostDir, strWorkSubdir) + "\\" + name; then proves
// bytes against crc. True when the staged file was written and the CRC
// matches. On a CRC mismatch the staged file stays where it is.
bool SavePatchFile(const std::string& strHostDir, const std::string& strWorkSubdir,
                   const std::string& name, const std::vector<unsigned char>& bytes,
                   std::int32_t crc);
