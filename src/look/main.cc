// topolook: topo's answer for scripts and batches. Each NAME is looked up
// as topo looks up a typed name, its codes prepared, its files named and
// its hits found by topo's own code; the answer goes to standard output
// as lines NAME<TAB>FILE<TAB>TEXT, or into folders with -w, and a name not
// answered is explained on standard error. With --code each argument is a
// code, listed as topo lists the class of an entry whose only class code
// it is; with --related each name's entry is compared with every other
// one, by the class codes they share.
//
// Exit status: 0 when every name was answered, 1 when some name was not
// found, not coded or too long (some code held by no entry, or not a
// class code), 2 on trouble. Lines written into a pipe
// that closes end it by SIGPIPE, as they end grep; where SIGPIPE is
// ignored, it ends with 2 and no word.
#include <algorithm>
#include <cerrno>
#include <csignal>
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
#include "run/driver.h"
#include "signals/signals.h"

namespace {

const char usage[] = "usage: topolook [-D FILE] [-c | -q] [--json] [-w DIR] NAME... | -\n"
                     "       topolook [-D FILE] [-q | --json] [-w DIR] -k CODE... | -\n"
                     "       topolook [-D FILE] [-q | --json] -r NAME... | -\n";

void say(const std::string &what, const char *why)
{
    fprintf(stderr, "topolook: %s: %s\n", what.c_str(), why);
}

int badusage(const std::string &what)
{
    fprintf(stderr, "topolook: %s\n%s", what.c_str(), usage);
    return 2;
}

// What decides the exit status: some name not answered, and trouble.
struct tally {
    bool missed = false;
    bool trouble = false;
};

int exitstatus(const tally &t)
{
    return t.trouble ? 2 : t.missed ? 1 : 0;
}

// Trouble that ends the run: said, and the exit status it gives.
int fatal(tally &t, const std::string &what, const char *why)
{
    say(what, why);
    t.trouble = true;
    return exitstatus(t);
}

// With -w, the folder of a name: built under a temporary name in DIR and
// swapped in for the one of its name once all its files are written.
struct folder {
    std::string final;   // DIR/NAME, as it is listed and said
    std::string temp;    // DIR/.topolook-NAME.PID, where it is built
    bool ok = false;     // its files are being made, none failed so far
    size_t slot = 0;     // its place in the list a signal removes
    resultset files;
};

// The codes of a name, the file each fills, and with -w its folder: made
// only where they are kept (not with -q alone), apart from the names,
// since every page a run touches first costs it a fault and a batch of
// names should cost little more than its pass.
struct answer {
    code_entry table[NCODES];
    char files[NCODES][NAMEMAX];
    std::unique_ptr<folder> dir;
};

// What an ask of --code or --related gives besides lookup()'s results.
enum {
    NOENTRY = 10,   // a code no entry holds
    RELCODE = 11,   // a code that is no class code
};

// One name (with --code, one code) asked for, and its answer.
struct ask {
    std::string name;   // as looked up: a final CR dropped, cut at a NUL
    std::string key;    // name and '*'
    bool toolong = false;
    int result = NOTFOUND;
    int last = -1;                 // codes 0 to last, once found (not with -q alone)
    std::unique_ptr<answer> got;   // its codes, unless -q alone
    bool hit = false;              // --code: some line holds it
    int classes = 0;               // --related: its class codes
    relask rel;                    // --related: its codes, and the entries found
    size_t line = 0;               // with --json: where its lookup stopped
    bool answered() const { return !toolong && result == FOUND; }
    /// Not found or not coded by its lookup: explained.
    bool unknown() const { return !toolong && result != FOUND && result != NOENTRY && result != RELCODE; }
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

enum mode {
    NAMES,     // each name's answer, or with -c its codes
    BYCODE,    // --code: a class by its code
    RELATED,   // --related: the entries closest to each name
};

struct options {
    const char *dict = "TOPO.DIC";
    mode m = NAMES;
    bool codes = false, quiet = false, json = false;
    const char *dir = nullptr;
    std::vector<std::string> names;
    bool fromstdin = false;
};

bool isdash(const char *s)
{
    return strcmp(s, "-") == 0;
}

// A name given, and whether it is too long to be typed.
struct given {
    std::string name;
    bool toolong;
};

// Reads the names, one a line, from standard input, each taken exactly as
// topo takes a typed line: a CR LF's CR dropped, a NUL ending the name, a
// line too long for a name too long even when a NUL would end it sooner
// (kept whole, for the message, without that CR).
bool readnames(std::vector<given> *names)
{
    std::string line;
    auto take = [&] {
        size_t len = 0;
        if (typedline(line.data(), line.size(), &len) != 0) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            names->push_back({line, true});
        } else {
            names->push_back({line.substr(0, len), false});
        }
        line.clear();
    };
    int c;
    while ((c = getchar()) != EOF) {
        if (c == '\n')
            take();
        else
            line += static_cast<char>(c);
    }
    if (!line.empty())
        take();
    return !ferror(stdin);
}

// Reads the codes of --code from standard input, one a line, each taken as
// a line of the dictionary is: a CR LF's CR dropped, a NUL ending it.
bool readcodes(std::vector<given> *codes)
{
    std::string line;
    int c;
    while ((c = getchar()) != EOF) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        codes->push_back({asname(line.data(), line.size()), false});
        line.clear();
    }
    if (!line.empty())
        codes->push_back({asname(line.data(), line.size()), false});
    return !ferror(stdin);
}

