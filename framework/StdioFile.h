// A CFile over the C runtime's buffered stream: what the file-system
// backends hand out from OpenFile(). Owns the FILE* and closes it on
// destruction. Used by one thread at a time.
#pragma once

#include <cstdio>

#include "framework/FileSystem.h"

class CStdioFile : public CFile {
public:
    explicit CStdioFile(std::FILE* pFile) : m_pFile(pFile) {}
    ~CStdioFile() override { Close(); }
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    std::size_t Read(void* pBuffer, std::size_t nCount) override;
    std::size_t Write(const void* pBuffer, std::size_t nCount) override;
    bool Seek(std::int64_t nOffset, SeekOrigin origin) override;
    std::int64_t Tell() override;
    bool Close() override;

private:
    std::FILE* m_pFile;
};

// The platform's 64-bit stream positioning (fseeko/ftello, _fseeki64/_ftelli64),
// given by each backend. Seek returns 0 on success; Tell -1 on failure.
int AfxSeekStream(std::FILE* pFile, std::int64_t nOffset, int nWhence);
std::int64_t AfxTellStream(std::FILE* pFile);
