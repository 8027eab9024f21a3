// The server's sockets on POSIX systems.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "serve/net.h"

// Returns NETREADY also when poll() reports only a hang-up or an error, so that the read or write
// that follows meets the end or the failure itself.
netready netwait(socket_t s, int ms, bool forwrite)
{
    pollfd p = {s, static_cast<short>(forwrite ? POLLOUT : POLLIN), 0};
    int r;
    // EINTR means that a signal came, not that the socket failed, so the call is made again.
    do
        r = poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return NETFAILED;
    return r == 0 ? NETTIMEOUT : NETREADY;
}

long netrecv(socket_t s, char *p, size_t n)
{
    ssize_t r;
    do
        r = recv(s, p, n, 0);
    while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
}

long netsend(socket_t s, const char *p, size_t n)
{
    ssize_t r;
    // MSG_NOSIGNAL makes a write to a peer that has gone fail with EPIPE; without it SIGPIPE would
    // by default end the whole server.
    do
        r = send(s, p, n, MSG_NOSIGNAL);
    while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
}

bool netaddr(socket_t s, bool peer, std::string *ip, int *port)
{
    sockaddr_storage a;
    // Goes in as the room in a, which fits IPv4 and IPv6 alike, and comes back as the length used,
    // which getnameinfo() needs.
    socklen_t len = sizeof a;
    if ((peer ? getpeername(s, reinterpret_cast<sockaddr *>(&a), &len)
              : getsockname(s, reinterpret_cast<sockaddr *>(&a), &len)) != 0)
        return false;
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    // The numeric flags avoid a name lookup and make serv plain digits for atoi(). On failure ip
    // and port stay as they were.
    if (getnameinfo(reinterpret_cast<sockaddr *>(&a), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    *ip = host;
    *port = atoi(serv);
    return true;
}

void netshut(socket_t s)
{
    shutdown(s, SHUT_RDWR);
    close(s);
}

void netsendtimeout(socket_t s, int ms)
{
    timeval tv;
    // Whole seconds and the rest in microseconds: 2500 ms becomes 2 s and 500000 us.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void netsetup(void)
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}