// A code of --code cut as a code field of an entry is: its first CODEMAX
// bytes, then its marks (at its last '-', then at its last apostrophe).
// False, with why, for a code that is empty once cut or that holds a '/',
// which no code field can.
bool ascode(std::string *code, std::string *why)
{
    std::string q = "\"";
    quotebytes(code->data(), code->size(), &q);
    q += '"';
    if (code->find('/') != std::string::npos) {
        *why = "code " + q + ": a code holds no '/'";
        return false;
    }
    char text[CODEMAX + 1];
    snprintf(text, sizeof text, "%.*s", static_cast<int>(std::min(code->size(), size_t{CODEMAX})), code->c_str());
    cutmarks(text);
    if (!text[0]) {
        *why = "code " + q + ": empty once its marks are cut";
        return false;
    }
    *code = text;
    return true;
}

// Standard output, gathered and written in blocks.
struct output {
    std::string text;
    std::string whole;   // where line() puts a line together
    bool tty = false;
    bool closed = false;   // standard output was closed when the program started
    bool failed = false;   // a write failed
    int err = 0;           // its errno, kept from the write itself

    void flush(bool all)
    {
        if (text.empty() || (!all && text.size() < (1 << 16)))
            return;
        if (closed) {
            fail(EBADF);   // what was written would go nowhere
        } else if (fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
            fail(errno);
        }
        text.clear();
    }

    // Everything out, the stream's own buffer too.
    void sync(void)
    {
        flush(true);
        if (fflush(stdout) != 0 || ferror(stdout))
            fail(errno);
    }

    void fail(int e)
    {
        if (!failed) {
            failed = true;
            err = e != 0 ? e : EIO;
        }
    }

    // A line of fields, each escaped, separated by TABs.
    void row(std::initializer_list<std::pair<const char *, size_t>> fields)
    {
        const char *sep = "";
        for (const auto &f : fields) {
            text += sep;
            field(f.first, f.second, tty, &text);
            sep = "\t";
        }
        text += '\n';
        flush(false);
    }

    // NAME<TAB>FIELD, or NAME<TAB>FILE<TAB>TEXT with file. Put together
    // in place: a scan may write a line for every line it reads.
    void line(const std::string &name, const char *file, const char *p, size_t n)
    {
        const size_t filelen = file ? strlen(file) : 0;
        const size_t at = text.size();
        text.resize(at + STANDINMAX * (name.size() + n) + filelen + 3);
        char *const start = &text[at];
        char *d = start + fieldinto(name.data(), name.size(), tty, start);
        *d++ = '\t';
        if (file) {
            memcpy(d, file, filelen);
            d += filelen;
            *d++ = '\t';
        }
        d += fieldinto(p, n, tty, d);
        *d++ = '\n';
        text.resize(at + static_cast<size_t>(d - start));
        flush(false);
    }

    // A line whose fields but the last are escaped and joined already,
    // with the TAB after them, in the headlen bytes at head. Put together
    // whole and appended once: a scan may write one for every line it
    // reads.
    void line(const char *head, size_t headlen, const char *p, size_t n)
    {
        const size_t most = headlen + STANDINMAX * n + 1;
        if (whole.size() < most)
            whole.resize(most);
        char *const d = &whole[0];
        memcpy(d, head, headlen);
        size_t k = headlen + fieldcopy(p, n, tty, d + headlen);
        d[k++] = '\n';
        text.append(d, k);
        flush(false);
    }
};

// The run: the names, their answers, and what is open.
struct run {
    const options &o;
    tally t;
    output out;
    FILE *dict = nullptr;
    linewalk walk;
    std::vector<ask> asks;
    std::vector<miss> misses;   // by ask: why a name was not answered, once explained
    filestamp before;  // the dictionary when the lookups began
    bool stamped = false;
    size_t open = 0;   // class files of -w open now
    size_t most = 0;   // open at most

    explicit run(const options &opts) : o(opts) {}
};

// -w's class files are closed all at once when as many are open as the
// system allows, and opened again as hits come.
size_t parkall(run &r)
{
    size_t closed = 0;
    for (ask &a : r.asks)
        if (a.got && a.got->dir)
            closed += static_cast<size_t>(resultpark(&a.got->dir->files));
    r.open = 0;
    return closed;
}

bool crowded(void *ctx)
{
    return parkall(*static_cast<run *>(ctx)) > 0;
}

