// The dictionary check: each line read as topo reads it, and every finding
// said as a compiler says it.
#include "check/check.h"

#include <cstdarg>
#include <cstring>
#include <map>
#include <string>

#include "dictionary/dictionary.h"

namespace {

struct checkstate {
    int pass;        // 1, or 2 to find where the lookups stop
    const char *name;
    FILE *out;
    checkcount *count;
    size_t line;     // the line being checked, from 1
    bool print;      // say the findings of this line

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

    // The keys of the entries that cannot be reached, until the second
    // pass finds the line where each one's lookup stops.
    std::multimap<std::string, size_t> pending;
    struct stop {
        size_t line;
        bool same;   // that line has the same name
    };
    std::map<size_t, stop> stops;
    size_t firstbad;   // the first entry that cannot be reached, or 0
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

// Compares two lines in the order of the lookup: unsigned bytes, and a
// line that is the start of another sorts below it.
int linecmp(const char *a, size_t an, const char *b, size_t bn)
{
    int d = memcmp(a, b, an < bn ? an : bn);
    if (d != 0)
        return d;
    return an < bn ? -1 : an > bn;
}

// Bytes as a quoted text in a finding: at most SHOWMAX of them, "..."
// after the quote when there is more (more than n when more is set).
// Anything but printable ASCII is shown as an escape, so a finding never
// sends a control sequence to the terminal.
const size_t SHOWMAX = 40;

std::string quote(const char *p, size_t n, bool more = false)
{
    std::string s = "\"";
    size_t shown = n < SHOWMAX ? n : SHOWMAX;
    for (size_t i = 0; i < shown; i++) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        } else {
            s += static_cast<char>(c);
        }
    }
    s += '"';
    if (shown < n || more)
        s += "...";
    return s;
}

