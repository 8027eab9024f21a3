// topo: which place names share a class with the one the user types?
// Arguments and the environment are ignored, but for an argument that asks
// for the help or the version, which is answered before anything else (no
// start-up script, no dictionary); the exit status is always 0 but when
// that answer cannot be written.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "run/driver.h"
#include "vector/vector.h"

namespace {

const char help[] =
    "usage: topo\n"
    "Asks for a place name, looks it up in TOPO.DIC in the working folder,\n"
    "and writes its relationship codes to RELSHIP.DOC and, for each class\n"
    "code, every place name that carries it to that class's file (such as\n"
    "SUBSTIT0.DOC). A topo.bat in the folder runs first. See topo(1).\n"
    "  -h, --help     show this help\n"
    "  --version      show the version\n";

} // namespace

int main(int argc, char **argv)
{
    bool helps = false, version = false;
    for (int i = 1; i < argc; i++) {
        helps = helps || strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0 || conhelparg(argv[i]);
        version = version || strcmp(argv[i], "--version") == 0;
    }
    if (helps || version) {
        if (helps)
            fputs(help, stdout);
        else
            printf("topo %s\n", TOPO_VERSION);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 2;
    }
    // Said on standard error, apart from the screen the run clears.
    std::string asked;
    if (!vectorfromenv(&asked))
        fprintf(stderr, "topo: TOPO_VECTOR=%s: %s\n", saidpath(asked).c_str(), vectorwhy);
    std::unique_ptr<toporun> r(new toporun());   // zeroed, as the result files are before they are made
    return runtopo(r.get());
}
