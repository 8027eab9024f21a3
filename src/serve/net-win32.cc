// The server's sockets on Windows (Winsock 2).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>

#include "serve/net.h"

// As on POSIX, an error or a hang-up counts as NETREADY, and the next read or write reports it.
netready netwait(socket_t s, int ms, bool forwrite)
{
    WSAPOLLFD p = {s, static_cast<short>(forwrite ? POLLOUT : POLLIN), 0};
    const int r = WSAPoll(&p, 1, ms);
    if (r == SOCKET_ERROR)
        return NETFAILED;
    return r == 0 ? NETTIMEOUT : NETREADY;
}

long netrecv(socket_t s, char *p, size_t n)
{
    // Winsock takes the length as an int, so a larger size_t is held to 1 << 30 before the cast;
    // the caller may get fewer bytes than it asked for.
    const int r = recv(s, p, static_cast<int>(n > 1 << 30 ? 1 << 30 : n), 0);
    return r == SOCKET_ERROR ? -1 : r;
}

long netsend(socket_t s, const char *p, size_t n)
{
    // A block above 1 << 30 bytes goes out in part, and the count returned tells sendall() where
    // to go on.
    const int r = send(s, p, static_cast<int>(n > 1 << 30 ? 1 << 30 : n), 0);
    return r == SOCKET_ERROR ? -1 : r;
}

bool netaddr(socket_t s, bool peer, std::string *ip, int *port)
{
    sockaddr_storage a;
    // Must be set to the size of a before the call, which replaces it with the length of the
    // address.
    int len = sizeof a;
    if ((peer ? getpeername(s, reinterpret_cast<sockaddr *>(&a), &len)
              : getsockname(s, reinterpret_cast<sockaddr *>(&a), &len)) != 0)
        return false;
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<sockaddr *>(&a), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    *ip = host;
    *port = atoi(serv);
    return true;
}

void netshut(socket_t s)
{
    shutdown(s, SD_BOTH);
    closesocket(s);
}

void netsendtimeout(socket_t s, int ms)
{
    // Winsock takes this timeout as a DWORD of milliseconds, not as a timeval.
    DWORD t = static_cast<DWORD>(ms);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&t), sizeof t);
}

// Empty, since the arena limit is glibc's; serve() calls it on either platform.
void netsetup(void)
{
}