void finding(checkstate &st, bool error, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

void finding(checkstate &st, bool error, const char *fmt, ...)
{
    if (!st.print)
        return;
    fprintf(st.out, "%s:%llu: %s: ", st.name, static_cast<unsigned long long>(st.line),
            error ? "error" : "warning");
    va_list ap;
    va_start(ap, fmt);
    vfprintf(st.out, fmt, ap);
    va_end(ap);
    putc('\n', st.out);
    if (error)
        st.count->errors++;
    else
        st.count->warnings++;
}

// A code as the code preparation leaves it: cut at its last '-', then at
// its last apostrophe.
std::string bare(const char *p, size_t n)
{
    std::string s(p, n);
    size_t at = s.rfind('-');
    if (at != std::string::npos)
        s.erase(at);
    at = s.rfind('\'');
    if (at != std::string::npos)
        s.erase(at);
    return s;
}

// The first bit of m at or after from and before to; to when none. Most
// lines are short enough for the first word alone.
inline size_t nextbit(const uint64_t m[2], size_t from, size_t to)
{
    if (from < 64) {
        uint64_t x = m[0] & ~uint64_t{0} << from;
        if (x) {
            size_t k = static_cast<size_t>(__builtin_ctzll(x));
            return k < to ? k : to;
        }
        from = 64;
    }
    if (from < to) {
        uint64_t x = m[1] & ~uint64_t{0} << (from - 64);
        if (x) {
            size_t k = 64 + static_cast<size_t>(__builtin_ctzll(x));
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
            return w * 64 + 63 - static_cast<size_t>(__builtin_clzll(x));
    }
    return to;
}

inline bool bitat(const uint64_t m[2], size_t k)
{
    return (m[k / 64] >> (k % 64)) & 1;
}

bool quick = true;   // tell the usual entry's fields from the masks

// The code fields of an entry, as the lookup puts them in the code table:
// found from the places of the '/' in the line, b.
void checkcodes(checkstate &st, const char *l, size_t len, size_t keylen, const linebits &b)
{
    size_t flen;
    const char *p = codefields(l, len, keylen, &flen);
    if (!p)
        return;   // not coded: the lookup says so itself
    const size_t start = static_cast<size_t>(p - l), end = start + flen;
    if (quick && end < 64 && flen <= size_t{CODEMAX}) {
        // The usual entry, told from its '/' alone: no more than NCODES
        // fields, none empty, none that begins with 0, none too long.
        const uint64_t range = ((uint64_t{1} << end) - 1) & ~((uint64_t{1} << start) - 1);
        const uint64_t slashes = b.slash[0] & range;
        const uint64_t starts = ((slashes << 1) | uint64_t{1} << start) & range;   // each field's first byte
        const bool empty = (starts & slashes) != 0 || (slashes >> (end - 1) & 1) != 0;
        if (!empty && (starts & b.zero[0]) == 0 && __builtin_popcountll(slashes) < NCODES)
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

// Reachability. An entry cannot be reached when an earlier line does not
// sort below its key. The first pass tells it by the largest line so far
// and keeps the key; the second knows where each such lookup stops.
// Returns true for such an entry; sets whether this line's findings are
// said in this pass, and keeps the largest line.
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

    bool unreachable;
    if (st.pass == 1) {
        unreachable = v.star && st.any &&
                      (common >= v.keylen || (common < st.maxlen && mx[common] > u[common]));
        if (unreachable) {
            if (st.firstbad == 0)
                st.firstbad = st.line;
            st.pending.emplace(std::string(v.p, v.keylen), st.line);
        }
        // Until the first entry that cannot be reached, every finding can
        // be said at once; from there on the second pass says them.
        st.print = st.firstbad == 0;
    } else {
        unreachable = st.stops.find(st.line) != st.stops.end();
        st.print = st.line >= st.firstbad;
    }
    if (larger) {
        st.maxline = v.p;
        st.maxlen = v.cut;
        st.any = true;
    }
    return unreachable;
}

// In the second pass: the lookups that stop at this line, every key still
// looking that the line does not sort below. All of them belong to later
// lines.
void stophere(checkstate &st, const lineview &v)
{
    while (!st.pending.empty()) {
        auto first = st.pending.begin();
        const std::string &k = first->first;
        if (linecmp(v.p, v.cut, k.data(), k.size()) < 0)
            break;
        bool same = v.cut >= k.size() && memcmp(v.p, k.data(), k.size()) == 0;
        st.stops.emplace(first->second, checkstate::stop{st.line, same});
        st.pending.erase(first);
    }
}

// What the bytes of the line do to topo's reading of it: a byte order
// mark, a line too long, a NUL, a CR that ends nothing.
void checkbytes(checkstate &st, const lineview &v)
{
    if (st.line == 1 && v.len >= 3 && memcmp(v.p, "\xef\xbb\xbf", 3) == 0)
        finding(st, true, "the file begins with a UTF-8 byte order mark, so the first name can never be typed");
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
    // The first pass only knows that the entry cannot be found; the second,
    // which says it, has found the stop before it reaches the entry.
    const auto at = unreachable ? st.stops.find(st.line) : st.stops.end();
    if (at != st.stops.end())
        finding(st, true, "%s cannot be found: the lookup stops at line %llu, %s",
                quote(v.p, v.keylen - 1).c_str(), static_cast<unsigned long long>(at->second.line),
                at->second.same ? "where the same name stands first" : "which sorts above it");
    checkcodes(st, v.p, v.cut, v.keylen, v.b);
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

// Checks the line the walker handed out.
void checkline(checkstate &st, const linewalk &w)
{
    st.line++;
    lineview v;
    viewline(v, w);
    if (st.pass == 1) {
        st.count->lines++;
        if (v.star)
            st.count->entries++;
    }
    const bool unreachable = reach(st, v);
    checkbytes(st, v);
    checkentry(st, v, unreachable);
    checkend(st, v);
    if (st.pass == 2)
        stophere(st, v);
}

// One pass over the dictionary from fp's current position. Returns 0 or
// READERROR.
int checkpass(checkstate &st, FILE *fp)
{
    st.line = 0;
    st.any = false;
    st.maxlen = 0;
    st.firstendline = 0;
    st.mixsaid = false;
    static linewalk w;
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

} // namespace

int checkdict(FILE *fp, const char *name, FILE *out, checkcount *count)
{
    checkstate st{};
    st.name = name;
    st.out = out;
    st.count = count;
    *count = checkcount{};
    st.pass = 1;
    if (checkpass(st, fp) != 0)
        return READERROR;
    if (st.firstbad == 0)
        return 0;
    st.pass = 2;
    rewind(fp);
    return checkpass(st, fp);
}

void checkquick(bool on)
{
    quick = on;
}

void checksummary(const char *name, const checkcount *count, FILE *out)
{
    auto many = [](size_t n, const char *one, const char *more) {
        return std::to_string(n) + " " + (n == 1 ? one : more);
    };
    fprintf(out, "%s: %s, %s, %s, %s\n", name, many(count->lines, "line", "lines").c_str(),
            many(count->entries, "entry", "entries").c_str(),
            many(count->errors, "error", "errors").c_str(),
            many(count->warnings, "warning", "warnings").c_str());
}
