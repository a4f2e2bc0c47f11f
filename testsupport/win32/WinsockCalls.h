// The socket calls of the loopback test servers on Windows (see
// testsupport/SocketCalls.h), over Winsock 2. A failed call maps its Winsock
// error to errno. The wake pair is a connected pair of loopback sockets,
// since Winsock cannot poll a pipe.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <cerrno>
#include <cstddef>

// WSAStartup runs once, on the first call, through the static local's initialization; the result
// is kept, so a failure is not retried.
inline bool SockStartup() {
    static const bool s_bStarted = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return s_bStarted;
}

// errno from the calling thread's last Winsock error.
inline void SockSetErrno() {
    // Only these three errors keep their meaning; every other Winsock error becomes EIO.
    switch (::WSAGetLastError()) {
        case WSAEWOULDBLOCK:
            errno = EWOULDBLOCK;
            break;
        case WSAEINTR:
            errno = EINTR;
            break;
        case WSAECONNRESET:
            errno = ECONNRESET;
            break;
        default:
            errno = EIO;
            break;
    }
}

inline int SockClose(int nFd) { return ::closesocket(static_cast<SOCKET>(nFd)); }

// FIONBIO with 1 switches the socket to non-blocking mode.
inline bool SockSetNonBlocking(SOCKET s) {
    u_long nOn = 1;
    return ::ioctlsocket(s, FIONBIO, &nOn) == 0;
}

// Winsock handles are not inherited by started programs unless asked for.
inline int SockOpen(bool bNonBlocking) {
    // Winsock must be started before the first socket call.
    if (!SockStartup()) return -1;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return -1;
    // A socket that cannot be made non-blocking is closed, so nothing is left open on failure.
    if (bNonBlocking && !SockSetNonBlocking(s)) {
        ::closesocket(s);
        return -1;
    }
    return static_cast<int>(s);
}

inline int SockAccept(int nListen) {
    const SOCKET s = ::accept(static_cast<SOCKET>(nListen), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        SockSetErrno();
        return -1;
    }
    // Accepted sockets are made non-blocking whatever the listener's mode, as accept4 does on
    // POSIX.
    if (!SockSetNonBlocking(s)) {
        ::closesocket(s);
        return -1;
    }
    return static_cast<int>(s);
}

inline long SockRecv(int nFd, char* p, std::size_t n) {
    const int rc = ::recv(static_cast<SOCKET>(nFd), p, static_cast<int>(n), 0);
    if (rc == SOCKET_ERROR) SockSetErrno();
    return rc;
}

inline long SockSend(int nFd, const char* p, std::size_t n) {
    const int rc = ::send(static_cast<SOCKET>(nFd), p, static_cast<int>(n), 0);
    if (rc == SOCKET_ERROR) SockSetErrno();
    return rc;
}

inline int SockPoll(pollfd* pFds, unsigned nCount, int nTimeoutMs) {
    const int rc = ::WSAPoll(pFds, nCount, nTimeoutMs);
    if (rc == SOCKET_ERROR) SockSetErrno();
    return rc;
}

inline pollfd SockPollFd(int nFd, short nEvents) {
    pollfd fd;
    fd.fd = static_cast<SOCKET>(nFd);
    fd.events = nEvents;
    fd.revents = 0;
    return fd;
}

inline int SockSetOption(int nFd, int nLevel, int nName, int nValue) {
    return ::setsockopt(static_cast<SOCKET>(nFd), nLevel, nName,
                        reinterpret_cast<const char*>(&nValue), sizeof nValue);
}

inline void SockShutdownSend(int nFd) { ::shutdown(static_cast<SOCKET>(nFd), SD_SEND); }

// Listens on a free loopback port, connects a blocking socket to it and accepts the other end,
// which SockAccept makes non-blocking. A backlog of 1 holds the single connection until it is
// accepted, so the blocking connect completes.
inline bool SockWakePair(int aFds[2]) {
    const int nListen = SockOpen(false);
    if (nListen < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int nLen = sizeof addr;
    const SOCKET sListen = static_cast<SOCKET>(nListen);
    int nWrite = -1;
    int nRead = -1;
    if (::bind(sListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(sListen, 1) == 0 &&
        ::getsockname(sListen, reinterpret_cast<sockaddr*>(&addr), &nLen) == 0) {
        nWrite = SockOpen(false);
        if (nWrite >= 0 && ::connect(static_cast<SOCKET>(nWrite),
                                     reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            nRead = SockAccept(nListen);
        }
    }
    // The listener is closed on every path; only the connected pair remains.
    SockClose(nListen);
    // When any step failed, the write socket, if open, is closed too, and aFds is left unset.
    if (nRead < 0) {
        if (nWrite >= 0) SockClose(nWrite);
        return false;
    }
    // Made non-blocking only now, after the blocking connect, so SockWake never blocks on a full
    // buffer.
    SockSetNonBlocking(static_cast<SOCKET>(nWrite));
    // Read end first and write end second, the order pipe2 gives on POSIX.
    aFds[0] = nRead;
    aFds[1] = nWrite;
    return true;
}

// The send result is ignored; a byte already waiting is enough to wake a poller.
inline void SockWake(int nWriteFd) {
    const char ch = 1;
    ::send(static_cast<SOCKET>(nWriteFd), &ch, 1, 0);
}
