// Owners of zlib streams: the stream is ended in the destructor when it was
// initialised and not ended explicitly. The allocation functions and opaque
// pointer are null (zlib's defaults). Owners are neither copyable nor movable
// (zlib keeps a pointer back to the z_stream). One thread at a time.
#pragma once

#include <zlib.h>

// An inflate stream for the zlib wrapper (RFC 1950), set up by inflateInit.
class CInflateStream {
public:
    CInflateStream() = default;
    ~CInflateStream() {
        if (m_bInitialised) inflateEnd(&m_stream);
    }
    CInflateStream(const CInflateStream&) = delete;
    CInflateStream& operator=(const CInflateStream&) = delete;

    // inflateInit on a stream with empty input; false unless Z_OK.
    bool Init() {
        m_stream.next_in = Z_NULL;
        m_stream.avail_in = 0;
        m_stream.zalloc = Z_NULL;
        m_stream.zfree = Z_NULL;
        m_stream.opaque = Z_NULL;
        m_bInitialised = inflateInit(&m_stream) == Z_OK;
        return m_bInitialised;
    }
    int Inflate(int nFlush) { return inflate(&m_stream, nFlush); }
    // inflateEnd; false unless Z_OK. The stream is released either way.
    bool End() {
        if (!m_bInitialised) return false;
        m_bInitialised = false;
        return inflateEnd(&m_stream) == Z_OK;
    }
    z_stream& Stream() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_bInitialised = false;
};

// A deflate stream for the zlib wrapper, set up by deflateInit at a level.
class CDeflateStream {
public:
    CDeflateStream() = default;
    ~CDeflateStream() {
        if (m_bInitialised) deflateEnd(&m_stream);
    }
    CDeflateStream(const CDeflateStream&) = delete;
    CDeflateStream& operator=(const CDeflateStream&) = delete;

    bool Init(int nLevel) {
        m_stream.zalloc = Z_NULL;
        m_stream.zfree = Z_NULL;
        m_stream.opaque = Z_NULL;
        m_bInitialised = deflateInit(&m_stream, nLevel) == Z_OK;
        return m_bInitialised;
    }
    int Deflate(int nFlush) { return deflate(&m_stream, nFlush); }
    z_stream& Stream() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_bInitialised = false;
};