void tellfail(const char *, const char *path, const char *why)
{
    say(path, why);
}

// The lookups, in one pass, in byte order of their keys.
int lookups(run &r)
{
    std::vector<lookreq> reqs(r.asks.size());
    std::vector<lookreq *> order;
    for (size_t k = 0; k < r.asks.size(); k++) {
        ask &a = r.asks[k];
        if (a.toolong)
            continue;
        code_entry *table = a.got ? a.got->table : nullptr;
        reqs[k] = {a.key.data(), static_cast<int>(a.key.size()), table, -1, NOTFOUND, 0};
        order.push_back(&reqs[k]);
    }
    auto bykey = [](const lookreq *x, const lookreq *y) {
        const int d = memcmp(x->key, y->key, static_cast<size_t>(std::min(x->keylen, y->keylen)));
        return d < 0 || (d == 0 && x->keylen < y->keylen);
    };
    std::sort(order.begin(), order.end(), bykey);
    if (lookupmany(r.dict, order.data(), order.size(), &r.walk, r.o.json) == READERROR)
        return READERROR;
    for (size_t k = 0; k < r.asks.size(); k++) {
        ask &a = r.asks[k];
        a.result = a.toolong ? NOTFOUND : reqs[k].result;
        a.line = reqs[k].line;
        if (!a.answered()) {
            r.t.missed = true;
            continue;
        }
        if (!a.got)
            continue;   // -q alone: the codes are not kept
        a.last = reqs[k].last;
        cutcodes(a.got->table, &a.last);
        namefiles(a.got->table, a.last, a.got->files);
    }
    return 0;
}

// -c: the codes and the files they fill; otherwise RELSHIP.DOC's lines,
// every name's first.
void printcodes(run &r)
{
    for (const ask &a : r.asks) {
        for (int i = 0; a.answered() && i <= a.last; i++) {
            const char *code = a.got->table[i].text;
            const bool isclass = isdigit09(static_cast<unsigned char>(code[0]));
            if (!r.o.codes && isclass)
                continue;
            if (!r.o.json) {
                r.out.line(a.name, a.got->files[i], code, strlen(code));
                continue;
            }
            jsonline j(&r.out.text);
            j.bytes("name", a.name).bytes("file", a.got->files[i], strlen(a.got->files[i]));
            if (r.o.codes) {
                j.bytes("code", code, strlen(code)).bytes("kind", isclass ? "class" : "relationship", isclass ? 5 : 12);
            } else {
                // RELSHIP.DOC's line of the entry: its place is the name.
                j.bytes("kind", "relationship", 12).bytes("code", code, strlen(code)).bytes("place", a.name);
                j.bytes("text", code, strlen(code)).flag("capitals", false).null("subclass").number("line", a.line);
            }
            j.end();
            r.out.flush(false);
        }
    }
}

// The temporary folders being built, for a signal that ends the run: each
// one's files and then the folder itself are removed. Made before any of
// them exists, so the handler needs neither memory nor a look at a folder.
struct leftovers {
    std::vector<std::string> paths;       // per folder: its files, then itself
    std::vector<size_t> start;            // where each folder's paths begin
    std::unique_ptr<volatile sig_atomic_t[]> live;   // its folder may exist
    size_t n = 0;
};
leftovers building;

void dropbuilding(void)
{
    for (size_t k = 0; k < building.n; k++) {
        if (!building.live[k])
            continue;
        const size_t end = building.start[k + 1];
        for (size_t p = building.start[k]; p + 1 < end; p++)
            removefile(building.paths[p].c_str());
        removefolder(building.paths[end - 1].c_str());
    }
}

const char tempprefix[] = ".topolook-";

// A name of a file that topo makes: RELSHIP.DOC, or a class file, the
// base name of a class and one digit.
bool isresultname(const char *s)
{
    static const char *const bases[] = {"NOCLASS", "SUBSTIT", "CLASS", "GENERAL", "MOUNTNS",
                                        "LANGUAG", "WATER", "STRETCH", "BORDERS", "ISLANDS"};
    if (samename(s, relname))
        return true;
    for (const char *b : bases) {
        for (char d = '0'; d <= '9'; d++) {
            const std::string name = std::string(b) + d + ".DOC";
            if (samename(s, name.c_str()))
                return true;
        }
    }
    return false;
}

// Removes the folder path, whose entries are its result files alone: true
// when it is gone. Anything else in it stays, and so does the folder.
bool dropfolder(const std::string &path)
{
    std::vector<folderentry> list;
    const char *why = nullptr;
    if (!folderlist(path.c_str(), &list, &why))
        return false;
    for (const folderentry &e : list)
        if (e.kind == 'f' && isresultname(e.name.c_str()))
            removefile((path + "/" + e.name).c_str());
    return removefolder(path.c_str());
}

