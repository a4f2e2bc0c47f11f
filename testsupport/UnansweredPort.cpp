/*
 * Fills the one queue place of a zero-backlog loopback listener with its own non-blocking
 * connection. Any failing step returns early with m_nPort still 0, and the destructor closes
 * whichever sockets were opened.
 */
#include "testsupport/UnansweredPort.h"

#include "testsupport/SocketCalls.h"

CUnansweredPort::CUnansweredPort() {
    m_nListenFd = SockOpen(false);
    if (m_nListenFd < 0) return;
    // Port 0 lets bind pick a free port, which getsockname writes back into addr for the filler's
    // connect.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    if (::bind(m_nListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_nListenFd, 0) != 0 ||
        ::getsockname(m_nListenFd, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0) {
        return;
    }
    // Take the one place of the accept queue and wait (bounded) until the
    // connection is established.
    m_nFillerFd = SockOpen(true);
    if (m_nFillerFd < 0) return;
    ::connect(m_nFillerFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    pollfd poll = SockPollFd(m_nFillerFd, POLLOUT);
    if (SockPoll(&poll, 1, 2000) != 1 || (poll.revents & (POLLERR | POLLHUP))) return;
    m_nPort = ntohs(addr.sin_port);
}

CUnansweredPort::~CUnansweredPort() {
    if (m_nFillerFd >= 0) SockClose(m_nFillerFd);
    if (m_nListenFd >= 0) SockClose(m_nListenFd);
}
