/*
 * Implements CStdioFile as thin calls on the C stream. Each method first checks the FILE*, so a
 * closed file gives 0, false or -1 without touching the stream.
 */
#include "framework/StdioFile.h"

std::size_t CStdioFile::Read(void* pBuffer, std::size_t nCount) {
    return m_pFile ? std::fread(pBuffer, 1, nCount, m_pFile) : 0;
}

std::size_t CStdioFile::Write(const void* pBuffer, std::size_t nCount) {
    return m_pFile ? std::fwrite(pBuffer, 1, nCount, m_pFile) : 0;
}

bool CStdioFile::Seek(std::int64_t nOffset, SeekOrigin origin) {
    if (!m_pFile) return false;
    // Maps begin, current and anything else to SEEK_SET, SEEK_CUR and SEEK_END.
    const int nWhence = origin == begin ? SEEK_SET : (origin == current ? SEEK_CUR : SEEK_END);
    return AfxSeekStream(m_pFile, nOffset, nWhence) == 0;
}

std::int64_t CStdioFile::Tell() { return m_pFile ? AfxTellStream(m_pFile) : -1; }

bool CStdioFile::Close() {
    if (!m_pFile) return true;
    // The pointer is cleared even when fclose fails, so a second Close (or the destructor's)
    // returns true without closing twice.
    const bool bOk = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    return bOk;
}