// Folders left in dir by runs that ended without their clean-up (SIGKILL,
// a crash): .topolook-NAME.PID and .topolook-NAME.PID.old whose process is
// gone. No name of foldername() begins with a '.', so none is listed.
void dropleftovers(const char *dir)
{
    std::vector<folderentry> list;
    const char *why = nullptr;
    if (!folderlist(dir, &list, &why))
        return;
    for (const folderentry &e : list) {
        if (e.kind != 'd' || e.name.compare(0, sizeof tempprefix - 1, tempprefix) != 0)
            continue;
        std::string rest = e.name;
        if (rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".old") == 0)
            rest.resize(rest.size() - 4);
        const size_t dot = rest.rfind('.');
        if (dot == std::string::npos || dot + 1 == rest.size() ||
            rest.find_first_not_of("0123456789", dot + 1) != std::string::npos)
            continue;
        if (processgone(atol(rest.c_str() + dot + 1)))
            dropfolder(std::string(dir) + "/" + e.name);
    }
}

// What stands at a name's folder: nothing, or a folder of result files
// alone, may be replaced; anything else is said and refused, and so is a
// folder that holds the dictionary (TOPO.DIC a link into it), which a
// replacement would remove.
bool replaceable(const std::string &path, FILE *dict)
{
    const char kind = pathkind(path.c_str());
    if (kind == 0)
        return true;
    if (kind == 'l') {
        say(path, "a symbolic link");
        return false;
    }
    if (kind != 'd') {
        say(path, "not a folder");
        return false;
    }
    std::vector<folderentry> list;
    const char *why = nullptr;
    if (!folderlist(path.c_str(), &list, &why)) {
        say(path, why);
        return false;
    }
    for (const folderentry &e : list) {
        if (e.kind != 'f' || !isresultname(e.name.c_str())) {
            say(path, "holds files topolook did not write; nothing replaced");
            return false;
        }
    }
    for (const folderentry &e : list) {
        const std::string file = path + "/" + e.name;
        if (isopenfile(file.c_str(), dict)) {
            say(file, isdict);
            return false;
        }
    }
    return true;
}

// -w: for each name answered, its folder under its temporary name, with
// RELSHIP.DOC and an empty class file per class code, as topo makes them.
// False, said, when DIR itself cannot be made.
bool makefolders(run &r)
{
    const char *why = nullptr;
    if (!makefolder(r.o.dir, true, &why)) {
        fatal(r.t, r.o.dir, why);
        return false;
    }
    dropleftovers(r.o.dir);
    const std::string pid = std::to_string(processid());
    // Every path a signal may have to remove, before any folder exists.
    building.start.push_back(0);
    for (ask &a : r.asks) {
        if (!a.answered())
            continue;
        std::unique_ptr<folder> f(new folder);
        const std::string base = foldername(a.name.data(), a.name.size());
        f->final = std::string(r.o.dir) + "/" + base;
        f->temp = std::string(r.o.dir) + "/" + tempprefix + base + "." + pid;
        resultinit(&f->files, (f->temp + "/").c_str(), (f->final + "/").c_str(), r.dict, tellfail);
        f->files.crowded = crowded;
        f->files.ctx = &r;
        for (int i = 0; i <= a.last; i++)
            if (isdigit09(static_cast<unsigned char>(a.got->table[i].text[0])))
                building.paths.push_back(f->temp + "/" + a.got->files[i]);
        building.paths.push_back(f->temp + "/" + relname);
        building.paths.push_back(f->temp);
        building.start.push_back(building.paths.size());
        f->slot = building.start.size() - 2;
        a.got->dir = std::move(f);
    }
    building.live.reset(new volatile sig_atomic_t[building.start.size()]());
    building.n = building.start.size() - 1;
    atsignal(dropbuilding);

    for (ask &a : r.asks) {
        if (!a.answered())
            continue;
        folder &f = *a.got->dir;
        const size_t me = f.slot;
        if (!replaceable(f.final, r.dict)) {
            r.t.trouble = true;
            continue;
        }
        // A folder of this name and number can only be one this process
        // left: it is made anew.
        if (pathkind(f.temp.c_str()) != 0)
            dropfolder(f.temp);
        building.live[me] = 1;
        if (!makefolder(f.temp.c_str(), false, &why)) {
            building.live[me] = 0;
            say(f.final, why);
            r.t.trouble = true;
            continue;
        }
        if (r.open + NCODES > r.most)
            parkall(r);
        if (r.o.m == BYCODE)
            makeclassfiles(&f.files, a.got->table, a.last);   // the class file alone
        f.ok = (r.o.m == BYCODE || makefiles(&f.files, a.got->table, a.last) == 0) && f.files.failures.empty();
        // Its files wait closed until their hits come.
        resultpark(&f.files);
    }
    return true;
}

