// The socket calls of the loopback test servers, in one form for POSIX and
// Windows (Winsock). Sockets are held in ints: a POSIX descriptor, or a
// Winsock handle, of which only the low 32 bits are significant.
//
//   bool SockStartup()                  Winsock started (once); true on POSIX
//   int  SockOpen(bool bNonBlocking)    an IPv4 stream socket, close-on-exec; -1
//   int  SockAccept(int nListen)        the next connection, non-blocking; -1
//   int  SockClose(int nFd)
//   long SockRecv(int, char*, size_t)   bytes, 0 at the end, -1 with errno set
//   long SockSend(int, const char*, size_t)  never raises SIGPIPE; -1 with errno
//   int  SockPoll(pollfd*, unsigned, int nTimeoutMs)  -1 with errno set
//   pollfd SockPollFd(int nFd, short nEvents)
//   int  SockSetOption(int nFd, int nLevel, int nName, int nValue)
//   void SockShutdownSend(int nFd)
//   bool SockWakePair(int aFds[2])      a non-blocking pair: what SockWake
//   void SockWake(int nWriteFd)         writes to [1] makes [0] readable
//
// errno after a failure holds EINTR, EAGAIN/EWOULDBLOCK or another code.
#pragma once

#ifdef _WIN32
#include "testsupport/win32/WinsockCalls.h"
#else
#include "testsupport/posix/PosixSocketCalls.h"
#endif
