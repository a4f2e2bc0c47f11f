/*
 * Reads a whole file through the installed file system, sizing the buffer by seeking to the end
 * first.
 */
#include "framework/FileSystem.h"

bool AfxReadWholeFile(const std::string& strPath, std::vector<unsigned char>& bytes) {
    std::unique_ptr<CFile> pFile = AfxGetFileSystem().OpenFile(strPath, "rb");
    if (!pFile) return false;
    if (!pFile->Seek(0, CFile::end)) return false;
    const std::int64_t nSize = pFile->Tell();
    if (nSize < 0 || !pFile->Seek(0, CFile::begin)) return false;
    bytes.resize(static_cast<std::size_t>(nSize));
    // An empty file skips Read; a short read trims the buffer to what was read and still returns
    // true.
    const std::size_t nRead = nSize > 0 ? pFile->Read(bytes.data(), bytes.size()) : 0;
    bytes.resize(nRead);
    return true;
}