// Swaps a finished folder in for the one of its name: the earlier one
// aside, the new one in, the earlier one removed, with every signal that
// would end the run held back meanwhile. False, said, when a step fails;
// the earlier folder is then back in its place.
bool swapin(folder &f, size_t me)
{
    const std::string aside = f.temp + ".old";
    holdsignals(true);
    const bool earlier = pathkind(f.final.c_str()) != 0;
    bool ok = !earlier || renamepath(f.final.c_str(), aside.c_str());
    int e = errno;
    if (ok && !renamepath(f.temp.c_str(), f.final.c_str())) {
        e = errno;
        ok = false;
        if (earlier)
            renamepath(aside.c_str(), f.final.c_str());
    }
    if (ok) {
        building.live[me] = 0;
        if (earlier)
            dropfolder(aside);
    }
    holdsignals(false);
    if (!ok)
        say(f.final, strerror(e));
    return ok;
}

// -w after the scan: each name's files closed, and its folder swapped in
// only when every one of them was written and closed cleanly; listed then,
// in the order given.
void finishfolders(run &r)
{
    for (ask &a : r.asks) {
        if (!a.got || !a.got->dir)
            continue;
        folder &f = *a.got->dir;
        const size_t me = f.slot;
        if (!building.live[me])
            continue;   // refused, or its folder could not be made: said
        closeout(&f.files);
        if (!a.answered()) {
            // A code no entry holds: no folder, as for a name not found.
        } else if (f.ok && f.files.failures.empty() && swapin(f, me)) {
            if (r.o.json) {
                jsonline j(&r.out.text);
                j.bytes(r.o.m == BYCODE ? "code" : "name", a.name).bytes("dir", f.final).end();
            } else {
                r.out.line(a.name, nullptr, f.final.data(), f.final.size());
            }
            continue;
        } else {
            r.t.trouble = true;
        }
        holdsignals(true);
        dropfolder(f.temp);
        building.live[me] = 0;
        holdsignals(false);
    }
}

// The sink of the scan: each hit of a line goes, for the names in the
// order given and their codes in table order, to a line of standard
// output or to the name's class file.
struct looksink {
    run &r;
    /// Where a code's hits go, one for each name that has it, in the order
    /// of the names: all a hit needs in one place, since a scan may write
    /// a line for every line it reads and the names' own records lie
    /// apart. The code's are target[first[code], first[code + 1]).
    struct target {
        int who;      // name * NCODES + entry: the order of the lines
        int slot;     // the entry
        ask *a;
        folder *dir;  // -w: its folder; null otherwise
        size_t head;  // NAME<TAB>FILE<TAB> escaped, heads[head, head + headlen)
        size_t headlen;
    };
    std::vector<target> targets;
    std::vector<size_t> first;
    std::string heads;
    struct hit {
        int code;
        const target *t;
        bool operator<(const hit &o) const { return t->who != o.t->who ? t->who < o.t->who : code < o.code; }
    };
    std::vector<hit> hits;
    std::string subtext;

    explicit looksink(run &rr) : r(rr) {}

    /// The targets of each code, users[code] listing its (name, entry)s
    /// in order.
    void aim(const std::vector<std::vector<std::pair<int, int>>> &users)
    {
        first.assign(1, 0);
        for (const auto &us : users) {
            for (const auto &u : us) {
                ask &a = r.asks[static_cast<size_t>(u.first)];
                target t = {u.first * NCODES + u.second, u.second, &a, a.got->dir.get(), heads.size(), 0};
                if (!t.dir && !r.o.json && !r.o.quiet) {
                    field(a.name.data(), a.name.size(), r.out.tty, &heads);
                    heads += '\t';
                    heads += a.got->files[u.second];
                    heads += '\t';
                }
                t.headlen = heads.size() - t.head;
                targets.push_back(t);
            }
            first.push_back(targets.size());
        }
    }

    void matched(const hitline &l)
    {
        hits.clear();
        eachcode(l, [&](int code) {
            for (size_t k = first[static_cast<size_t>(code)]; k < first[static_cast<size_t>(code) + 1]; k++)
                hits.push_back({code, &targets[k]});
        });
        if (hits.size() > 1)
            std::sort(hits.begin(), hits.end());
        char caps[LINEMAX];   // the place name in capitals, made at the first hit that asks for it
        bool capsmade = false;
        for (const hit &h : hits) {
            const target &t = *h.t;
            t.a->hit = true;
            if (r.o.quiet && !t.dir)
                continue;   // --code -q: only whether some line holds it
            const hitmark m = markof(l, h.code);
            if (m.capitals && !capsmade)
                hitname(caps, l.text, l.namelen, true);
            capsmade |= m.capitals;
            const char *nm = m.capitals ? caps : l.text;
            if (t.dir)
                tofile(*t.dir, t.slot, m, nm, l.namelen);
            else if (r.o.json)
                tojson(*t.a, t.slot, m, nm, l);
            else
                tolines(heads.data() + t.head, t.headlen, m, nm, l.namelen);
        }
    }

