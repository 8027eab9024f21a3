// The relation scan, in two forms that write the same bytes: the plain one
// reads a line at a time and searches each line once per code; the fast
// one passes over the lines that cannot hold a hit and writes without
// printf. The plain form is the reference the fast one is tested against.
#include <algorithm>
#include <cstring>

#include "results/results.h"
#include "console/console.h"

enum {
    NAMEWIDTH = 15,   ///< a plain hit's place name, padded to this on the console
    OUTBUF = 1 << 15, ///< bytes the fast scan gathers for each output
};

// A line holds at most LINEMAX characters, so a place name and a subclass
// text from any line fit whole.
static char outword[LINEMAX + 2];
static char lcode[LINEMAX + 2];

// The plain form.

void putentry(const char *word, char subflag, const char *sub, int i)
{
    if (isrel(i))
        return;
    FILE *fp = outfp[i];   // null when the class file could not be made
    if (subflag == '-') {
        say("\nClass %-5s Subclass %s - %s", shown(codes[i].text), shown(sub), shown(word));
        if (fp && fprintf(fp, " %s - %s\r\n", sub, word) < 0)
            writefailed(i);
    } else {
        say("\n Class %5s - %-*s", shown(codes[i].text), int{NAMEWIDTH}, shown(word));
    }
    if (fp && fprintf(fp, " %s\r\n", word) < 0)
        writefailed(i);
    conclear();
}

// Makes the hit of a code whose first occurrence in the line in rbuff is
// occ, clen bytes long: the place name, the text before the line's last
// '*', goes to outword; returns the subflag, '-' when the hit has a
// subclass, whose text then is in lcode. The character after the
// occurrence is the mark: an apostrophe asks for capitals, a dash and a
// letter start a subclass that runs to the next '/'.
static char makehit(const char *occ, const char *star, size_t clen)
{
    size_t namelen = static_cast<size_t>(star - rbuff);
    memcpy(outword, rbuff, namelen);
    outword[namelen] = '\0';
    const char *m = occ + clen;
    if (*m == '\'')
        for (char *p = outword; *p; p++)
            if (islow(static_cast<unsigned char>(*p)))
                *p = static_cast<char>(*p - 'a' + 'A');
    if (m[0] == '-' && isletter(static_cast<unsigned char>(m[1]))) {
        size_t len = strcspn(occ, "/");
        memcpy(lcode, occ, len);
        lcode[len] = '\0';
        return '-';
    }
    return '\0';
}

// Shows and writes every hit of the line in rbuff, code by code in table
// order. A line without '*' has no place name and gives no hit.
// Relationship codes are left out here already; they would reach no file.
static void scanline(void)
{
    const char *star = strrchr(rbuff, '*');
    if (!star)
        return;
    for (int i = 0; i <= lastcode; i++) {
        if (isrel(i))
            continue;
        if (const char *occ = strstr(rbuff, codes[i].text))
            putentry(outword, makehit(occ, star, strlen(codes[i].text)), lcode, i);
    }
}

int scanplain(FILE *dictfp)
{
    int n;
    while ((n = nextline(dictfp)) >= 0)
        scanline();
    return n == READERROR ? READERROR : 0;
}

// The fast form, in two parts: scanmatch() walks the dictionary for any
// set of codes and hands each line with hits to a sink; topo's sink shows
// and writes them as putentry() does, without printf.

void matchclear(codematch *m)
{
    pairclear(&m->pairs);
    m->text.clear();
    m->len.clear();
}

int matchadd(codematch *m, const char *code)
{
    // The pairs: the code's first two bytes, or, for a code of one byte,
    // that byte before any other.
    const unsigned char *t = reinterpret_cast<const unsigned char *>(code);
    if (t[1] == '\0')
        pairadd(&m->pairs, t[0], 0, 255);
    else
        pairadd(&m->pairs, t[0], t[1], t[1]);
    m->text.push_back(code);
    m->len.push_back(strlen(code));
    return static_cast<int>(m->text.size()) - 1;
}

