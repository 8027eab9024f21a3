// The dictionary check: each line read as topo reads it, and every finding
// said as a compiler says it.
#include "check/check.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "dictionary/dictionary.h"
#include "vector/bits.h"

namespace {

// How a pass reads the dictionary.
enum passmode {
    COUNT,     // the first pass: counts, holds its findings back, keeps what it can
    COLLECT,   // only where the lookups stop, when the first pass kept neither list
    PRINT,     // says every finding, in line order
};

// A line larger than every line before it: the only kind of line where a
// lookup can stop short of its entry (see reach()).
struct record {
    uint64_t head;      // its first 8 bytes as one number, for a quick compare
    std::string text;   // as topo reads it
    size_t line;
    size_t blocked;     // the entries whose lookup stops here, not by the same name
    size_t first, last; // the first and the last of them
};

// What a pass knows of the lookups that stop early. Two ways to know it,
// and the one that takes less memory is used: the keys of the entries that
// cannot be found (few in a nearly sorted file), resolved at the line that
// does not sort below each as the lines go by; or the record lines (few in
// a shuffled file), in which each such entry's stop is looked up at once.
// The first pass keeps both while each is within SLACK of the other's
// count, so a sorted file keeps nothing beyond a few lines.
const size_t SLACK = 64;

// Findings the first pass holds back, since a later stop line may have to
// be said before them; past this many bytes it stops holding, and a
// printing pass says them all.
const size_t HELDMAX = 1 << 16;

struct checkstate {
    passmode mode;
    const char *name;
    FILE *out;
    checkcount *count;
    linewalk *walk;   // the caller's
    bool all;        // also say every entry that cannot be found
    bool quick;      // tell the usual entry's fields from the masks
    size_t line;     // the line being checked, from 1

    // The largest line so far, as topo reads it: a lookup stops at the
    // first line that does not sort below its key, so an entry whose key
    // this line does not sort below can never be reached. maxline points
    // into the walker's buffer, or at kept, where it is copied before the
    // walker moves the bytes it points at.
    const char *maxline;
    size_t maxlen;
    bool any;
    char kept[LINEMAX + 1 + OVERREAD];

    lineend firstend;   // the first line end of the file, to tell a mix
    size_t firstendline;
    bool mixsaid;

    size_t nrecords, nbad;   // record lines, entries that cannot be found
    bool keepkeys, keeprecords;
    std::multimap<std::string, size_t> keys;   // key of each entry that cannot be found, and its line
    std::vector<record> records;
    struct stop {
        size_t line;
        bool same;   // that line has the same name
    };
    std::map<size_t, stop> stops;   // resolved keys, by their entry's line, for saying them
    std::map<size_t, record> groups; // resolved keys, by their stop line: blocked, first, last

    // With the records: the entries whose lookup stops at a line of the
    // same name, and where, so the printing pass needs no search for the
    // others; while there are at most SLACK more of them than records.
    std::vector<std::pair<size_t, size_t>> sames;
    bool keepsames;
    size_t nextsame;   // in the printing pass: the next of them
    size_t nextrecord; // in the printing pass: the next record