    // The lines of tolines() as objects, with their parts named.
    void tojson(const ask &a, int slot, const hitmark &m, const char *nm, const hitline &l)
    {
        const bool bycode = r.o.m == BYCODE;
        const char *file = a.got->files[slot];
        const char *code = a.got->table[slot].text;
        for (int sub = m.sub ? 1 : 0; sub >= 0; sub--) {
            std::string text;
            if (sub) {
                text.assign(m.sub, m.sublen);
                text += " - ";
            }
            text.append(nm, l.namelen);
            jsonline j(&r.out.text);
            if (bycode)
                j.bytes("code", a.name).bytes("file", file, strlen(file));
            else
                j.bytes("name", a.name).bytes("file", file, strlen(file));
            j.bytes("kind", sub ? "subclass" : "class", sub ? 8 : 5);
            if (!bycode)
                j.bytes("code", code, strlen(code));
            j.bytes("place", l.text, l.namelen).bytes("text", text).flag("capitals", m.capitals);
            if (sub)
                j.bytes("subclass", m.sub, m.sublen);
            else
                j.null("subclass");
            j.number("line", l.line);
            j.end();
            r.out.flush(false);
        }
    }

    void tolines(const char *head, size_t headlen, const hitmark &m, const char *nm, size_t n)
    {
        if (m.sub) {
            subtext.assign(m.sub, m.sublen);
            subtext += " - ";
            subtext.append(nm, n);
            r.out.line(head, headlen, subtext.data(), subtext.size());
        }
        r.out.line(head, headlen, nm, n);
    }

    void tofile(folder &f, int slot, const hitmark &m, const char *nm, size_t n)
    {
        if (!f.ok)
            return;
        const bool shut = !f.files.fp[slot] && f.files.made[slot];
        if (shut && r.open >= r.most)
            parkall(r);
        char line[LINEBUF + 3], lines[HITMAX];
        const size_t len = nameline(line, nm, n, false);   // nm is in capitals already where it must be
        resultwrite(&f.files, slot, lines, hitlines(lines, line, len, m.sub, m.sublen));
        if (shut && f.files.fp[slot])
            r.open++;
    }
};

// The scan, for every class code of every name at once, into the sink.
template <class Sink>
int scanwith(run &r, Sink &sink)
{
    codematch m;
    matchclear(&m);
    std::unordered_map<std::string, int> index;
    std::vector<std::vector<std::pair<int, int>>> users;   // by code: (name, entry), in order
    for (size_t k = 0; k < r.asks.size(); k++) {
        ask &a = r.asks[k];
        if (!a.answered() || !a.got || (a.got->dir && !a.got->dir->ok))
            continue;
        for (int i = 0; i <= a.last; i++) {
            if (!isdigit09(static_cast<unsigned char>(a.got->table[i].text[0])))
                continue;
            auto at = index.emplace(a.got->table[i].text, 0);
            if (at.second) {
                at.first->second = matchadd(&m, a.got->table[i].text);
                users.emplace_back();
            }
            users[static_cast<size_t>(at.first->second)].push_back({static_cast<int>(k), i});
        }
    }
    if (m.text.empty())
        return 0;
    matchdone(&m);
    sink.aim(users);
    rewind(r.dict);
    return scanmatch(r.dict, m, sink, &r.walk, nullptr, r.o.json);
}

int scan(run &r)
{
    if (r.o.m == RELATED) {
        std::vector<relask *> asks;
        for (ask &a : r.asks) {
            if (!a.answered() || !a.got || a.classes < 2)
                continue;
            a.rel = {a.key, a.got->table, a.last, {}};
            asks.push_back(&a.rel);
        }
        return asks.empty() ? 0 : related(r.dict, asks, &r.walk, r.o.json);
    }
    looksink sink(r);
    return scanwith(r, sink);
}

// --related: each name's entries, most codes shared first, ties in the
// order of the dictionary.
void printrelated(run &r)
{
    for (ask &a : r.asks) {
        for (const relative &k : a.rel.kin) {
            if (r.o.json) {
                std::string codes = "[";
                for (size_t at = 0; at <= k.codes.size();) {
                    size_t slash = k.codes.find('/', at);
                    if (slash == std::string::npos)
                        slash = k.codes.size();
                    codes += at ? ", " : "";
                    jsonbytes(k.codes.data() + at, slash - at, &codes);
                    at = slash + 1;
                }
                codes += "]";
                jsonline j(&r.out.text);
                j.bytes("name", a.name).number("count", static_cast<size_t>(k.count)).bytes("place", k.place);
                j.raw("codes", codes).number("line", k.line).end();
                r.out.flush(false);
                continue;
            }
            const std::string n = std::to_string(k.count);
            r.out.row({{a.name.data(), a.name.size()}, {n.data(), n.size()},
                       {k.place.data(), k.place.size()}, {k.codes.data(), k.codes.size()}});
        }
        a.rel.kin.clear();
        a.rel.kin.shrink_to_fit();
    }
}

