// topolook's asks: reading the names and codes, and their lookups.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "console/console.h"
#include "look/asks.h"

const char changedwhy[] = "changed while it was read";

void outcome::fail(const std::string &what, const char *why)
{
    said = saidpath(what) + ": " + why;
    if (!quiet)
        fprintf(stderr, "topolook: %s\n", said.c_str());
    trouble = true;
}

std::string asname(const char *p, size_t n)
{
    const char *nul = static_cast<const char *>(memchr(p, '\0', n));
    if (nul)
        n = static_cast<size_t>(nul - p);
    else if (n > 0 && p[n - 1] == '\r')
        n--;
    return std::string(p, n);
}

namespace {

// A name given, whether it is too long to be typed, and where it was read:
// its line of standard input, or 0 for the command line.
struct given {
    std::string name;
    bool toolong;
    size_t line;
};

// Calls take(line, n) for each line of standard input but the blank ones
// (empty, or a CR alone), with its bytes as read, without its LF, and its
// number. False when reading failed.
template <class F>
bool eachline(F take)
{
    std::string line;
    size_t n = 0;
    int c;
    while ((c = getchar()) != EOF) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        n++;
        if (!line.empty() && line != "\r")
            take(line, n);
        line.clear();
    }
    if (!line.empty() && line != "\r")
        take(line, n + 1);
    return !ferror(stdin);
}

// Reads the names, one a line, from standard input, each taken exactly as
// topo takes a typed line: a CR LF's CR dropped, a NUL ending the name, a
// line too long for a name too long even when a NUL would end it sooner
// (kept whole, for the message, without that CR).
// With whole, a name of any length, cut as a code is.
bool readnames(std::vector<given> *names, bool whole)
{
    return eachline([&](std::string &line, size_t n) {
        size_t len = 0;
        if (whole) {
            names->push_back({asname(line.data(), line.size()), false, n});
        } else if (typedline(line.data(), line.size(), &len) != 0) {
            if (line.back() == '\r')
                line.pop_back();
            names->push_back({line, true, n});
        } else {
            names->push_back({line.substr(0, len), false, n});
        }
    });
}

// Reads the codes of --code from standard input, one a line, each taken as
// a line of the dictionary is: a CR LF's CR dropped, a NUL ending it.
bool readcodes(std::vector<given> *codes)
{
    return eachline([&](const std::string &line, size_t n) { codes->push_back({asname(line.data(), line.size()), false, n}); });
}

} // namespace

bool ascode(std::string *code, std::string *why)
{
    if (code->find('/') != std::string::npos) {
        *why = ": a code holds no '/'";
        return false;
    }
    char text[CODEMAX + 1];
    snprintf(text, sizeof text, "%.*s", static_cast<int>(std::min(code->size(), size_t{CODEMAX})), code->c_str());
    cutmarks(text);
    if (!text[0]) {
        *why = ": empty once its marks are cut";
        return false;
    }
    *code = text;
    return true;
}

namespace {

// Each code of --code as the only code of an entry: the file it fills.
void codeasks(batch &b)
{
    for (ask &a : b.asks) {
        if (a.res == result::notacode) {
            b.t.missed = true;
            continue;
        }
        snprintf(a.got->table[0].text, sizeof a.got->table[0].text, "%s", a.name.c_str());
        a.got->table[0].cf = 0;
        a.last = 0;
        namefiles(a.got->table, a.last, a.got->files);
        // A relationship code's entries are listed, each as RELSHIP.DOC
        // has it; no folder of topo's files holds them.
        a.rel = !isclasscode(a.name.c_str());
        if (a.rel)
            snprintf(a.got->files[0], sizeof a.got->files[0], "%s", relname);
        a.res = a.rel && b.o.dir ? result::relcode : result::found;
        b.t.missed = b.t.missed || a.res != result::found;
    }
}

} // namespace

bool opendict(batch &b)
{
    const char *why = nullptr;
    if (strcmp(b.o.dict, "-") == 0) {
        b.dict = stdincopy();
        if (!b.dict) {
            b.t.fail("-", strerror(errno));
            return false;
        }
    } else if (!(b.dict = openread(b.o.dict, &why))) {
        b.t.fail(b.o.dict, why);
        return false;
    }
    return true;
}