    std::string held;   // the first pass's findings
    bool heldover;      // more than HELDMAX of them: not held
};

// One line as the checker looks at it: its bytes as the walker handed them
// out, and where in it the few bytes stand that ask for a closer look.
struct lineview {
    const char *p;     // the line; len bytes, cut of them as topo reads it
    size_t len, cut, whole;
    lineend end;
    linebits b;
    const char *star, *laststar;   // the first and the last '*', or null
    size_t keylen;                 // the name and its '*', 0 without '*'
};

// Bytes as a quoted text in a finding: at most SHOWMAX of them, "..."
// after the quote when there is more (more than n when more is set).
// Anything but printable ASCII is shown as an escape, so a finding never
// sends a control sequence to the terminal.
const size_t SHOWMAX = 40;

std::string quote(const char *p, size_t n, bool more = false)
{
    std::string s = "\"";
    size_t shown = n < SHOWMAX ? n : SHOWMAX;
    quotebytes(p, shown, &s);
    s += '"';
    if (shown < n || more)
        s += "...";
    return s;
}

void finding(checkstate &st, bool error, const char *fmt, ...) TOPO_PRINTF(3, 4);

void finding(checkstate &st, bool error, const char *fmt, ...)
{
    if (st.mode == COLLECT || (st.mode == COUNT && st.heldover))
        return;
    // A file name has no bound but the system's: the finding is made as
    // long as it needs to be.
    std::string text = st.name;
    char head[64];
    snprintf(head, sizeof head, ":%llu: %s: ", static_cast<unsigned long long>(st.line), error ? "error" : "warning");
    text += head;
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    char msg[512];
    const int n = vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    if (n >= 0 && static_cast<size_t>(n) < sizeof msg) {
        text += msg;
    } else if (n > 0) {
        const size_t at = text.size();
        text.resize(at + static_cast<size_t>(n) + 1);
        vsnprintf(&text[at], static_cast<size_t>(n) + 1, fmt, again);
        text.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
    if (st.mode == PRINT) {
        fputs(text.c_str(), st.out);
        putc('\n', st.out);
    } else if (st.held.size() + text.size() < HELDMAX) {
        (st.held += text) += '\n';
    } else {
        st.heldover = true;
        st.held.clear();
    }
    if (error) {
        st.count->errors++;
        st.count->said++;
    } else {
        st.count->warnings++;
    }
}

// A code as the code preparation leaves it.
std::string bare(const char *p, size_t n)
{
    return std::string(p, barelen(p, n));
}

// The first bit of m at or after from and before to; to when none. Most
// lines are short enough for the first word alone.
inline size_t nextbit(const uint64_t m[2], size_t from, size_t to)
{
    if (from < 64) {
        uint64_t x = m[0] & ~uint64_t{0} << from;
        if (x) {
            size_t k = static_cast<size_t>(lowbit(x));
            return k < to ? k : to;
        }
        from = 64;
    }
    if (from < to) {
        uint64_t x = m[1] & ~uint64_t{0} << (from - 64);
        if (x) {
            size_t k = 64 + static_cast<size_t>(lowbit(x));
            return k < to ? k : to;
        }
    }
    return to;
}

// The last bit of m before to; to when none.
size_t lastbit(const uint64_t m[2], size_t to)
{
    for (size_t w = (to + 63) / 64; w-- > 0;) {
        uint64_t x = m[w];
        if (w == to / 64)
            x &= (uint64_t{1} << (to % 64)) - 1;
        if (x)
            return w * 64 + static_cast<size_t>(highbit(x));
    }
    return to;
}

// The bits set in x, without a call: SSE2 has no instruction for it.
inline unsigned bitcount(uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

inline bool bitat(const uint64_t m[2], size_t k)
{
    return (m[k / 64] >> (k % 64)) & 1;
}


// The code fields of an entry, as the lookup puts them in the code table:
// found from the places of the '/' in the line, b.
void checkcodes(checkstate &st, const char *l, size_t len, size_t keylen, const linebits &b)
{
    size_t flen;
    const char *p = codefields(l, len, keylen, &flen);
    if (!p)
        return;   // not coded: the lookup says so itself
    const size_t start = static_cast<size_t>(p - l), end = start + flen;
    if (st.quick && end < 64 && flen <= size_t{CODEMAX}) {
        // The usual entry, told from its '/' alone: no more than NCODES
        // fields, none empty, none that begins with 0, none too long.
        const uint64_t range = ((uint64_t{1} << end) - 1) & ~((uint64_t{1} << start) - 1);
        const uint64_t slashes = b.slash[0] & range;
        const uint64_t starts = ((slashes << 1) | uint64_t{1} << start) & range;   // each field's first byte
        const uint64_t ends = ((slashes >> 1) | uint64_t{1} << (end - 1)) & range;   // each field's last byte
        const bool empty = (starts & slashes) != 0 || (slashes >> (end - 1) & 1) != 0;
        if (!empty && (starts & b.zero[0]) == 0 && ((starts | ends) & b.blank[0]) == 0 && bitcount(slashes) < NCODES)
            return;
    }
    int k = 0;
    for (size_t from = start;;) {
        const size_t to = nextbit(b.slash, from, end);   // the field [from, to)
        const size_t n = to - from;
        const char *f = l + from;
        if (++k > NCODES) {
            finding(st, true, "entry has more than %d code fields; topo keeps the first %d, so %s is ignored",
                    NCODES, NCODES, quote(f, end - from).c_str());
            return;
        }
        if (n == 0) {
            finding(st, false, "empty code field; it becomes an empty line in RELSHIP.DOC");
        } else if (bitat(b.zero, from)) {
            finding(st, false, "code %s begins with 0; it names no class and goes to a NOCLASS file",
                    quote(f, n).c_str());
        }
        // A blank at either end of a code is easily typed and never seen.
        if (n > 0 && bitat(b.blank, from))
            finding(st, false, "code %s begins with a blank; topo takes it for a relationship code and writes it to RELSHIP.DOC",
                    quote(f, n).c_str());
        else if (n > 0 && bitat(b.blank, to - 1) && isdigit09(static_cast<unsigned char>(*f)))
            finding(st, false, "code %s ends with a blank; topo looks for it with the blank, so a line that has the code without it is not in its class file",
                    quote(f, n).c_str());
        else if (n > 0 && bitat(b.blank, to - 1))
            finding(st, false, "code %s ends with a blank, which RELSHIP.DOC keeps", quote(f, n).c_str());
        if (n > size_t{CODEMAX}) {
            std::string kept = bare(f, CODEMAX), whole = bare(f, n);
            if (kept != whole)
                finding(st, true, "code %s is cut to its first %d characters, so topo looks for %s",
                        quote(f, n).c_str(), CODEMAX, quote(kept.data(), kept.size()).c_str());
        }
        if (to == end)
            return;
        from = to + 1;
    }
}

// Looks at the line the walker handed out: the line scan.
void viewline(lineview &v, const linewalk &w)
{
    v.p = w.line;
    v.len = w.len;
    v.cut = w.cut;
    v.whole = w.whole;
    v.end = w.eol;
    linescan(v.p, v.cut, &v.b);
    const size_t starat = nextbit(v.b.star, 0, v.cut);
    v.star = starat < v.cut ? v.p + starat : nullptr;
    v.laststar = v.star ? v.p + lastbit(v.b.star, v.cut) : nullptr;
    v.keylen = v.star ? starat + 1 : 0;
}

// The first 8 bytes of n at p (fewer: the rest 0) as one number whose
// order is the bytes' order; lines hold no NUL, so a shorter line still
// sorts first. 8 bytes at p must be readable.
inline uint64_t headof(const char *p, size_t n)
{
    uint64_t h;
    memcpy(&h, p, sizeof h);
    const uint16_t one = 1;
    if (*reinterpret_cast<const unsigned char *>(&one) == 1)
        h = swap64(h);   // the first byte the highest
    return n >= 8 ? h : h & ~(~uint64_t{0} >> (8 * n));
}

// The lookup stops at the first line that does not sort below its key:
// a record (a line above all before it), since the lines before it sort
// below the key and it does not. Binary search over the records so far,
// which increase; records.size() when none is that line.
size_t stopamong(const checkstate &st, const char *key, size_t keylen)
{
    const uint64_t head = headof(key, keylen);
    size_t lo = 0, hi = st.records.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        const record &r = st.records[mid];
        if (r.head < head || (r.head == head && bytecmp(r.text.data(), r.text.size(), key, keylen) < 0))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Reachability, by the largest line so far: returns true for an entry that
// cannot be found. Keeps the record lines and the keys while they are kept,
// and, with the records, where each such entry's lookup stops.
bool reach(checkstate &st, const lineview &v)
{
    // Where the line and the largest line so far part: that tells both
    // whether the line is the new largest, and whether the largest does
    // not sort below the key.
    const unsigned char *u = reinterpret_cast<const unsigned char *>(v.p);
    const unsigned char *mx = reinterpret_cast<const unsigned char *>(st.maxline);
    const size_t both = v.cut < st.maxlen ? v.cut : st.maxlen;
    const size_t common = commonlen(v.p, st.maxline, both);
    const bool larger = !st.any || (common < both ? u[common] > mx[common] : v.cut > st.maxlen);
    const bool bad = v.star && st.any && (common >= v.keylen || (common < st.maxlen && mx[common] > u[common]));
    if (larger) {
        st.maxline = v.p;
        st.maxlen = v.cut;
        st.any = true;
    }
    if (st.mode == COUNT) {
        st.nrecords += larger;
        st.nbad += bad;
        if (st.keepkeys && st.nbad > st.nrecords + SLACK) {
            st.keepkeys = false;
            st.keys.clear();
        }
        if (st.keeprecords && st.nrecords > st.nbad + SLACK) {
            st.keeprecords = false;
            st.records.clear();
            st.sames.clear();
        }
    }
    if (larger && st.keeprecords && st.mode != PRINT)
        st.records.push_back({headof(v.p, v.cut), std::string(v.p, v.cut), st.line, 0, 0, 0});   // the line can be read past its end
    if (bad && st.keepkeys && st.mode != PRINT)
        st.keys.emplace(std::string(v.p, v.keylen), st.line);
    if (bad && st.keeprecords && st.mode != PRINT) {
        record &r = st.records[stopamong(st, v.p, v.keylen)];
        if (keycmp(r.text.data(), r.text.size(), v.p, static_cast<int>(v.keylen)) != 0) {
            if (r.blocked++ == 0)
                r.first = st.line;
            r.last = st.line;
        } else if (st.keepsames) {
            st.sames.push_back({st.line, r.line});
            if (st.sames.size() > st.records.size() + SLACK) {
                st.keepsames = false;
                st.sames.clear();
            }
        }
    }
    return bad;
}

// In the printing pass, with the keys: the lookups that stop at this line,
// every key still looking that the line does not sort below. All of them
// belong to later lines.
void stophere(checkstate &st, const lineview &v)
{
    while (!st.keys.empty()) {
        auto first = st.keys.begin();
        const std::string &k = first->first;
        const int d = keycmp(v.p, v.cut, k.data(), static_cast<int>(k.size()));
        if (d < 0)
            break;
        const bool same = d == 0;
        st.stops.emplace(first->second, checkstate::stop{st.line, same});
        if (!same) {
            record &g = st.groups[st.line];
            const size_t entry = first->second;
            g.first = g.blocked++ == 0 ? entry : std::min(g.first, entry);
            g.last = std::max(g.last, entry);
        }
        st.keys.erase(first);
    }
}

// In the printing pass: where the lookup for the entry of this line stops.
checkstate::stop stopof(checkstate &st, const lineview &v)
{
    if (!st.records.empty() && st.keepsames && !st.all) {
        // Only a name entered twice is said: known without a search.
        if (st.nextsame < st.sames.size() && st.sames[st.nextsame].first == st.line)
            return {st.sames[st.nextsame++].second, true};
        return {0, false};
    }
    if (!st.records.empty()) {
        const record &r = st.records[stopamong(st, v.p, v.keylen)];
        return {r.line, keycmp(r.text.data(), r.text.size(), v.p, static_cast<int>(v.keylen)) == 0};
    }
    auto at = st.stops.find(st.line);
    checkstate::stop s = at->second;
    st.stops.erase(at);
    return s;
}

// In the printing pass, at a line where lookups stop: how many entries
// cannot be found because of it, the first and the last.
void saystop(checkstate &st, const lineview &v)
{
    const record *g = nullptr;
    if (!st.records.empty()) {
        // The records stand in line order too.
        if (st.nextrecord < st.records.size() && st.records[st.nextrecord].line == st.line)
            g = &st.records[st.nextrecord++];
    } else {
        auto at = st.groups.find(st.line);
        if (at != st.groups.end())
            g = &at->second;
    }
    if (!g || g->blocked == 0)
        return;
    st.count->outoforder = true;
    const std::string name = v.star ? quote(v.p, v.keylen - 1) : quote(v.p, v.cut);
    const size_t errs = st.count->errors;   // the entries count, not this line
    if (g->blocked == 1)
        finding(st, true, "%s sorts above the entry after it; topo cannot find it (line %llu)", name.c_str(),
                static_cast<unsigned long long>(g->first));
    else
        finding(st, true, "%s sorts above the %llu entries after it; topo cannot find them (lines %llu to %llu)",
                name.c_str(), static_cast<unsigned long long>(g->blocked),
                static_cast<unsigned long long>(g->first), static_cast<unsigned long long>(g->last));
    st.count->errors = errs;
}

// What the bytes of the line do to topo's reading of it: a byte order
// mark, a line too long, a NUL, a CR that ends nothing.
void checkbytes(checkstate &st, const lineview &v)
{
    if (v.len >= 3 && memcmp(v.p, "\xef\xbb\xbf", 3) == 0) {
        if (st.line == 1)
            finding(st, true, "the file begins with a UTF-8 byte order mark, so the first name can never be typed");
        else
            finding(st, true, "line begins with a UTF-8 byte order mark, so its name can never be typed");
    }
    const size_t have = v.len < v.whole ? v.len : v.whole;   // of the characters, at p
    if (v.whole > size_t{LINEMAX})
        finding(st, true, "line is %llu characters long; topo reads only the first %d, so %s is cut off",
                static_cast<unsigned long long>(v.whole), LINEMAX,
                quote(v.p + LINEMAX, have - LINEMAX, v.whole > have).c_str());
    const size_t kept = have < size_t{LINEMAX} ? have : size_t{LINEMAX};
    const char *nul = v.cut < kept ? static_cast<const char *>(memchr(v.p, '\0', kept)) : nullptr;
    if (nul)
        finding(st, true, "NUL byte at column %llu; topo reads the line only up to it, so %s is ignored",
                static_cast<unsigned long long>(nul - v.p + 1),
                quote(nul + 1, static_cast<size_t>(v.p + kept - nul - 1)).c_str());
    const size_t crat = nextbit(v.b.cr, 0, v.cut);
    if (crat < v.cut)
        finding(st, true, "CR without LF at column %llu does not end the line; what follows it belongs to this line",
                static_cast<unsigned long long>(crat + 1));
    const size_t ctlat = nextbit(v.b.ctrl, 0, v.cut);
    if (ctlat < v.cut)
        finding(st, false, "control character %s at column %llu; an editor may hide it, and topo shows it only as a stand-in",
                quote(v.p + ctlat, static_cast<unsigned char>(v.p[ctlat]) == 0xc2 ? 2 : 1).c_str(),
                static_cast<unsigned long long>(ctlat + 1));
}

// What topo makes of the line as an entry: whether it is one, whether the
// lookup reaches it, its codes and its name.
void checkentry(checkstate &st, const lineview &v, bool unreachable)
{
    if (v.cut == 0) {
        finding(st, false, "empty line");
        return;
    }
    if (!v.star) {
        finding(st, true, "line has no '*'; topo never lists it, and its codes never count");
        return;
    }
    if (unreachable && st.mode == PRINT) {
        // Each counts as an error; the line where its lookup stops says the
        // others together, and --all says them one by one too. A name
        // entered twice is a fix of its own: always said.
        const checkstate::stop at = stopof(st, v);
        if (at.same || st.all)
            finding(st, true, "%s cannot be found: the lookup stops at line %llu, %s",
                    quote(v.p, v.keylen - 1).c_str(), static_cast<unsigned long long>(at.line),
                    at.same ? "where the same name stands first" : "which sorts above it");
        else
            st.count->errors++;
    }
    checkcodes(st, v.p, v.cut, v.keylen, v.b);
    if (v.keylen >= 2 && v.p[v.keylen - 2] == ' ')
        finding(st, false, "name %s ends with a blank before its '*'; typed without the blank, it is not found",
                quote(v.p, v.keylen - 1).c_str());
    if (v.keylen - 1 > size_t{WORDMAX})
        finding(st, false, "name is %llu characters long; at most %d can be typed",
                static_cast<unsigned long long>(v.keylen - 1), WORDMAX);
    if (nextbit(v.b.upper, 0, v.keylen - 1) < v.keylen - 1)
        finding(st, false, "name %s has capital letters; the prompt asks for low-case letters",
                quote(v.p, v.keylen - 1).c_str());
    if (v.laststar != v.star)
        finding(st, false, "second '*'; class files list the name up to the last '*', as %s",
                quote(v.p, static_cast<size_t>(v.laststar - v.p)).c_str());
}

// LF and CR LF mixed: said once, at the first line whose end differs from
// the first line's.
void checkend(checkstate &st, const lineview &v)
{
    if (v.end == ENDNONE)
        return;
    if (st.firstendline == 0) {
        st.firstend = v.end;
        st.firstendline = st.line;
    } else if (v.end != st.firstend && !st.mixsaid) {
        st.mixsaid = true;
        finding(st, false, "line ends in %s, but line %llu ends in %s",
                v.end == ENDCRLF ? "CR LF" : "LF alone", static_cast<unsigned long long>(st.firstendline),
                st.firstend == ENDCRLF ? "CR LF" : "LF alone");
    }
}

// Only what the lookups need of the line: its name.
void viewname(lineview &v, const linewalk &w)
{
    v.p = w.line;
    v.cut = w.cut;
    v.star = static_cast<const char *>(memchr(v.p, '*', v.cut));
    v.keylen = v.star ? static_cast<size_t>(v.star - v.p) + 1 : 0;
}

// Checks the line the walker handed out.
void checkline(checkstate &st, const linewalk &w)
{
    st.line++;
    lineview v;
    // Once the first pass has found an entry that cannot be found, a
    // printing pass follows and says every finding: it only counts and
    // follows the lookups from there on.
    const bool namesonly = st.mode == COLLECT || (st.mode == COUNT && st.nbad > 0);
    if (namesonly)
        viewname(v, w);
    else
        viewline(v, w);
    if (st.mode == COUNT) {
        st.count->lines++;
        if (v.star)
            st.count->entries++;
    }
    const bool unreachable = reach(st, v);
    if (namesonly)
        return;
    if (st.mode == PRINT && st.records.empty())
        stophere(st, v);
    checkbytes(st, v);
    if (st.mode == PRINT)
        saystop(st, v);
    checkentry(st, v, unreachable);
    checkend(st, v);
}

// One pass over the dictionary from fp's current position. Returns 0 or
// READERROR.
int checkpass(checkstate &st, FILE *fp)
{
    linewalk &w = *st.walk;
    st.line = 0;
    st.any = false;
    st.maxlen = 0;
    st.firstendline = 0;
    st.mixsaid = false;
    walkstart(&w, fp);
    while (walknext(&w)) {
        checkline(st, w);
        if (walkmoves(&w) && st.any && st.maxline != st.kept) {
            memcpy(st.kept, st.maxline, st.maxlen);
            st.maxline = st.kept;
        }
    }
    return walkfailed(&w) ? READERROR : 0;
}

// Again from the start, in the given mode.
int passagain(checkstate &st, FILE *fp, passmode mode)
{
    st.mode = mode;
    if (mode == PRINT)
        st.count->errors = st.count->warnings = st.count->said = 0;
    rewind(fp);
    return checkpass(st, fp);
}

} // namespace

int checkdict(FILE *fp, const char *name, FILE *out, checkcount *count, linewalk *w, bool all, bool quick)
{
    checkstate st{};
    st.quick = quick;
    st.walk = w;
    st.name = name;
    st.out = out;
    st.count = count;
    st.all = all;
    *count = checkcount{};
    st.mode = COUNT;
    st.keepkeys = st.keeprecords = st.keepsames = true;
    if (checkpass(st, fp) != 0)
        return READERROR;
    if (count->lines == 0) {
        st.line = 1;
        finding(st, false, "file is empty; topo finds no name in it");
    }
    if (st.nbad == 0) {
        if (!st.heldover) {
            fputs(st.held.c_str(), out);
            return 0;
        }
        return passagain(st, fp, PRINT);
    }
    st.held.clear();
    if (!st.keepkeys && !st.keeprecords) {
        // Neither list was kept to the end: gather the smaller one.
        st.keeprecords = st.nrecords <= st.nbad;
        st.keepkeys = !st.keeprecords;
        st.keepsames = true;
        if (passagain(st, fp, COLLECT) != 0)
            return READERROR;
    }
    if (st.keeprecords)
        st.keys.clear();
    return passagain(st, fp, PRINT);
}


void checksummary(const char *name, const checkcount *count, FILE *out)
{
    auto many = [](size_t n, const char *one, const char *more) {
        return std::to_string(n) + " " + (n == 1 ? one : more);
    };
    fprintf(out, "%s: %s, %s, %s, %s", name, many(count->lines, "line", "lines").c_str(),
            many(count->entries, "entry", "entries").c_str(),
            (many(count->errors, "error", "errors") +
             (count->said < count->errors ? " (" + std::to_string(count->said) + " shown; --all shows each)" : ""))
                .c_str(),
            many(count->warnings, "warning", "warnings").c_str());
    if (count->outoforder)
        fprintf(out, "; sort it with topocheck --sort %s", strcmp(name, "-") == 0 ? "-o OUT -" : name);
    putc('\n', out);
}
