// topolook: topo's answer for scripts and batches. Each NAME is looked up
// as topo looks up a typed name, its codes prepared, its files named and
// its hits found by topo's own code; the answer goes to standard output
// as lines NAME<TAB>FILE<TAB>TEXT, or into folders with -w, and a name not
// answered is explained on standard error.
//
// Exit status: 0 when every name was answered, 1 when some name was not
// found, not coded or too long, 2 on trouble. Lines written into a pipe
// that closes end it by SIGPIPE, as they end grep; where SIGPIPE is
// ignored, it ends with 2 and no word.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/console.h"
#include "dictionary/dictionary.h"
#include "files/files.h"
#include "look/look.h"
#include "results/results.h"
#include "signals/signals.h"

namespace {

const char usage[] = "usage: topolook [-D FILE] [-c | -q] [-w DIR] NAME...\n"
                     "       topolook [-D FILE] [-c | -q] [-w DIR] -\n";

int trouble(const std::string &what, const char *why)
{
    fprintf(stderr, "topolook: %s: %s\n", what.c_str(), why);
    return 2;
}

int badusage(const std::string &what)
{
    fprintf(stderr, "topolook: %s\n%s", what.c_str(), usage);
    return 2;
}

// The codes of a name, the file each fills and, with -w, the class files
// open now: made only where they are kept (not with -q), apart from the
// names, since every page a run touches first costs it a fault and a
// batch of names should cost little more than its pass.
struct answer {
    code_entry table[NCODES];
    char files[NCODES][NAMEMAX];
    FILE *out[NCODES] = {};
};

// One name asked for, and its answer.
struct ask {
    std::string name;   // as looked up: a final CR dropped, cut at a NUL
    std::string key;    // name and '*'
    bool toolong = false;
    int result = NOTFOUND;
    int last = -1;                  // codes 0 to last, once found (not with -q)
    std::unique_ptr<answer> got;    // its codes, unless -q
    std::string folder;             // with -w: its folder, or empty when it could not be made
};

// A name as topo takes a typed one: a final CR dropped (the end of a CR
// LF line), and a NUL ending it.
std::string asname(const char *p, size_t n)
{
    const char *nul = static_cast<const char *>(memchr(p, '\0', n));
    if (nul)
        n = static_cast<size_t>(nul - p);
    else if (n > 0 && p[n - 1] == '\r')
        n--;
    return std::string(p, n);
}

struct options {
    const char *dict = "TOPO.DIC";
    bool codes = false, quiet = false;
    const char *dir = nullptr;
    std::vector<std::string> names;
    bool fromstdin = false;
};

bool isdash(const char *s)
{
    return strcmp(s, "-") == 0;
}

// Reads the names, one a line, from standard input.
bool readnames(std::vector<std::string> *names)
{
    std::string line;
    int c;
    while ((c = getchar()) != EOF) {
        if (c == '\n') {
            names->push_back(asname(line.data(), line.size()));
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty())
        names->push_back(asname(line.data(), line.size()));
    return !ferror(stdin);
}

std::string out;   // what goes to standard output, written in blocks
bool outtty;

// Writes what is gathered; false after a failed write (the caller says).
bool flushout(bool all)
{
    if (out.empty() || (!all && out.size() < (1 << 16)))
        return true;
    const bool ok = fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return ok;
}

bool writefailed = false;

// One line of standard output: NAME<TAB>FOLDER.
void line2(const ask &a, const std::string &folder)
{
    field(a.name.data(), a.name.size(), outtty, &out);
    out += '\t';
    field(folder.data(), folder.size(), outtty, &out);
    out += '\n';
    if (!flushout(false))
        writefailed = true;
}

// One line of standard output: NAME<TAB>FILE<TAB>TEXT.
void line3(const ask &a, const char *file, const char *text, size_t n)
{
    field(a.name.data(), a.name.size(), outtty, &out);
    out += '\t';
    out += file;
    out += '\t';
    field(text, n, outtty, &out);
    out += '\n';
    if (!flushout(false))
        writefailed = true;
}

// The files of -w, opened as hits come, and closed all at once when as
// many are open as the system allows.
struct filepool {
    size_t open = 0;   // files open now
    size_t most = 0;   // open at most
    int status = 0;    // 2 once a file could not be made or written
};
filepool pool;

bool closefile(FILE **fp, const std::string &path)
{
    const bool bad = ferror(*fp) != 0;
    const int e = errno;
    const bool closed = fclose(*fp) == 0;
    *fp = nullptr;
    if (bad || !closed) {
        trouble(path, strerror(bad ? e : errno));
        pool.status = 2;
        return false;
    }
    return true;
}

void closeall(std::vector<ask> &asks)
{
    for (ask &a : asks)
        for (int i = 0; i <= a.last; i++)
            if (a.got->out[i])
                closefile(&a.got->out[i], a.folder + "/" + a.got->files[i]);
    pool.open = 0;
}

// The sink of the scan: each hit of a line goes, for the names in the
// order given and their codes in table order, to a line of standard
// output or to the name's class file.
struct looksink : scansink {
    std::vector<ask> &asks;
    std::vector<std::vector<std::pair<int, int>>> users;   // by code: (name, slot), in order
    bool files;
    std::vector<std::pair<int, int>> hits;
    looksink(std::vector<ask> &a, bool f) : asks(a), files(f) {}

    void matched(const hitline &l) override
    {
        hits.clear();
        auto take = [&](int code) {
            for (const auto &u : users[static_cast<size_t>(code)])
                hits.push_back({u.first * NCODES + u.second, code});
        };
        if (l.seen) {
            for (int k = 0; k < l.nfound; k++)
                take(l.found[k]);
        } else {
            for (uint64_t bits = l.bits; bits; bits &= bits - 1)
                take(__builtin_ctzll(bits));
        }
        std::sort(hits.begin(), hits.end());
        std::string place, caps;
        for (const auto &h : hits) {
            ask &a = asks[static_cast<size_t>(h.first / NCODES)];
            const int slot = h.first % NCODES;
            const hitmark m = markof(l, h.second);
            std::string &nm = m.capitals ? caps : place;
            if (nm.empty()) {
                nm.assign(l.text, l.namelen);
                if (m.capitals)
                    for (char &c : nm)
                        if (islow(static_cast<unsigned char>(c)))
                            c = static_cast<char>(c - 'a' + 'A');
            }
            if (files)
                tofile(a, slot, m, nm);
            else
                tolines(a, slot, m, nm);
        }
    }

    void tolines(const ask &a, int slot, const hitmark &m, const std::string &nm)
    {
        if (m.sub) {
            std::string text(m.sub, m.sublen);
            text += " - ";
            text += nm;
            line3(a, a.got->files[slot], text.data(), text.size());
        }
        line3(a, a.got->files[slot], nm.data(), nm.size());
    }

    void tofile(ask &a, int slot, const hitmark &m, const std::string &nm)
    {
        if (a.folder.empty())
            return;   // its folder could not be made: said already
        FILE *&fp = a.got->out[slot];
        const std::string path = a.folder + "/" + a.got->files[slot];
        if (!fp) {
            if (pool.open >= pool.most)
                closeall(asks);
            const char *why = nullptr;
            fp = appendresult(path.c_str(), &why);
            if (!fp) {
                trouble(path, why);
                pool.status = 2;
                a.folder.clear();
                return;
            }
            pool.open++;
        }
        if (m.sub)
            fprintf(fp, " %.*s - %s\r\n", static_cast<int>(m.sublen), m.sub, nm.c_str());
        fprintf(fp, " %s\r\n", nm.c_str());
    }
};

// Makes the result files topo makes for a: RELSHIP.DOC with its
// relationship codes, and an empty class file for each class code, in
// its folder under dir. False, said, when any cannot be made.
bool makeresults(ask &a, const char *dir, FILE *dict)
{
    const std::string folder = std::string(dir) + "/" + foldername(a.name.data(), a.name.size());
    const char *why = nullptr;
    if (!makefolder(folder.c_str(), false, &why)) {
        trouble(folder, why);
        return false;
    }
    const std::string rel = folder + "/" + relname;
    FILE *fp = createresult(rel.c_str(), &why, dict);
    if (!fp) {
        trouble(rel, why);
        return false;
    }
    for (int i = 0; i <= a.last; i++)
        if (!isdigit09(static_cast<unsigned char>(a.got->table[i].text[0])))
            fprintf(fp, "%s\r\n", a.got->table[i].text);
    if (!closefile(&fp, rel))
        return false;
    for (int i = 0; i <= a.last; i++) {
        if (!isdigit09(static_cast<unsigned char>(a.got->table[i].text[0])))
            continue;
        const std::string path = folder + "/" + a.got->files[i];
        FILE *cf = createresult(path.c_str(), &why, dict);
        if (!cf) {
            trouble(path, why);
            return false;
        }
        if (!closefile(&cf, path))
            return false;
    }
    a.folder = folder;
    return true;
}

int run(const options &o)
{
    // The dictionary: a regular file, or standard input copied once.
    FILE *dict;
    const char *why = nullptr;
    if (isdash(o.dict)) {
        dict = stdincopy();
        if (!dict)
            return trouble("-", strerror(errno));
    } else if (!(dict = openread(o.dict, &why))) {
        return trouble(o.dict, why);
    }
    std::vector<std::string> given = o.names;
    if (o.fromstdin && !readnames(&given))
        return trouble("standard input", strerror(errno));

    // Each name once, in the order first given.
    std::vector<ask> asks;
    asks.reserve(given.size());
    std::unordered_map<std::string, size_t> seen;
    for (const std::string &n : given) {
        if (!seen.emplace(n, asks.size()).second)
            continue;
        ask a;
        a.name = n;
        a.key = n + "*";
        a.toolong = n.size() > size_t{WORDMAX};
        if (!o.quiet && !a.toolong)
            a.got.reset(new answer);
        asks.push_back(std::move(a));
    }

    // The lookups, in one pass, in byte order of their keys.
    filestamp before, after;
    const bool stamped = stampof(dict, &before);
    std::vector<lookreq> reqs(asks.size());
    std::vector<lookreq *> order;
    for (size_t k = 0; k < asks.size(); k++) {
        if (asks[k].toolong)
            continue;
        code_entry *table = asks[k].got ? asks[k].got->table : nullptr;
        reqs[k] = {asks[k].key.data(), static_cast<int>(asks[k].key.size()), table, -1, NOTFOUND};
        order.push_back(&reqs[k]);
    }
    auto bykey = [](const lookreq *x, const lookreq *y) {
        const int d = memcmp(x->key, y->key, static_cast<size_t>(std::min(x->keylen, y->keylen)));
        return d < 0 || (d == 0 && x->keylen < y->keylen);
    };
    std::sort(order.begin(), order.end(), bykey);
    if (lookupmany(dict, order.data(), order.size()) == READERROR)
        return trouble(o.dict, strerror(errno));
    bool classes = false;
    int status = 0;
    for (size_t k = 0; k < asks.size(); k++) {
        ask &a = asks[k];
        a.result = a.toolong ? NOTFOUND : reqs[k].result;
        if (a.toolong || a.result != FOUND) {
            status = 1;
            continue;
        }
        if (!a.got)
            continue;   // -q: the codes are not kept
        a.last = reqs[k].last;
        cutcodes(a.got->table, &a.last);
        namefiles(a.got->table, a.last, a.got->files);
        for (int i = 0; i <= a.last; i++)
            classes = classes || isdigit09(static_cast<unsigned char>(a.got->table[i].text[0]));
    }

    // -c: the codes and the files they fill; otherwise RELSHIP.DOC's lines,
    // every name's first.
    if (!o.quiet && !o.dir) {
        for (const ask &a : asks)
            for (int i = 0; a.result == FOUND && !a.toolong && i <= a.last; i++)
                if (o.codes || !isdigit09(static_cast<unsigned char>(a.got->table[i].text[0])))
                    line3(a, a.got->files[i], a.got->table[i].text, strlen(a.got->table[i].text));
    }

    // The scan, for every class code of every name at once.
    const bool scan = classes && (o.dir || (!o.codes && !o.quiet));
    if (o.dir) {
        const char *dwhy = nullptr;
        if (!makefolder(o.dir, true, &dwhy))
            return trouble(o.dir, dwhy);
        for (ask &a : asks)
            if (a.result == FOUND && !a.toolong && !makeresults(a, o.dir, dict))
                pool.status = 2;
    }
    if (scan) {
        static codematch m;
        matchclear(&m);
        looksink sink(asks, o.dir != nullptr);
        std::unordered_map<std::string, int> index;
        for (size_t k = 0; k < asks.size(); k++) {
            const ask &a = asks[k];
            if (a.result != FOUND || a.toolong)
                continue;
            for (int i = 0; i <= a.last; i++) {
                if (!isdigit09(static_cast<unsigned char>(a.got->table[i].text[0])))
                    continue;
                auto at = index.emplace(a.got->table[i].text, 0);
                if (at.second) {
                    at.first->second = matchadd(&m, a.got->table[i].text);
                    sink.users.emplace_back();
                }
                sink.users[static_cast<size_t>(at.first->second)].push_back({static_cast<int>(k), i});
            }
        }
        matchdone(&m);
        pool.most = static_cast<size_t>(streamsleft());
        rewind(dict);
        const int r = scanmatch(dict, m, sink);
        closeall(asks);
        if (r == READERROR)
            return trouble(o.dict, strerror(errno));
    }
    if (o.dir && !o.quiet)
        for (const ask &a : asks)
            if (!a.folder.empty())
                line2(a, a.folder);
    if (stamped && stampof(dict, &after) && (after.size != before.size || after.mtime != before.mtime))
        return trouble(o.dict, "changed while it was read");

    // Why the names not answered were not.
    if (status != 0 && !o.quiet) {
        std::vector<miss> misses;
        misses.reserve(asks.size());
        for (const ask &a : asks)
            if (!a.toolong && a.result != FOUND)
            {
                miss m;
                m.name = a.name;
                m.key = a.key;
                m.result = a.result;
                misses.push_back(m);
            }
        std::vector<miss *> sorted;
        for (miss &m : misses)
            sorted.push_back(&m);
        std::sort(sorted.begin(), sorted.end(), [](const miss *x, const miss *y) { return x->key < y->key; });
        rewind(dict);
        if (!sorted.empty() && explain(dict, sorted) == READERROR)
            return trouble(o.dict, strerror(errno));
        if (!flushout(true))
            writefailed = true;
        fflush(stdout);
        const bool errtty = conttyerr();
        size_t next = 0;
        for (const ask &a : asks) {
            if (a.toolong) {
                std::string s = "\"";
                field(a.name.data(), a.name.size(), errtty, &s);
                fprintf(stderr, "topolook: %s\": too long: a name has at most %d characters\n", s.c_str(), WORDMAX);
            } else if (a.result != FOUND) {
                fprintf(stderr, "topolook: %s\n", explanation(misses[next++], o.dict, errtty).c_str());
            }
        }
    }
    fclose(dict);
    if (!flushout(true) || fflush(stdout) != 0 || ferror(stdout) || writefailed) {
        if (errno == EPIPE)
            return 2;   // nobody reads the answer any more: no word
        return trouble("standard output", strerror(errno));
    }
    return pool.status ? pool.status : status;
}

} // namespace

int main(int argc, char **argv)
{
    stdopen();
    sizelimitfails();
    std::vector<std::string> args = conargs(argc, argv);
    options o;
    bool opts = true;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string &a = args[i];
        auto value = [&]() -> const char * { return ++i == args.size() ? nullptr : args[i].c_str(); };
        if (opts && a == "--") {
            opts = false;
        } else if (opts && (a == "-h" || a == "--help" || conhelparg(a.c_str()))) {
            printf("%s"
                   "Looks each NAME up in the dictionary as topo does and writes topo's\n"
                   "answer, one line NAME<TAB>FILE<TAB>TEXT for each line topo writes into\n"
                   "its result files. - reads the names from standard input, one a line.\n"
                   "  -D, --dictionary FILE  the dictionary (TOPO.DIC; - is standard input)\n"
                   "  -c, --codes            the entry's codes and the file each fills, no scan\n"
                   "  -q, --quiet            nothing on standard output: the exit status says\n"
                   "  -w, --write DIR        topo's result files for each name, in a folder of\n"
                   "                         its own under DIR\n"
                   "  -h, --help             show this help\n"
                   "  --version              show the version\n"
                   "Exit status: 0 every name answered, 1 some name not, 2 trouble.\n",
                   usage);
            return fflush(stdout) == 0 ? 0 : 2;
        } else if (opts && a == "--version") {
            printf("topolook %s\n", TOPO_VERSION);
            return fflush(stdout) == 0 ? 0 : 2;
        } else if (opts && (a == "-D" || a == "--dictionary")) {
            if (!(o.dict = value()))
                return badusage(a + " needs a dictionary");
        } else if (opts && (a == "-w" || a == "--write")) {
            if (o.dir)
                return badusage(a + " can be given once");
            if (!(o.dir = value()))
                return badusage(a + " needs a folder");
        } else if (opts && (a == "-c" || a == "--codes")) {
            o.codes = true;
        } else if (opts && (a == "-q" || a == "--quiet")) {
            o.quiet = true;
        } else if (opts && a == "-") {
            if (o.fromstdin)
                return badusage("- can be given once");
            o.fromstdin = true;
        } else if (opts && a.size() > 1 && a[0] == '-') {
            return badusage("unknown option " + a);
        } else {
            o.names.push_back(asname(a.data(), a.size()));
        }
    }
    if (o.codes && o.quiet)
        return badusage("-c and -q do not go together");
    if (o.names.empty() && !o.fromstdin)
        return badusage("no NAME to look up");
    if (o.fromstdin && isdash(o.dict))
        return badusage("-D - and - both read standard input");
    outtty = conttyout();
    try {
        return run(o);
    } catch (const std::bad_alloc &) {
        return trouble(o.dict, "out of memory");
    }
}
