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

/// Whether a request that came to the numeric address local at port may
/// name host as its Host: the address itself with the port (IPv6 in
/// brackets), or on a loopback address localhost with the port; letters
/// in either case.
bool hostallowed(const std::string &host, const std::string &local, int port);