void matchdone(codematch *m)
{
    // The codes by their first byte, in the order they were added.
    const int n = static_cast<int>(m->text.size());
    memset(m->startbits, 0, sizeof m->startbits);
    for (int i = 0; i < n && n <= SMALLSET; i++)
        m->startbits[static_cast<unsigned char>(m->text[i][0])] |= uint64_t{1} << i;
    memset(m->start, 0, sizeof m->start);
    for (int i = 0; i < n; i++)
        m->start[static_cast<unsigned char>(m->text[i][0]) + 1]++;
    for (int b = 0; b < 256; b++)
        m->start[b + 1] += m->start[b];
    m->order.assign(static_cast<size_t>(n), 0);
    unsigned at[256];
    memcpy(at, m->start, sizeof at);
    for (int i = 0; i < n; i++)
        m->order[at[static_cast<unsigned char>(m->text[i][0])]++] = i;
}

hitmark markof(const hitline &l, int i)
{
    // The character after the occurrence is the mark: an apostrophe asks
    // for capitals, a dash and a letter start a subclass that runs to the
    // next '/'.
    const char *occ = l.text + l.first[i];
    const char *m = occ + l.m->len[static_cast<size_t>(i)];
    hitmark h = {*m == '\'', nullptr, 0};
    if (m[0] == '-' && isletter(static_cast<unsigned char>(m[1]))) {
        h.sub = occ;
        h.sublen = strcspn(occ, "/");
    }
    return h;
}

namespace {

// True when the code of len bytes at t starts at p, whose first byte is
// known to be the code's first; n bytes are readable there.
inline bool codeis(const char *t, size_t len, const unsigned char *p, size_t n)
{
    if (len > n)
        return false;
    for (size_t k = 1; k < len; k++)   // codes are short: no call for it
        if (p[k] != static_cast<unsigned char>(t[k]))
            return false;
    return true;
}

inline bool codeis(const codematch &m, int i, const unsigned char *p, size_t n)
{
    return codeis(m.text[static_cast<size_t>(i)], m.len[static_cast<size_t>(i)], p, n);
}

// True when some code of m starts at p; n bytes are readable there.
bool codeat(const codematch &m, const unsigned char *p, size_t n)
{
    if (m.text.size() <= size_t{SMALLSET}) {
        for (uint64_t bits = m.startbits[*p]; bits; bits &= bits - 1)
            if (codeis(m, __builtin_ctzll(bits), p, n))
                return true;
        return false;
    }
    for (unsigned k = m.start[*p]; k < m.start[*p + 1]; k++)
        if (codeis(m, m.order[k], p, n))
            return true;
    return false;
}

} // namespace

