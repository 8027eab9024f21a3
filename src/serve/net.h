// The server's sockets: the few calls by which its guard reads a request
// and writes an answer, the one place that knows the platform's sockets.
// net-posix.cc and net-win32.cc implement it; the build picks one.
#pragma once

#include <cstddef>
#include <string>

#include <httplib.h>

// socket_t is httplib's: an int, or Windows' SOCKET.

/// What a socket's reads and writes wait for: ready, the time ran out, or
/// the socket failed.
enum netready { NETREADY, NETTIMEOUT, NETFAILED };

/// Waits at most ms milliseconds for s to have bytes to read (or, with
/// forwrite, room to write).
netready netwait(socket_t s, int ms, bool forwrite);

/// Reads at most n bytes from s into p, as they are there: their count, 0
/// when the peer closed, -1 on failure. Waits only as a blocking read does.
long netrecv(socket_t s, char *p, size_t n);

/// Writes at most n bytes of p to s, without a signal when the peer has
/// gone: the count written, or -1.
long netsend(socket_t s, const char *p, size_t n);

/// The numeric address and port of s's own end, or with peer of the other.
bool netaddr(socket_t s, bool peer, std::string *ip, int *port);

/// Ends both directions of s and closes it.
void netshut(socket_t s);

/// A write that waits on a socket waits at most ms milliseconds.
void netsendtimeout(socket_t s, int ms);

/// What the process does once before it serves: on glibc, memory kept for
/// two threads' allocations at most, so that the threads that take turns
/// answering do not each keep a heap of their own.
void netsetup(void);