int readasks(batch &b)
{
    const bool bycode = b.s.bycode;
    std::vector<given> names;
    for (const std::string &n : b.o.names)
        names.push_back({n, !bycode && !b.o.wholename && n.size() > size_t{WORDMAX}, 0});
    if (b.o.fromstdin && !(bycode ? readcodes(&names) : readnames(&names, b.o.wholename))) {
        b.t.fail("standard input", strerror(errno));
        return b.t.status();
    }
    // A code that cannot be asked is a usage error on the command line;
    // read from standard input, it is said with its line and not answered.
    std::vector<std::string> unusable(names.size());
    if (bycode) {
        for (size_t k = 0; k < names.size(); k++) {
            given &g = names[k];
            std::string bad;
            if (ascode(&g.name, &bad))
                continue;
            if (g.line == 0) {
                std::string q = "code \"";
                quotebytes(g.name.data(), g.name.size(), &q, conutf8());
                return badusage(q + '"' + bad);
            }
            unusable[k] = bad;
        }
    }
    // Each name once, in the order first given.
    b.asks.reserve(names.size());
    std::unordered_map<std::string, size_t> seen;
    for (size_t k = 0; k < names.size(); k++) {
        const given &g = names[k];
        ask a;
        if (!unusable[k].empty()) {
            a.name = g.name;
            a.res = result::notacode;
            a.said = unusable[k];
            a.inputline = g.line;
            b.asks.push_back(std::move(a));
            continue;
        }
        if (!seen.emplace(g.name, b.asks.size()).second)
            continue;
        a.name = g.name;
        a.key = g.name + "*";
        if (g.toolong)
            a.res = result::toolong;
        // A code's table is its own; a name's is made once its entry is
        // found: a batch of names mostly not found touches no page for
        // them.
        if (b.s.keepcodes && !g.toolong && bycode)
            a.got.reset(new answer);
        b.asks.push_back(std::move(a));
    }
    return -1;
}

bool lookups(batch &b)
{
    b.stamped = stampof(b.dict, &b.before);
    if (b.s.bycode) {
        codeasks(b);
        return true;
    }
    std::vector<lookreq> reqs(b.asks.size());
    std::vector<lookreq *> order;
    for (size_t k = 0; k < b.asks.size(); k++) {
        ask &a = b.asks[k];
        if (a.res == result::toolong)
            continue;
        reqs[k] = {a.key.data(), static_cast<int>(a.key.size()), nullptr, -1, NOTFOUND, 0};
        if (b.s.keepcodes) {
            reqs[k].tablefor = [](void *ctx) {
                ask &found = *static_cast<ask *>(ctx);
                found.got.reset(new answer);
                return found.got->table;
            };
            reqs[k].ctx = &a;
        }
        if (b.o.entries)
            reqs[k].entry = &a.entry;
        order.push_back(&reqs[k]);
    }
    auto bykey = [](const lookreq *x, const lookreq *y) {
        return bytecmp(x->key, static_cast<size_t>(x->keylen), y->key, static_cast<size_t>(y->keylen)) < 0;
    };
    std::sort(order.begin(), order.end(), bykey);
    if (lookupmany(b.dict, order.data(), order.size(), &b.walk, b.s.lines) == READERROR)
        return false;
    for (size_t k = 0; k < b.asks.size(); k++) {
        ask &a = b.asks[k];
        if (a.res == result::toolong) {
            b.t.missed = true;
            continue;
        }
        a.looked = reqs[k].result;
        a.res = reqs[k].result == FOUND ? result::found : reqs[k].result == NOTCODED ? result::notcoded : result::notfound;
        a.line = reqs[k].line;
        if (!a.answered()) {
            b.t.missed = true;
            continue;
        }
        if (!a.got)
            continue;   // -q alone: the codes are not kept
        a.last = reqs[k].last;
        cutcodes(a.got->table, &a.last);
        namefiles(a.got->table, a.last, a.got->files);
        if (b.s.kin) {
            for (int i = 0; i <= a.last; i++)
                a.classes += isclasscode(a.got->table[i].text);
            if (a.classes < 2)
                a.res = result::fewclasses;
        }
    }
    return true;
}

bool changed(const batch &b)
{
    filestamp after;
    return b.stamped && stampof(b.dict, &after) && (after.size != b.before.size || after.mtime != b.before.mtime);
}

int findkin(batch &b)
{
    std::vector<kinask *> asks;
    for (ask &a : b.asks) {
        if (a.res != result::found || !a.got)
            continue;
        a.kins = {a.key, a.got->table, a.last, {}};
        asks.push_back(&a.kins);
    }
    return asks.empty() ? 0 : kinscan(b.dict, asks, &b.walk, b.s.lines);
}

void nohits(batch &b)
{
    for (ask &a : b.asks) {
        if (a.answered() && !a.hit) {
            a.res = result::noentry;
            b.t.missed = true;
        }
    }
}
