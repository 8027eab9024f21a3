#include <cstring>

#include "results/results.h"
#include "console/console.h"

// A line holds at most LINEMAX characters, so a place name and a subclass
// text from any line fit whole.
static char outword[LINEMAX + 2];
static char lcode[LINEMAX + 2];

void putentry(const char *word, char subflag, const char *sub, int i)
{
    if (isrel(i))
        return;
    FILE *fp = outfp[i];   // null when the class file could not be made
    if (subflag == '-') {
        say("\nClass %-5s Subclass %s - %s", codes[i].text, sub, word);
        if (fp)
            fprintf(fp, " %s - %s\r\n", sub, word);
    } else {
        say("\n Class %5s - %-15s", codes[i].text, word);
    }
    if (fp)
        fprintf(fp, " %s\r\n", word);
    conclear();
}

// The fast form of putentry(): the same bytes, put together by hand from
// parts made once per scan, without printf, and gathered in buffers of the
// scan's own: one for each class file and, when standard output is no
// terminal, one for the console. A terminal still sees each hit at once.
static char plainhead[NCODES][CODEMAX + 16];   // "\n Class %5s - "
static char subhead[NCODES][CODEMAX + 20];     // "\nClass %-5s Subclass "
static size_t plainlen[NCODES], sublen[NCODES];

struct outbuf {
    FILE *fp;
    size_t n;
    char data[1 << 15];
};
static outbuf conbuf, filebuf[NCODES];

static void makeheads(void)
{
    for (int i = 0; i <= lastcode; i++) {
        snprintf(plainhead[i], sizeof plainhead[i], "\n Class %5.*s - ", int{CODEMAX}, codes[i].text);
        snprintf(subhead[i], sizeof subhead[i], "\nClass %-5.*s Subclass ", int{CODEMAX}, codes[i].text);
        plainlen[i] = strlen(plainhead[i]);
        sublen[i] = strlen(subhead[i]);
        filebuf[i].fp = outfp[i];
        filebuf[i].n = 0;
    }
    conbuf.fp = stdout;
    conbuf.n = 0;
}

static void drain(outbuf &b)
{
    if (b.n > 0 && b.fp)
        fwrite(b.data, 1, b.n, b.fp);   // a failure stays in the stream, for its close
    b.n = 0;
}

// Writes what the buffers hold; the scan's end, or before anything else
// is written.
static void drainall(void)
{
    drain(conbuf);
    for (int i = 0; i <= lastcode; i++)
        drain(filebuf[i]);
}

// Appends the n bytes at p to b.
static inline void add(outbuf &b, const char *p, size_t n)
{
    if (b.n + n > sizeof b.data)
        drain(b);
    memcpy(b.data + b.n, p, n);
    b.n += n;
}

// One hit, as both forms write it: the place name (in outword) and, when
// subflag is '-', the subclass (in lcode).
struct hit {
    size_t wlen;
    char subflag;
    size_t slen;
};

// Makes the hit of entry i's first occurrence occ in the line in rbuff,
// whose last '*' is star: the place name is the text before it; a line
// without one (star null) has no place name and gives no hit. The
// character after the occurrence is the mark: an apostrophe asks for
// capitals, a dash and a letter start a subclass that runs to the next '/'.
static bool makehit(const char *occ, const char *star, size_t clen, hit *h)
{
    if (!star)
        return false;
    size_t namelen = static_cast<size_t>(star - rbuff);
    memcpy(outword, rbuff, namelen);
    outword[namelen] = '\0';
    h->wlen = namelen;

    const char *m = occ + clen;
    if (*m == '\'')
        for (char *p = outword; *p; p++)
            if (islow(static_cast<unsigned char>(*p)))
                *p = static_cast<char>(*p - 'a' + 'A');

    h->subflag = '\0';
    h->slen = 0;
    if (m[0] == '-' && isletter(static_cast<unsigned char>(m[1]))) {
        size_t len = strcspn(occ, "/");
        memcpy(lcode, occ, len);
        lcode[len] = '\0';
        h->subflag = '-';
        h->slen = len;
    }
    return true;
}

// Shows and writes every hit of the line in rbuff, code by code in table
// order. Relationship codes are left out here already; they would reach no
// file anyway.
static void scanline(void)
{
    for (int i = 0; i <= lastcode; i++) {
        if (isrel(i))
            continue;
        const char *occ = strstr(rbuff, codes[i].text);
        hit h;
        if (occ && makehit(occ, strrchr(rbuff, '*'), strlen(codes[i].text), &h))
            putentry(outword, h.subflag, lcode, i);
    }
}

int scanplain(FILE *dict)
{
    int n;
    while ((n = nextline(dict)) >= 0)
        scanline();
    return n == READERROR ? READERROR : 0;
}

// The fast scan finds the few lines that can hold a hit without looking at
// each line on its own: the pair set holds the first two bytes of every
// class code, or every pair that begins with a class code of one byte.
static size_t codelen[NCODES];   // strlen of each class code, 0 for the others

static void makepairs(void)
{
    pairclear();
    for (int i = 0; i <= lastcode; i++) {
        const unsigned char *t = reinterpret_cast<const unsigned char *>(codes[i].text);
        codelen[i] = isrel(i) ? 0 : strlen(codes[i].text);
        if (codelen[i] == 0)
            continue;   // class codes never are empty: they begin with a digit
        if (t[1] == '\0')
            pairadd(t[0], 0, 255);
        else
            pairadd(t[0], t[1], t[1]);
    }
}

