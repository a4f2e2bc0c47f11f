// A port on 127.0.0.1 whose connects are never answered, for connect
// time-outs.
//
// The port has a listening socket with a backlog of zero whose only queue
// place is taken by a connection of its own, so the system drops further
// connection requests instead of refusing them: a client waits until its own
// time-out. The sockets are closed on destruction. Nothing throws; Port() is
// 0 when the setup failed.
#pragma once

#include <cstdint>

class CUnansweredPort {
public:
    CUnansweredPort();
    ~CUnansweredPort();
    CUnansweredPort(const CUnansweredPort&) = delete;
    CUnansweredPort& operator=(const CUnansweredPort&) = delete;

    std::uint16_t Port() const { return m_nPort; }

private:
    int m_nListenFd = -1;
    int m_nFillerFd = -1;
    std::uint16_t m_nPort = 0;
};
