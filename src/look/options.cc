// topolook's command line, and what its options allow together.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "look/asks.h"
#include "look/options.h"
#include "look/printers.h"

namespace {

const char usage[] = "usage: topolook [-D FILE] [-c | -q] [--json] [-w DIR] NAME... | -\n"
                     "       topolook [-D FILE] [-q | --json] [-w DIR] -k CODE... | -\n"
                     "       topolook [-D FILE] [-q | --json] -r NAME... | -\n"
                     "       topolook [-D FILE] -n [--json] [-k] NAME... | CODE... | -\n";

const char help[] = "Looks each NAME up in the dictionary as topo does and writes topo's\n"
                    "answer, one line NAME<TAB>FILE<TAB>TEXT for each line topo writes into\n"
                    "its result files. - reads the names from standard input, one a line.\n"
                    "  -D, --dictionary FILE  the dictionary (TOPO.DIC; - is standard input)\n"
                    "  -c, --codes            the entry's codes and the file each fills, no scan\n"
                    "  -q, --quiet            nothing on standard output: the exit status says\n"
                    "  -w, --write DIR        topo's result files for each name, in a folder of\n"
                    "                         its own under DIR\n"
                    "  -n, --count            instead of the lines, how many each file has:\n"
                    "                         NAME<TAB>FILE<TAB>N, RELSHIP.DOC first\n"
                    "  -k, --code             each argument is a code: the lines of its class\n"
                    "                         file, CODE<TAB>FILE<TAB>TEXT\n"
                    "  -r, --related          the entries that share two or more class codes\n"
                    "                         with each NAME's, most first:\n"
                    "                         NAME<TAB>SHARED<TAB>PLACE<TAB>CODES\n"
                    "  --json                 one JSON object a line for each line, and for\n"
                    "                         each name or code not answered\n"
                    "  -h, --help             show this help\n"
                    "  --version              show the version\n"
                    "Exit status: 0 every name answered, 1 some name not, 2 trouble.\n";

// The options that meet in the table below, one bit each.
constexpr unsigned C = 1, Q = 2, J = 4, W = 8, K = 16, R = 32, N = 64;

unsigned have(const options &o)
{
    return (o.codes ? C : 0) | (o.quiet ? Q : 0) | (o.json ? J : 0) | (o.dir ? W : 0) |
           (o.mode == lookmode::bycode ? K : 0) | (o.mode == lookmode::related ? R : 0) | (o.count ? N : 0);
}

/// The pairs of options that do not go together, in the order they are
/// said: the first row that a command line holds is its usage error. A
/// row said at once is said as soon as its second option is read, before
/// anything later on the line; the rest once the whole line is read.
struct clash {
    unsigned pair;
    bool atonce;
    const char *said;
};
const clash clashes[] = {
    {K | R, true, "--code and --related do not go together"},
    {C | Q, false, "-c and -q do not go together"},
    {J | Q, false, "--json and -q do not go together"},
    {C | K, false, "-c does not go with --code"},
    {C | R, false, "-c does not go with --related"},
    {W | R, false, "-w does not go with --related"},
    // A count is of the files topo writes: -c writes none, -q says
    // nothing, -r's entries are no file, and -w's folders are listed by
    // their own lines.
    {C | N, false, "-c and --count do not go together"},
    {Q | N, false, "--count and -q do not go together"},
    {R | N, false, "--count does not go with --related"},
    {W | N, false, "-w does not go with --count"},
};

/// The first clash of the options in bits, of those said at once when
/// atonce; null when they go together.
const char *clashof(unsigned bits, bool atonce)
{
    for (const clash &c : clashes)
        if ((bits & c.pair) == c.pair && (c.atonce || !atonce))
            return c.said;
    return nullptr;
}

} // namespace

int badusage(const std::string &what)
{
    fprintf(stderr, "topolook: %s\n%s", what.c_str(), usage);
    return 2;
}

int parseoptions(int argc, char **argv, options *o)
{
    std::vector<std::string> args = conargs(argc, argv);
    bool opts = true;
    unsigned modes = 0;   // -k and -r as they are read
    for (size_t i = 1; i < args.size(); i++) {
        const std::string &a = args[i];
        // An option's value is a path: the program's own argument, in the
        // code page every other program's paths are in (on Windows the
        // ANSI one); only the names are taken as the console types them.
        auto value = [&]() -> const char * { return ++i == args.size() ? nullptr : argv[i]; };
        if (opts && a == "--") {
            opts = false;
        } else if (opts && (a == "-h" || a == "--help" || conhelparg(a.c_str()))) {
            printf("%s%s", usage, help);
            return fflush(stdout) == 0 ? 0 : 2;
        } else if (opts && a == "--version") {
            printf("topolook %s\n", TOPO_VERSION);
            return fflush(stdout) == 0 ? 0 : 2;
        } else if (opts && (a == "-D" || a == "--dictionary")) {
            if (!(o->dict = value()))
                return badusage(a + " needs a dictionary");
        } else if (opts && (a == "-w" || a == "--write")) {
            if (o->dir)
                return badusage(a + " can be given once");
            if (!(o->dir = value()))
                return badusage(a + " needs a folder");
        } else if (opts && (a == "-c" || a == "--codes")) {
            o->codes = true;
        } else if (opts && (a == "-q" || a == "--quiet")) {
            o->quiet = true;
        } else if (opts && a == "--json") {
            o->json = true;
        } else if (opts && (a == "-n" || a == "--count")) {
            o->count = true;
        } else if (opts && (a == "-k" || a == "--code" || a == "-r" || a == "--related")) {
            const bool bycode = a == "-k" || a == "--code";
            modes |= bycode ? K : R;
            if (const char *why = clashof(modes, true))
                return badusage(why);
            o->mode = bycode ? lookmode::bycode : lookmode::related;
        } else if (opts && a == "-") {
            if (o->fromstdin)
                return badusage("- can be given once");
            o->fromstdin = true;
        } else if (opts && a.size() > 1 && a[0] == '-') {
            return badusage("unknown option " + saidpath(a));
        } else {
            o->names.push_back(asname(a.data(), a.size()));
        }
    }
    if (const char *why = clashof(have(*o), false))
        return badusage(why);
    if (o->names.empty() && !o->fromstdin)
        return badusage(o->mode == lookmode::bycode ? "no CODE to list" : "no NAME to look up");
    if (o->fromstdin && strcmp(o->dict, "-") == 0)
        return badusage("-D - and - both read standard input");
    return -1;
}

steps stepsof(const options &o)
{
    steps s;
    s.keepcodes = !o.quiet || o.dir || o.mode == lookmode::bycode;
    s.listcodes = o.mode == lookmode::names && !o.dir && !o.quiet;
    s.scan = o.mode == lookmode::bycode || o.dir || (!o.codes && !o.quiet);
    s.lines = o.json && !o.count;
    s.explain = !o.quiet;
    s.bycode = o.mode == lookmode::bycode;
    s.kin = o.mode == lookmode::related;
    s.classcodes = o.codes;
    s.writerel = o.mode != lookmode::bycode;
    return s;
}

std::unique_ptr<printer> makeprinter(const options &o, output *out)
{
    const bool bycode = o.mode == lookmode::bycode;
    if (o.quiet)
        return std::unique_ptr<printer>(new quietprinter(out));
    if (o.count)
        return std::unique_ptr<printer>(new countprinter(out, bycode, o.json));
    if (o.json)
        return std::unique_ptr<printer>(new jsonprinter(out, bycode, o.codes));
    return std::unique_ptr<printer>(new tabprinter(out));
}
