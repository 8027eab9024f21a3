// The relation scan, in two forms that write the same bytes: the plain one
// reads a line at a time and searches each line once per code; the fast
// one passes over the lines that cannot hold a hit and writes without
// printf. The plain form is the reference the fast one is tested against.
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

// The fast form. What it needs of the code table is made once per scan:
// the pair set of the class codes, the codes by their first byte, the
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
    size_t codelen[NCODES];        // strlen of each class code, 0 for the others
    unsigned startswith[256];      // bit i for each class code i that begins with the byte
    unsigned wanted;               // bit i for each class code
    char plainhead[NCODES][STANDINMAX * CODEMAX + 16];   // "\n Class %5s - ", as shown
    char subhead[NCODES][STANDINMAX * CODEMAX + 20];     // "\nClass %-5s Subclass ", as shown
    size_t plainlen[NCODES], sublen[NCODES];
    bool tty;      // standard output is a terminal: the console text gets stand-ins
    bool console;  // there is a console to clear
    outbuf con, file[NCODES];
};

fastscan fast;

// The pair set holds the first two bytes of every class code, or every
// pair that begins with a class code of one byte, so that walkskip() stops
// only at lines where a class code may stand.
void prepare(void)
{
    pairclear();
    memset(fast.startswith, 0, sizeof fast.startswith);
    fast.wanted = 0;
    for (int i = 0; i <= lastcode; i++) {
        const unsigned char *t = reinterpret_cast<const unsigned char *>(codes[i].text);
        fast.codelen[i] = isrel(i) ? 0 : strlen(codes[i].text);
        fast.file[i].fp = outfp[i];
        fast.file[i].slot = i;
        fast.file[i].n = 0;
        if (fast.codelen[i] == 0)
            continue;   // class codes never are empty: they begin with a digit
        if (t[1] == '\0')
            pairadd(t[0], 0, 255);
        else
            pairadd(t[0], t[1], t[1]);
        fast.startswith[t[0]] |= 1u << i;
        fast.wanted |= 1u << i;
        snprintf(fast.plainhead[i], sizeof fast.plainhead[i], "\n Class %5s - ", shown(codes[i].text));
        snprintf(fast.subhead[i], sizeof fast.subhead[i], "\nClass %-5s Subclass ", shown(codes[i].text));
        fast.plainlen[i] = strlen(fast.plainhead[i]);
        fast.sublen[i] = strlen(fast.subhead[i]);
    }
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

// True when class code i starts at p, whose first byte is known to be the
// code's first; n bytes are readable there.
inline bool codeis(int i, const unsigned char *p, size_t n)
{
    size_t len = fast.codelen[i];
    if (len > n)
        return false;
    const char *t = codes[i].text;
    for (size_t k = 1; k < len; k++)   // codes are short: no call for it
        if (p[k] != static_cast<unsigned char>(t[k]))
            return false;
    return true;
}

// True when some class code starts at p; n bytes are readable there.
bool codeat(const unsigned char *p, size_t n)
{
    for (unsigned bits = fast.startswith[*p]; bits; bits &= bits - 1)
        if (codeis(__builtin_ctz(bits), p, n))
            return true;
    return false;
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

void makename(placename &nm, size_t len, bool capitals)
{
    nm.made = true;
    nm.len = len;
    nm.file[0] = ' ';
    memcpy(nm.file + 1, rbuff, len);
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

// The fast form of scanline() for the line of n bytes in rbuff: one walk
// along the line finds the first occurrence of every class code at once,
// where strstr() walks it once per code; the hits then go out in table
// order, as there, with the name made once per line.
void scanfast(size_t n)
{
    const char *star = nullptr;   // the line's last '*'
    for (size_t p = n; p-- > 0;)
        if (rbuff[p] == '*') {
            star = rbuff + p;
            break;
        }
    if (!star)
        return;   // no place name: no hit at all

    const unsigned char *u = reinterpret_cast<const unsigned char *>(rbuff);
    const char *first[NCODES];
    unsigned found = 0;
    for (size_t p = 0; p < n && found != fast.wanted; p++) {
        for (unsigned bits = fast.startswith[u[p]] & ~found; bits; bits &= bits - 1) {
            int i = __builtin_ctz(bits);
            if (codeis(i, u + p, n - p)) {
                first[i] = rbuff + p;
                found |= 1u << i;
            }
        }
    }

    placename plain, capitals;
    plain.made = capitals.made = false;
    const size_t namelen = static_cast<size_t>(star - rbuff);
    for (; found; found &= found - 1) {
        int i = __builtin_ctz(found);   // the lowest first: table order
        const char *m = first[i] + fast.codelen[i];
        placename &nm = *m == '\'' ? capitals : plain;
        if (!nm.made)
            makename(nm, namelen, &nm == &capitals);
        if (m[0] == '-' && isletter(static_cast<unsigned char>(m[1])))
            putfast(i, nm, first[i], strcspn(first[i], "/"));
        else
            putfast(i, nm, nullptr, 0);
    }
}

} // namespace

int scandict(FILE *dictfp)
{
    static_assert(NCODES <= 32, "the scan keeps one bit per code in an unsigned");
    static_assert(int{NCODES} <= int{PAIRMAX}, "every class code's pairs fit the pair set");
    // Invariant: every line in which some class code occurs is handed out
    // (its first code's place is marked, and codeat() there is true), cut
    // as nextline() cuts it, and given to scanfast(),
    // which finds the same first occurrences as scanline() in the plain
    // scan and writes the same bytes; a line in which none occurs gives no
    // hit in either. So the result is always the plain scan's.
    prepare();
    static linewalk w;
    walkstart(&w, dictfp);
    if (fast.tty || fast.console)
        w.onblock = contick;   // a hit gathered for the screen goes out in time
    while (walkskip(&w)) {
        // Where a code's first two bytes stand but not the code, skip on.
        if (codeat(reinterpret_cast<const unsigned char *>(w.mark), w.markroom)) {
            walktake(&w);
            memcpy(rbuff, w.line, w.cut);   // cut already
            rbuff[w.cut] = '\0';
            scanfast(w.cut);
        }
    }
    drain(fast.con);
    conflush();
    for (int i = 0; i <= lastcode; i++)
        drain(fast.file[i]);
    return walkfailed(&w) ? READERROR : 0;
}
