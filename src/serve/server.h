// toposerve's server: the dictionary as pages and JSON on the local
// machine, every answer made by topolook's steps (look/run.h) for the
// request, nothing kept between requests.
#pragma once

#include <string>
#include <vector>

/// What the server serves, and where.
struct serveconf {
    std::string dict = "TOPO.DIC";   ///< read anew for every request
    std::string bind = "127.0.0.1";
    int port = 8420;                 ///< 0: a free port, said once taken
};

/// Serves c until the process ends (a signal): says on standard output the
/// address it serves at once it listens. Returns 2, said on standard
/// error, when it cannot listen.
int serve(const serveconf &c);

/// The Host values a request may name, for a server at bind and port:
/// "127.0.0.1:PORT" and "localhost:PORT" on a loopback address (both, and
/// "[::1]:PORT", since a browser may name the machine either way), and the
/// address bound itself, IPv6 in brackets.
std::vector<std::string> hostsfor(const std::string &bind, int port);
