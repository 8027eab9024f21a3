// topolook's command line, and what its options allow together.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "console/console.h"
#include "dictionary/dictionary.h"
#include "files/files.h"
#include "look/asks.h"
#include "look/options.h"
#include "look/printers.h"

namespace {

const char usage[] = "usage: topolook [-D FILE] [--whole-name] [-c | -q] [--json | --csv] [-w DIR] NAME... | -\n"
                     "       topolook [-D FILE] [-q | --json | --csv] [-w DIR] -k CODE... | -\n"
                     "       topolook [-D FILE] [--whole-name] [-q | --json | --csv] -r NAME... | -\n"
                     "       topolook [-D FILE] [--whole-name] -n [--json | --csv] [-k] NAME... | CODE... | -\n";

const char help[] = "Looks each NAME up in the dictionary as topo does and writes topo's\n"
                    "answer, one line NAME<TAB>FILE<TAB>TEXT for each line topo writes into\n"
                    "its result files. - reads the names from standard input, one a line.\n"
                    "  -D, --dictionary FILE  the dictionary (TOPO.DIC; - is standard input)\n"
                    "  -c, --codes            the entry's codes and the file each fills, no scan\n"
                    "  -q, --quiet            nothing on standard output: the exit status says\n"
                    "  -w, --write DIR        topo's result files for each name, in a folder of\n"
                    "                         its own under DIR\n"
                    "  -n, --count            instead of the lines, how many lines each file\n"
                    "                         has (a subclass hit is two): NAME<TAB>FILE<TAB>N,\n"
                    "                         RELSHIP.DOC first\n"
                    "  -k, --code             each argument is a code: the lines of its class\n"
                    "                         file, CODE<TAB>FILE<TAB>TEXT; of a relationship\n"
                    "                         code, each entry that has it, in dictionary order:\n"
                    "                         CODE<TAB>RELSHIP.DOC<TAB>PLACE\n"
                    "  -r, --related          the entries that share two or more class codes\n"
                    "                         with each NAME's, most first:\n"
                    "                         NAME<TAB>SHARED<TAB>PLACE<TAB>CODES\n"
                    "  --json                 one JSON object a line for each line, and for\n"
                    "                         each name or code not answered\n"
                    "  --csv                  the lines as CSV (RFC 4180, CR LF), a header row\n"
                    "                         naming the columns first\n"
                    "  --whole-name           a NAME longer than topo's prompt takes (18 bytes)\n"
                    "                         looked up whole, not refused\n"
                    "  -h, --help             show this help\n"
                    "  --version              show the version\n"
                    "Exit status: 0 every name answered, 1 some name not, 2 trouble.\n";

// The options that meet in the table below, one bit each.
constexpr unsigned C = 1, Q = 2, J = 4, W = 8, K = 16, R = 32, N = 64, V = 128, H = 256;
static_assert(H < 1u << options::TYPEDMAX, "options::typed holds every bit");

unsigned have(const options &o)
{
    return (o.codes ? C : 0) | (o.quiet ? Q : 0) | (o.json ? J : 0) | (o.dir ? W : 0) |
           (o.mode == lookmode::bycode ? K : 0) | (o.mode == lookmode::related ? R : 0) | (o.count ? N : 0) |
           (o.csv ? V : 0) | (o.wholename ? H : 0);
}

/// The pairs of options that do not go together, in the order they are
/// said: the first row that a command line holds is its usage error. A
/// row said at once is said as soon as its second option is read, before
/// anything later on the line; the rest once the whole line is read.
/// The error says the two options as they were typed: %1 the first of the
/// pair's bits, %2 the second.
struct clash {
    unsigned pair;
    bool atonce;
    const char *said;
};
const clash clashes[] = {
    {K | R, true, "%1 and %2 do not go together"},
    {C | Q, false, "%1 and %2 do not go together"},
    {J | Q, false, "%1 and %2 do not go together"},
    {V | Q, false, "%1 and %2 do not go together"},
    {J | V, false, "%1 and %2 do not go together"},
    {C | K, false, "%1 does not go with %2"},
    {C | R, false, "%1 does not go with %2"},
    {W | R, false, "%1 does not go with %2"},
    // A count is of the files topo writes: -c writes none, -q says
    // nothing, -r's entries are no file, and -w's folders are listed by
    // their own lines.
    {C | N, false, "%1 and %2 do not go together"},
    {Q | N, false, "%1 and %2 do not go together"},
    {R | N, false, "%1 does not go with %2"},
    {W | N, false, "%1 does not go with %2"},
    // A code is no name: none is cut at the prompt's length.
    {H | K, false, "%1 does not go with %2"},
};

/// The first clash of the options in bits, of those said at once when
/// atonce, said with the options as typed (typed, by bit); empty when they go
/// together.
std::string clashof(unsigned bits, bool atonce, const options::typedopt *typed)
{
    for (const clash &c : clashes) {
        if ((bits & c.pair) != c.pair || !(c.atonce || !atonce))
            continue;
        const unsigned lo = c.pair & -c.pair, hi = c.pair & ~lo;
        const options::typedopt *first = &typed[lowbit(lo)], *second = &typed[lowbit(hi)];
        if (second->at < first->at)
            std::swap(first, second);   // in the order the user typed them
        std::string s = c.said;
        s.replace(s.find("%1"), 2, first->as);
        s.replace(s.find("%2"), 2, second->as);
        return s;
    }
    return std::string();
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
    // The option of bit as typed at i; the last one typed names it.
    auto typed = [&](unsigned bit, size_t i) { o->typed[lowbit(bit)] = {i, args[i]}; };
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
            typed(W, i);
            if (!(o->dir = value()))
                return badusage(a + " needs a folder");
        } else if (opts && (a == "-c" || a == "--codes")) {
            o->codes = true;
            typed(C, i);
        } else if (opts && (a == "-q" || a == "--quiet")) {
            o->quiet = true;
            typed(Q, i);
        } else if (opts && a == "--json") {
            o->json = true;
            typed(J, i);
        } else if (opts && a == "--csv") {
            o->csv = true;
            typed(V, i);
        } else if (opts && a == "--whole-name") {
            o->wholename = true;
            typed(H, i);
        } else if (opts && (a == "-n" || a == "--count")) {
            o->count = true;
            typed(N, i);
        } else if (opts && (a == "-k" || a == "--code" || a == "-r" || a == "--related")) {
            const bool bycode = a == "-k" || a == "--code";
            modes |= bycode ? K : R;
            typed(bycode ? K : R, i);
            const std::string why = clashof(modes, true, o->typed);
            if (!why.empty())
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
            o->nameat.push_back(i);
        }
    }
    const std::string why = clashof(have(*o), false, o->typed);
    if (!why.empty())
        return badusage(why);
    if (o->names.empty() && !o->fromstdin)
        return badusage(o->mode == lookmode::bycode ? "no CODE to list" : "no NAME to look up");
    if (o->fromstdin && strcmp(o->dict, "-") == 0)
        return badusage("-D - and - both read standard input");
    return -1;
}