int scanmatch(FILE *dictfp, const codematch &m, scansink &sink, void (*onblock)(void))
{
    // Invariant: every line in which some code occurs is handed out (its
    // first code's place is marked, and codeat() there is true), cut as
    // nextline() cuts it, and searched from its first byte on, so the first
    // occurrence of every code is the one strstr() finds in the plain scan;
    // a line in which none occurs has no hit in either.
    static char text[LINEMAX + 2];
    static std::vector<size_t> first;
    static std::vector<uint32_t> seen;   // seen[i] == stamp: code i is in this line
    static std::vector<int> foundlist;
    static uint32_t stamp;
    const int n = static_cast<int>(m.text.size());
    const bool small = n <= SMALLSET;
    const uint64_t all = n == 64 ? ~uint64_t{0} : (uint64_t{1} << (small ? n : 0)) - 1;
    first.assign(static_cast<size_t>(n), 0);
    seen.assign(small ? 0 : static_cast<size_t>(n), 0);
    foundlist.assign(small ? 0 : static_cast<size_t>(n), 0);
    stamp = 0;
    hitline l;
    l.m = &m;
    l.text = text;
    l.first = first.data();
    l.bits = 0;
    l.seen = small ? nullptr : seen.data();
    l.stamp = 0;
    l.found = foundlist.data();
    l.nfound = 0;
    static linewalk w;
    walkstart(&w, dictfp);
    w.onblock = onblock;
    while (walkskip(&w, &m.pairs)) {
        // Where a code's first two bytes stand but not the code, skip on.
        if (!codeat(m, reinterpret_cast<const unsigned char *>(w.mark), w.markroom))
            continue;
        walktake(&w);
        const size_t cut = w.cut;
        memcpy(text, w.line, cut);   // cut already
        text[cut] = '\0';
        const char *star = nullptr;   // the line's last '*'
        for (size_t p = cut; p-- > 0;)
            if (text[p] == '*') {
                star = text + p;
                break;
            }
        if (!star)
            continue;   // no place name: no hit at all
        // One walk along the line finds the first occurrence of every code
        // at once, where strstr() walks it once per code. A small set (all
        // of topo's) keeps the codes found in one word; a larger one
        // stamps each code found with the line's number.
        const unsigned char *u = reinterpret_cast<const unsigned char *>(text);
        const char *const *codetext = m.text.data();
        const size_t *codelen = m.len.data();
        size_t *firstat = first.data();
        if (small) {
            uint64_t found = 0;
            for (size_t p = 0; p < cut && found != all; p++) {
                for (uint64_t bits = m.startbits[u[p]] & ~found; bits; bits &= bits - 1) {
                    const int i = __builtin_ctzll(bits);
                    if (codeis(codetext[i], codelen[i], u + p, cut - p)) {
                        firstat[i] = p;
                        found |= uint64_t{1} << i;
                    }
                }
            }
            l.bits = found;
        } else {
            if (++stamp == 0) {
                std::fill(seen.begin(), seen.end(), 0);
                stamp = 1;
            }
            const unsigned *start = m.start;
            const int *order = m.order.data();
            uint32_t *seenat = seen.data();
            int *foundat = foundlist.data();
            const uint32_t now = stamp;
            int found = 0;
            for (size_t p = 0; p < cut && found < n; p++) {
                for (unsigned k = start[u[p]], end = start[u[p] + 1]; k < end; k++) {
                    const int i = order[k];
                    if (seenat[i] != now && codeis(codetext[i], codelen[i], u + p, cut - p)) {
                        firstat[i] = p;
                        seenat[i] = now;
                        foundat[found++] = i;
                    }
                }
            }
            l.stamp = now;
            l.nfound = found;
        }
        l.len = cut;
        l.namelen = static_cast<size_t>(star - text);
        sink.matched(l);
    }
    return walkfailed(&w) ? READERROR : 0;
}

// topo's sink. What it needs of the code table is made once per scan: the
// console heads of each code's hits, and one output buffer per class file
// and one for the console.