// The class codes by their first byte: bit i is set for entry i.
static unsigned startswith[256];

static unsigned wanted;   // bit i for each class code

static void makestarts(void)
{
    memset(startswith, 0, sizeof startswith);
    wanted = 0;
    for (int i = 0; i <= lastcode; i++) {
        if (codelen[i] != 0) {
            startswith[static_cast<unsigned char>(codes[i].text[0])] |= 1u << i;
            wanted |= 1u << i;
        }
    }
}

// True when class code i starts at p, whose first byte is known to be the
// code's first; n bytes are readable there.
static inline bool codeis(int i, const unsigned char *p, size_t n)
{
    size_t len = codelen[i];
    if (len > n)
        return false;
    const char *t = codes[i].text;
    for (size_t k = 1; k < len; k++)   // codes are short: no call for it
        if (p[k] != static_cast<unsigned char>(t[k]))
            return false;
    return true;
}

// True when some class code starts at p; n bytes are readable there.
static bool codeat(const unsigned char *p, size_t n)
{
    for (unsigned m = startswith[*p]; m; m &= m - 1)
        if (codeis(__builtin_ctz(m), p, n))
            return true;
    return false;
}

// The place name of a line as the fast scan writes it, in one form: the
// class-file line " NAME\r\n", and NAME padded to 15 for the console.
struct name {
    bool made;
    size_t len;
    char file[LINEMAX + 4];
    char con[LINEMAX + 16];
    size_t conlen;
};

static void makename(name &nm, size_t len, bool capitals)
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
    memcpy(nm.con, nm.file + 1, len);
    nm.conlen = len;
    while (nm.conlen < 15)
        nm.con[nm.conlen++] = ' ';   // %-15s
}

// Writes one hit of entry i as putentry() would: the name nm, and the
// subclass of slen bytes at sub when sub is not null.
static void putfast(int i, const name &nm, const char *sub, size_t slen)
{
    const size_t mark = conbuf.n;
    outbuf &f = filebuf[i];
    const bool tofile = outfp[i] != nullptr;
    if (sub) {
        add(conbuf, subhead[i], sublen[i]);
        add(conbuf, sub, slen);
        add(conbuf, " - ", 3);
        add(conbuf, nm.file + 1, nm.len);
        if (tofile) {
            add(f, " ", 1);
            add(f, sub, slen);
            add(f, " -", 2);
            add(f, nm.file, nm.len + 3);   // " sub - NAME\r\n"
        }
    } else {
        add(conbuf, plainhead[i], plainlen[i]);
        add(conbuf, nm.con, nm.conlen);
    }
    if (tofile)
        add(f, nm.file, nm.len + 3);
    if (conttyout()) {
        // On a terminal the hit is shown at once, as say() shows it; the
        // buffer holds no more than this one hit then.
        sayraw(conbuf.data + mark, conbuf.n - mark);
        conbuf.n = mark;
    }
    conclear();
}

// The fast form of scanline() for the line of n bytes in rbuff: one walk
// along the line finds the first occurrence of every class code at once,
// where strstr() walks it once per code; the hits then go out in table
// order, as there, with the name made once per line.
static void scanfast(size_t n)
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
    for (size_t p = 0; p < n && found != wanted; p++) {
        for (unsigned m = startswith[u[p]] & ~found; m; m &= m - 1) {
            int i = __builtin_ctz(m);
            if (codeis(i, u + p, n - p)) {
                first[i] = rbuff + p;
                found |= 1u << i;
            }
        }
    }

    name plain, capitals;
    plain.made = capitals.made = false;
    const size_t namelen = static_cast<size_t>(star - rbuff);
    for (; found; found &= found - 1) {
        int i = __builtin_ctz(found);   // the lowest first: table order
        const char *m = first[i] + codelen[i];
        name &nm = *m == '\'' ? capitals : plain;
        if (!nm.made)
            makename(nm, namelen, &nm == &capitals);
        if (m[0] == '-' && isletter(static_cast<unsigned char>(m[1])))
            putfast(i, nm, first[i], strcspn(first[i], "/"));
        else
            putfast(i, nm, nullptr, 0);
    }
}


int scandict(FILE *dict)
{
    // Invariant: every line in which some class code occurs is cut as
    // nextline() cuts it and handed to scanfast(), which finds the same
    // first occurrences as scanline() in the plain scan and writes the same
    // bytes; a line in which none occurs would give no hit there either.
    // So the result is always the plain scan's, and most lines are passed
    // over by the pair filter, many bytes at a time.
    makepairs();
    makestarts();
    makeheads();
    blockstart(dict);
    const char *run;
    size_t n;
    while ((run = blocklines(&n)) != nullptr) {
        const unsigned char *w = reinterpret_cast<const unsigned char *>(run);
        const size_t last = n - 1;   // w[last] is the run's final LF
        size_t i = 0;
        for (;;) {
            i = pairnext(w, i, last);
            if (i >= last)
                break;
            if (!codeat(w + i, last - i)) {
                i++;
                continue;
            }
            size_t start = i;
            while (start > 0 && w[start - 1] != '\n')
                start--;
            const unsigned char *lf = static_cast<const unsigned char *>(memchr(w + i, '\n', n - i));
            scanfast(static_cast<size_t>(takeline(run + start, static_cast<size_t>(lf - w) - start)));
            i = static_cast<size_t>(lf - w) + 1;
        }
    }
    drainall();
    return blockfailed() ? READERROR : 0;
}