void namesinutf8(options *o, int argc, char **argv)
{
    if (!conrecodes() || strcmp(o->dict, "-") == 0)
        return;
    FILE *fp = openread(o->dict);
    if (!fp)
        return;   // said when the run opens it
    const bool utf8 = utf8dict(fp);
    fclose(fp);
    if (!utf8)
        return;
    conutf8names();
    const std::vector<std::string> args = conargs(argc, argv, true);
    for (size_t k = 0; k < o->names.size(); k++)
        o->names[k] = asname(args[o->nameat[k]].data(), args[o->nameat[k]].size());
}

steps stepsof(const options &o)
{
    steps s;
    s.keepcodes = !o.quiet || o.dir || o.mode == lookmode::bycode;
    s.listcodes = o.mode == lookmode::names && !o.dir && !o.quiet;
    s.scan = o.mode == lookmode::bycode || o.dir || (!o.codes && !o.quiet);
    s.lines = (o.json && !o.count) || o.entries;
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
    const form f = o.json ? form::json : o.csv ? form::csv : form::tab;
    if (o.count)
        return std::unique_ptr<printer>(new countprinter(out, bycode, f));
    if (o.json)
        return std::unique_ptr<printer>(new jsonprinter(out, bycode, o.codes));
    if (o.csv)
        return std::unique_ptr<printer>(new csvprinter(out, o.mode, o.codes, o.dir != nullptr));
    return std::unique_ptr<printer>(new tabprinter(out));
}