namespace {

struct outbuf {
    FILE *fp;
    int slot;   // the class file's slot, or -1 for the console
    size_t n;
    char data[OUTBUF];
};

struct fastscan {
    codematch match;             // the class codes, in table order
    int slot[NCODES];            // the slot of each code of match
    char plainhead[NCODES][STANDINMAX * CODEMAX + 16];   // "\n Class %5s - ", as shown
    char subhead[NCODES][STANDINMAX * CODEMAX + 20];     // "\nClass %-5s Subclass ", as shown
    size_t plainlen[NCODES], sublen[NCODES];
    bool tty;      // standard output is a terminal: the console text gets stand-ins
    bool console;  // there is a console to clear
    outbuf con, file[NCODES];
};

fastscan fast;

void prepare(void)
{
    // Every class code's pairs fit the pair set: the vector forms search it.
    static_assert(int{NCODES} <= int{PAIRMAX}, "topo's pair set is never wide");
    matchclear(&fast.match);
    for (int i = 0; i <= lastcode; i++) {
        fast.file[i].fp = outfp[i];
        fast.file[i].slot = i;
        fast.file[i].n = 0;
        if (isrel(i))
            continue;   // class codes never are empty: they begin with a digit
        fast.slot[matchadd(&fast.match, codes[i].text)] = i;
        snprintf(fast.plainhead[i], sizeof fast.plainhead[i], "\n Class %5s - ", shown(codes[i].text));
        snprintf(fast.subhead[i], sizeof fast.subhead[i], "\nClass %-5s Subclass ", shown(codes[i].text));
        fast.plainlen[i] = strlen(fast.plainhead[i]);
        fast.sublen[i] = strlen(fast.subhead[i]);
    }
    matchdone(&fast.match);
    fast.con.fp = stdout;
    fast.con.slot = -1;
    fast.con.n = 0;
    fast.tty = conttyout();
    fast.console = conpresent();
}

void drain(outbuf &b)
{
    // A failure stays in the stream too, for its close; one of standard
    // output has nowhere to be told.
    if (b.n > 0 && b.fp && fwrite(b.data, 1, b.n, b.fp) != b.n && b.slot >= 0)
        writefailed(b.slot);
    b.n = 0;
}

inline void add(outbuf &b, const char *p, size_t n)
{
    if (b.n + n > sizeof b.data)
        drain(b);
    memcpy(b.data + b.n, p, n);
    b.n += n;
}

// A place name in the two renderings the fast scan writes: the class-file
// line " NAME\r\n", and NAME as the console shows it, shownlen bytes,
// padded to NAMEWIDTH (conlen bytes in all).
struct placename {
    bool made;
    size_t len;
    char file[LINEMAX + 4];
    char con[STANDINMAX * LINEMAX + NAMEWIDTH + 1];
    size_t shownlen, conlen;
};

void makename(placename &nm, const char *name, size_t len, bool capitals)
{
    nm.made = true;
    nm.len = len;
    nm.file[0] = ' ';
    memcpy(nm.file + 1, name, len);
    if (capitals)
        for (size_t k = 1; k <= len; k++)
            if (islow(static_cast<unsigned char>(nm.file[k])))
                nm.file[k] = static_cast<char>(nm.file[k] - 'a' + 'A');
    memcpy(nm.file + 1 + len, "\r\n", 2);
    if (fast.tty) {
        nm.shownlen = standin(nm.file + 1, len, nm.con);
    } else {
        memcpy(nm.con, nm.file + 1, len);
        nm.shownlen = len;
    }
    nm.conlen = nm.shownlen;
    while (nm.conlen < NAMEWIDTH)
        nm.con[nm.conlen++] = ' ';
}

// Writes one hit of entry i as putentry() would: the name nm, and the
// subclass of slen bytes at sub when sub is not null.
void putfast(int i, const placename &nm, const char *sub, size_t slen)
{
    const size_t mark = fast.con.n;
    outbuf &f = fast.file[i];
    const bool tofile = f.fp != nullptr;
    if (sub) {
        add(fast.con, fast.subhead[i], fast.sublen[i]);
        if (fast.tty) {
            char subshown[STANDINMAX * LINEMAX];
            add(fast.con, subshown, standin(sub, slen, subshown));
        } else {
            add(fast.con, sub, slen);
        }
        add(fast.con, " - ", 3);
        add(fast.con, nm.con, nm.shownlen);
        if (tofile) {
            add(f, " ", 1);
            add(f, sub, slen);
            add(f, " -", 2);
            add(f, nm.file, nm.len + 3);   // " sub - NAME\r\n"
        }
    } else {
        add(fast.con, fast.plainhead[i], fast.plainlen[i]);
        add(fast.con, nm.con, nm.conlen);
    }
    if (tofile)
        add(f, nm.file, nm.len + 3);
    if (fast.tty) {
        // A terminal gets the hit and its clear in frames; the buffer
        // holds no more than this one hit then.
        conhit(fast.con.data + mark, fast.con.n - mark);
        fast.con.n = mark;
    } else if (fast.console) {
        conhit(nullptr, 0);   // only the console's clear
    }
}

// The hits of one line in table order, as scanline() writes them, with the
// name made once per line.
struct toposink : scansink {
    void matched(const hitline &l) override
    {
        placename plain, capitals;
        plain.made = capitals.made = false;
        for (uint64_t bits = l.bits; bits; bits &= bits - 1) {   // the lowest first: table order
            const int k = __builtin_ctzll(bits);
            const hitmark h = markof(l, k);
            placename &nm = h.capitals ? capitals : plain;
            if (!nm.made)
                makename(nm, l.text, l.namelen, h.capitals);
            putfast(fast.slot[k], nm, h.sub, h.sublen);
        }
    }
};

} // namespace

int scandict(FILE *dictfp)
{
    prepare();
    toposink sink;
    // A hit gathered for the screen goes out in time, also when no other
    // follows it for long.
    const int r = scanmatch(dictfp, fast.match, sink, fast.tty || fast.console ? contick : nullptr);
    drain(fast.con);
    conflush();
    for (int i = 0; i <= lastcode; i++)
        drain(fast.file[i]);
    return r;
}
