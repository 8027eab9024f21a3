// toposerve: the dictionary as pages to browse on the local machine. It
// says the address it serves at, then answers until Ctrl-C or SIGTERM
// ends it with exit status 0; it never writes a file. Every answer is
// made for its request from the dictionary as it is then (serve/server.h).
//
// Exit status: 0 when ended by a signal, 2 on a usage error or when it
// cannot serve (no dictionary, an address it cannot listen at).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "console/console.h"
#include "files/files.h"
#include "serve/server.h"
#include "signals/signals.h"
#include "vector/vector.h"

namespace {

const char usage[] =
    "usage: toposerve [-D FILE] [--bind ADDR] [--port N]\n";

const char help[] =
    "Serves the dictionary as pages on this machine: a name, its classes,\n"
    "their members and its relatives, each a link away, and the same answers\n"
    "as topolook --json gives under /api/. Ctrl-C ends it.\n"
    "  -D, --dictionary FILE  the dictionary (TOPO.DIC), read anew for each request\n"
    "      --bind ADDR        the address to listen at (127.0.0.1: this machine only)\n"
    "      --port N           the port (8420; 0 takes a free one and says which)\n"
    "      --help             this help\n"
    "      --version          the version\n";

int badusage(const std::string &what)
{
    fprintf(stderr, "toposerve: %s\n%s", what.c_str(), usage);
    return 2;
}

// Ends the process at once with status 0: a signal that ends the server
// is how a user stops it, and it leaves nothing behind.
void stopped(void)
{
    std::_Exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    stdopen();
    serveconf c;
    for (int k = 1; k < argc; k++) {
        const std::string a = argv[k];
        auto value = [&](const char *name, std::string *to) {
            if (k + 1 >= argc)
                return false;
            (void)name;
            *to = argv[++k];
            return true;
        };
        std::string v;
        if (a == "--help" || conhelparg(argv[k])) {
            printf("%s%s", usage, help);
            return 0;
        } else if (a == "--version") {
            printf("toposerve %s\n", TOPO_VERSION);
            return 0;
        } else if (a == "-D" || a == "--dictionary") {
            if (!value("-D", &c.dict))
                return badusage(a + " needs a file");
        } else if (a.compare(0, 13, "--dictionary=") == 0) {
            c.dict = a.substr(13);
        } else if (a == "--bind") {
            if (!value("--bind", &c.bind))
                return badusage("--bind needs an address");
        } else if (a.compare(0, 7, "--bind=") == 0) {
            c.bind = a.substr(7);
        } else if (a == "--port" || a.compare(0, 7, "--port=") == 0) {
            if (a == "--port" ? !value("--port", &v) : (v = a.substr(7), false))
                return badusage("--port needs a number");
            char *end = nullptr;
            errno = 0;
            const long n = v.empty() ? -1 : strtol(v.c_str(), &end, 10);
            if (n < 0 || n > 65535 || errno || *end || v[0] == '+' || v[0] == '-' || v[0] == ' ')
                return badusage("--port \"" + saidpath(v) + "\": a port is a number from 0 to 65535");
            c.port = static_cast<int>(n);
        } else {
            return badusage("\"" + saidpath(a) + "\": " + (a[0] == '-' ? "no such option" : "takes no operand"));
        }
    }
    if (c.dict == "-")
        return badusage("-D -: standard input is read once, and each request reads the dictionary anew");
    if (c.bind.empty())
        return badusage("--bind needs an address");
    // The dictionary is read for every request; one that is not there at
    // the start is a mistake to say now rather than page by page.
    const char *why = nullptr;
    FILE *fp = openread(c.dict.c_str(), &why);
    if (!fp) {
        fprintf(stderr, "toposerve: %s: %s\n", saidpath(c.dict).c_str(), why ? why : strerror(errno));
        return 2;
    }
    fclose(fp);
    std::string asked;
    if (!vectorfromenv(&asked))
        fprintf(stderr, "toposerve: TOPO_VECTOR=%s: %s\n", saidpath(asked).c_str(), vectorwhy);
    conutf8();   // the locale asked once, before the threads that answer start
    atsignal(stopped);
    try {
        return serve(c);
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "toposerve: out of memory\n");
        return 2;
    }
}
