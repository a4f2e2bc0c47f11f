#include "testsupport/UnansweredPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

CUnansweredPort::CUnansweredPort() {
    m_nListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nListenFd < 0) return;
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
    m_nFillerFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_nFillerFd < 0) return;
    ::connect(m_nFillerFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    pollfd poll{m_nFillerFd, POLLOUT, 0};
    if (::poll(&poll, 1, 2000) != 1 || (poll.revents & (POLLERR | POLLHUP))) return;
    m_nPort = ntohs(addr.sin_port);
}

CUnansweredPort::~CUnansweredPort() {
    if (m_nFillerFd >= 0) ::close(m_nFillerFd);
    if (m_nListenFd >= 0) ::close(m_nListenFd);
}
