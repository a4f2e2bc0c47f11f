// The socket calls of the loopback test servers on POSIX (see
// testsupport/SocketCalls.h): the plain system calls.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

inline bool SockStartup() { return true; }

inline int SockOpen(bool bNonBlocking) {
    // SOCK_CLOEXEC keeps the socket out of programs the tests start.
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (bNonBlocking ? SOCK_NONBLOCK : 0), 0);
}

inline int SockAccept(int nListen) {
    // Every accepted socket is non-blocking and close-on-exec, whatever the listener's flags.
    return ::accept4(nListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

inline int SockClose(int nFd) { return ::close(nFd); }

inline long SockRecv(int nFd, char* p, std::size_t n) {
    return static_cast<long>(::recv(nFd, p, n, 0));
}

inline long SockSend(int nFd, const char* p, std::size_t n) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
    return static_cast<long>(::send(nFd, p, n, MSG_NOSIGNAL));
}

inline int SockPoll(pollfd* pFds, unsigned nCount, int nTimeoutMs) {
    return ::poll(pFds, nCount, nTimeoutMs);
}

inline pollfd SockPollFd(int nFd, short nEvents) { return pollfd{nFd, nEvents, 0}; }

inline int SockSetOption(int nFd, int nLevel, int nName, int nValue) {
    return ::setsockopt(nFd, nLevel, nName, &nValue, sizeof nValue);
}

inline void SockShutdownSend(int nFd) { ::shutdown(nFd, SHUT_WR); }

// aFds[0] is the read end and aFds[1] the write end; both are non-blocking, so SockWake never
// waits on a full pipe.
inline bool SockWakePair(int aFds[2]) { return ::pipe2(aFds, O_CLOEXEC | O_NONBLOCK) == 0; }

inline void SockWake(int nWriteFd) {
    const char ch = 1;
    // The result is dropped: a write that fails on a full pipe leaves bytes waiting, and those
    // already wake a poller.
    [[maybe_unused]] ssize_t n = ::write(nWriteFd, &ch, 1);
}