// True when the dictionary is not as it was when the lookups began: an
// answer read from it may be wrong.
bool changed(run &r)
{
    filestamp after;
    return r.stamped && stampof(r.dict, &after) && (after.size != r.before.size || after.mtime != r.before.mtime);
}

const char changedwhy[] = "changed while it was read";

// Why the names not answered were not, on standard error; READERROR, or
// ENDOFFILE when the dictionary changed meanwhile, before anything is said.
int explainall(run &r)
{
    std::vector<miss> misses;
    misses.reserve(r.asks.size());
    for (const ask &a : r.asks) {
        if (!a.unknown())
            continue;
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
    if (sorted.empty())
        return 0;
    rewind(r.dict);
    if (!sorted.empty() && explain(r.dict, sorted, &r.walk) == READERROR)
        return READERROR;
    if (changed(r))
        return ENDOFFILE;
    size_t next = 0;
    for (size_t k = 0; k < r.asks.size(); k++)
        if (r.asks[k].unknown())
            r.misses[k] = std::move(misses[next++]);
    return 0;
}

// Why each name or code not answered was not, and which names of
// --related have too few class codes, on standard error in the order
// given, once the answers are out.
void saymisses(run &r)
{
    if (!r.o.json)
        r.out.sync();
    for (size_t k = 0; k < r.asks.size(); k++) {
        const ask &a = r.asks[k];
        std::string q = "\"";
        quotebytes(a.name.data(), a.name.size(), &q);
        q += '"';
        std::string why;
        const char *result = nullptr;
        if (a.toolong) {
            why = q + ": too long: a name has at most " + std::to_string(WORDMAX) + " characters";
            result = "too long";
        } else if (a.unknown()) {
            why = explanation(r.misses[k], r.o.dict);
            result = a.result == NOTCODED ? "not coded" : "not found";
        } else if (a.result == RELCODE) {
            why = "code " + q + ": is a relationship code; no class file lists it";
            result = "relationship code";
        } else if (a.result == NOENTRY) {
            why = "code " + q + ": no entry holds it";
            result = "no entry";
        } else if (r.o.m == RELATED && a.answered() && a.got && a.classes < 2) {
            why = q + ": fewer than two class codes; its class file lists every name that shares one";
            result = "too few class codes";
        } else {
            continue;
        }
        if (!r.o.json) {
            fprintf(stderr, "topolook: %s\n", why.c_str());
            continue;
        }
        // Said on standard output instead, with its parts named.
        const miss &m = r.misses[k];
        std::string near = "[";
        for (const miss::near &n : m.nearest) {
            std::string one;
            jsonline j(&one);
            j.bytes("name", n.name).number("line", n.line);
            j.end();
            one.pop_back();   // its line end: it is a value, not a line
            near += (near.size() > 1 ? ", " : "") + one;
        }
        near += "]";
        jsonline j(&r.out.text);
        j.bytes(r.o.m == BYCODE ? "code" : "name", a.name).bytes("result", result, strlen(result)).bytes("explanation", why);
        j.raw("suggestions", near);
        // The line the lookup stops at, where it stops at one.
        const size_t stop = a.unknown() && m.result != ENDOFFILE ? m.stopline : a.result == FOUND ? a.line : 0;
        if (stop)
            j.number("line", stop);
        else
            j.null("line");
        j.end();
        r.out.flush(false);
    }
}

int lookall(const options &o, bool outclosed)
{
    std::unique_ptr<run> rp(new run(o));   // its walker is large: not on the stack
    run &r = *rp;
    r.out.tty = conttyout();
    r.out.closed = outclosed;
    // Room for a block and the line that fills it, once: grown step by
    // step, the block would be copied and its pages touched anew each time.
    r.out.text.reserve((1 << 16) + 4 * size_t{LINEBUF});

    // The dictionary: a regular file, or standard input copied once.
    const char *why = nullptr;
    if (isdash(o.dict)) {
        r.dict = stdincopy();
        if (!r.dict)
            return fatal(r.t, "-", strerror(errno));
    } else if (!(r.dict = openread(o.dict, &why))) {
        return fatal(r.t, o.dict, why);
    }
    std::vector<given> names;
    for (const std::string &n : o.names)
        names.push_back({n, o.m != BYCODE && n.size() > size_t{WORDMAX}});
    if (o.fromstdin && !(o.m == BYCODE ? readcodes(&names) : readnames(&names)))
        return fatal(r.t, "standard input", strerror(errno));
    if (o.m == BYCODE) {
        for (given &g : names) {
            std::string bad;
            if (!ascode(&g.name, &bad))
                return badusage(bad);
        }
    }

    // Each name once, in the order first given. Its codes are kept unless
    // only the exit status is asked for.
    const bool keep = !o.quiet || o.dir || o.m == BYCODE;
    r.asks.reserve(names.size());
    std::unordered_map<std::string, size_t> seen;
    for (const given &g : names) {
        if (!seen.emplace(g.name, r.asks.size()).second)
            continue;
        ask a;
        a.name = g.name;
        a.key = g.name + "*";
        a.toolong = g.toolong;
        if (keep && !a.toolong)
            a.got.reset(new answer);
        r.asks.push_back(std::move(a));
    }

    r.stamped = stampof(r.dict, &r.before);
    if (o.m == BYCODE) {
        for (ask &a : r.asks) {
            // The code as the only code of an entry: the file it fills.
            snprintf(a.got->table[0].text, sizeof a.got->table[0].text, "%s", a.name.c_str());
            a.got->table[0].cf = 0;
            a.last = 0;
            namefiles(a.got->table, a.last, a.got->files);
            a.result = isdigit09(static_cast<unsigned char>(a.name[0])) ? int{FOUND} : int{RELCODE};
            r.t.missed = r.t.missed || a.result != FOUND;
        }
    } else if (lookups(r) == READERROR) {
        return fatal(r.t, o.dict, strerror(errno));
    }
    if (o.m == RELATED) {
        for (ask &a : r.asks)
            for (int i = 0; a.answered() && a.got && i <= a.last; i++)
                a.classes += isdigit09(static_cast<unsigned char>(a.got->table[i].text[0]));
    }
    if (o.m == NAMES && !o.dir && !o.quiet)
        printcodes(r);
    if (o.dir) {
        r.most = static_cast<size_t>(streamsleft());
        if (!makefolders(r))
            return exitstatus(r.t);
    }
    const bool scanned = o.m == BYCODE || o.dir || (!o.codes && !o.quiet);
    if (scanned && scan(r) == READERROR) {
        const int e = errno;
        dropbuilding();
        return fatal(r.t, o.dict, strerror(e));
    }
    if (changed(r)) {
        dropbuilding();
        return fatal(r.t, o.dict, changedwhy);
    }
    if (o.m == BYCODE) {
        for (ask &a : r.asks) {
            if (a.answered() && !a.hit) {
                a.result = NOENTRY;
                r.t.missed = true;
            }
        }
    }
    if (o.dir)
        finishfolders(r);
    if (o.m == RELATED)
        printrelated(r);
    // Made only where something is said: a batch of -q touches no page
    // it does not need, and each first touch costs.
    if (!o.quiet)
        r.misses.resize(r.asks.size());
    if (r.t.missed && !o.quiet) {
        const int e = explainall(r);
        if (e != 0)
            return fatal(r.t, o.dict, e == READERROR ? strerror(errno) : changedwhy);
    }
    if (!o.quiet)
        saymisses(r);
    fclose(r.dict);
    r.out.sync();
    if (r.out.failed) {
        r.t.trouble = true;
        if (r.out.err != EPIPE)   // nobody reads the answer any more: no word
            say("standard output", strerror(r.out.err));
    }
    return exitstatus(r.t);
}

} // namespace

int main(int argc, char **argv)
{
    const int closed = stdopen();
    sizelimitfails();
    std::vector<std::string> args = conargs(argc, argv);
    options o;
    bool opts = true;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string &a = args[i];
        // An option's value is a path: the program's own argument, in the
        // code page every other program's paths are in (on Windows the
        // ANSI one); only the names are taken as the console types them.
        auto value = [&]() -> const char * { return ++i == args.size() ? nullptr : argv[i]; };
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
                   "  -k, --code             each argument is a code: the lines of its class\n"
                   "                         file, CODE<TAB>FILE<TAB>TEXT\n"
                   "  -r, --related          the entries that share two or more class codes\n"
                   "                         with each NAME's, most first:\n"
                   "                         NAME<TAB>SHARED<TAB>PLACE<TAB>CODES\n"
                   "  --json                 one JSON object a line for each line, and for\n"
                   "                         each name or code not answered\n"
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
        } else if (opts && a == "--json") {
            o.json = true;
        } else if (opts && (a == "-k" || a == "--code" || a == "-r" || a == "--related")) {
            const mode m = a == "-k" || a == "--code" ? BYCODE : RELATED;
            if (o.m != NAMES && o.m != m)
                return badusage("--code and --related do not go together");
            o.m = m;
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
    if (o.json && o.quiet)
        return badusage("--json and -q do not go together");
    if (o.codes && o.m != NAMES)
        return badusage(std::string("-c does not go with ") + (o.m == BYCODE ? "--code" : "--related"));
    if (o.dir && o.m == RELATED)
        return badusage("-w does not go with --related");
    if (o.names.empty() && !o.fromstdin)
        return badusage(o.m == BYCODE ? "no CODE to list" : "no NAME to look up");
    if (o.fromstdin && isdash(o.dict))
        return badusage("-D - and - both read standard input");
    try {
        return lookall(o, (closed & 2) != 0);
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "topolook: %s: out of memory\n", o.dict);
        return 2;
    }
}
