// topo's relation scan, in two forms that show and write the same bytes:
// the plain one reads a line at a time and searches each line once per
// code; the fast one passes over the lines that cannot hold a hit and
// writes without printf. The plain form is the reference the fast one is
// tested against.
#include <cstring>
#include <memory>

#include "results/results.h"
#include "console/console.h"

enum {
    NAMEWIDTH = 15,   ///< a plain hit's place name, padded to this on the console
    /// Bytes the fast scan gathers for each output before it hands them on:
    /// a class file's stream writes what it is handed at once when it is
    /// as large as the stream's own buffer, so a few pages save most of the
    /// system calls (a page each made the dense case cost half as much again).
    OUTBUF = 1 << 15,
};

// The plain form.

void putentry(resultset *rs, const code_entry *table, const char *word, char subflag, const char *sub, int i)
{
    if (isrel(table[i]))
        return;
    char code[SHOWNBUF], subclass[SHOWNBUF], name[SHOWNBUF];
    if (subflag == '-')
        say("\nClass %-5s Subclass %s - %s", shown(table[i].text, code), shown(sub, subclass), shown(word, name));
    else
        say("\n Class %5s - %-*s", shown(table[i].text, code), int{NAMEWIDTH}, shown(word, name));
    char line[LINEBUF + 3], lines[HITMAX];
    const size_t len = nameline(line, word, strlen(word), false);
    const bool has = subflag == '-';
    resultwrite(rs, i, lines, classlines(lines, line, len, has ? sub : nullptr, has ? strlen(sub) : 0));
    conclear();
}

namespace {

// The hit of a code whose first occurrence in line is occ, clen bytes
// long: the place name, the text before the line's last '*', goes to
// word; returns the subflag, '-' when the hit has a subclass, whose text
// then is in sub. The character after the occurrence is the mark: an
// apostrophe asks for capitals, a dash and a letter start a subclass that
// runs to the next '/'.
char makehit(const char *line, const char *occ, const char *star, size_t clen, char *word, char *sub)
{
    const char *m = occ + clen;
    const size_t namelen = static_cast<size_t>(star - line);
    hitname(word, line, namelen, *m == '\'');
    word[namelen] = '\0';
    sub[0] = '\0';
    if (m[0] == '-' && isletter(static_cast<unsigned char>(m[1]))) {
        size_t len = strcspn(occ, "/");
        memcpy(sub, occ, len);
        sub[len] = '\0';
        return '-';
    }
    return '\0';
}

} // namespace

int scanplain(FILE *dictfp, const code_entry *table, int last, resultset *rs)
{
    // Each line, each code in table order; a line without '*' has no place
    // name and gives no hit. Relationship codes are left out here already;
    // they would reach no file.
    char line[LINEBUF], word[LINEBUF], sub[LINEBUF];
    int n;
    while ((n = nextline(dictfp, line)) >= 0) {
        const char *star = strrchr(line, '*');
        if (!star)
            continue;
        for (int i = 0; i <= last; i++) {
            if (isrel(table[i]))
                continue;
            if (const char *occ = strstr(line, table[i].text))
                putentry(rs, table, word, makehit(line, occ, star, strlen(table[i].text), word, sub), sub, i);
        }
    }
    return n == READERROR ? READERROR : 0;
}

// The fast form: the searcher walks the dictionary for the class codes
// and hands each line with hits to topo's sink, which shows and writes
// them as putentry() does, without printf. What it needs of the code
// table is made once per scan: the console heads of each code's hits, and
// one output buffer per class file and one for the console.

namespace {

struct outbuf {
    int slot;   // the class file's entry, or -1 for the console
    size_t n;
    char data[OUTBUF];
};

struct fastscan {
    resultset *rs;
    codematch match;             // the class codes, in table order
    int slot[NCODES];            // the entry of each code of match
    char plainhead[NCODES][STANDINMAX * CODEMAX + 16];   // "\n Class %5s - ", as shown
    char subhead[NCODES][STANDINMAX * CODEMAX + 20];     // "\nClass %-5s Subclass ", as shown
    size_t plainlen[NCODES], sublen[NCODES];
    bool tty;      // standard output is a terminal: the console text gets stand-ins
    bool console;  // there is a console to clear
    outbuf con, file[NCODES];
};

void prepare(fastscan &fast, const code_entry *table, int last, resultset *rs)
{
    // Every class code's pairs fit the pair set: the vector forms search it.
    static_assert(int{NCODES} <= int{PAIRMAX}, "topo's pair set is never wide");
    fast.rs = rs;
    matchclear(&fast.match);
    for (int i = 0; i <= last; i++) {
        fast.file[i].slot = i;
        fast.file[i].n = 0;
        if (isrel(table[i]))
            continue;   // class codes never are empty: they begin with a digit
        fast.slot[matchadd(&fast.match, table[i].text)] = i;
        char code[SHOWNBUF];
        const char *text = shown(table[i].text, code);
        snprintf(fast.plainhead[i], sizeof fast.plainhead[i], "\n Class %5s - ", text);
        snprintf(fast.subhead[i], sizeof fast.subhead[i], "\nClass %-5s Subclass ", text);
        fast.plainlen[i] = strlen(fast.plainhead[i]);
        fast.sublen[i] = strlen(fast.subhead[i]);
    }
    matchdone(&fast.match);
    fast.con.slot = -1;
    fast.con.n = 0;
    fast.tty = conttyout();
    fast.console = conpresent();
}

void drain(fastscan &fast, outbuf &b)
{
    // A failure of standard output has nowhere to be told.
    if (b.n > 0) {
        if (b.slot >= 0)
            resultwrite(fast.rs, b.slot, b.data, b.n);
        else
            conblock(b.data, b.n);
    }
    b.n = 0;
}

inline void add(fastscan &fast, outbuf &b, const char *p, size_t n)
{
    if (b.n + n > sizeof b.data)
        drain(fast, b);
    memcpy(b.data + b.n, p, n);
    b.n += n;
}

// A place name in the two renderings the fast scan writes: its name line
// in a class file (len bytes), and the name as the console shows it,
// shownlen bytes, padded to NAMEWIDTH (conlen bytes in all).
struct placename {
    bool made;
    size_t len;
    char file[LINEMAX + 3];
    char con[STANDINMAX * LINEMAX + NAMEWIDTH + 1];
    size_t shownlen, conlen;
};

TOPO_INLINE void makename(const fastscan &fast, placename &nm, const char *name, size_t len, bool capitals)
{
    nm.made = true;
    nm.len = nameline(nm.file, name, len, capitals);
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
void putfast(fastscan &fast, int i, const placename &nm, const char *sub, size_t slen)
{
    const size_t mark = fast.con.n;
    outbuf &f = fast.file[i];
    if (sub) {
        add(fast, fast.con, fast.subhead[i], fast.sublen[i]);
        if (fast.tty) {
            char subshown[STANDINMAX * LINEMAX];
            add(fast, fast.con, subshown, standin(sub, slen, subshown));
        } else {
            add(fast, fast.con, sub, slen);
        }
        add(fast, fast.con, " - ", 3);
        add(fast, fast.con, nm.con, nm.shownlen);
    } else {
        add(fast, fast.con, fast.plainhead[i], fast.plainlen[i]);
        add(fast, fast.con, nm.con, nm.conlen);
    }
    if (fast.rs->made[i]) {
        if (f.n + HITMAX > sizeof f.data)
            drain(fast, f);
        f.n += classlines(f.data + f.n, nm.file, nm.len, sub, slen);
    }
    if (fast.tty) {
        // A terminal gets the hit and its clear in frames; the buffer
        // holds no more than this one hit then.
        conhit(fast.con.data + mark, fast.con.n - mark);
        fast.con.n = mark;
    } else if (fast.console) {
        conhit(nullptr, 0);   // only the console's clear
    }
}

// The hits of one line in table order, as scanplain() writes them, with
// the name made once per line.
struct toposink {
    fastscan &fast;
    void matched(const hitline &l)
    {
        placename plain, capitals;
        plain.made = capitals.made = false;
        eachcode(l, [&](int k) {   // a small set: table order
            const hitmark h = markof(l, k);
            placename &nm = h.capitals ? capitals : plain;
            if (!nm.made)
                makename(fast, nm, l.text, l.namelen, h.capitals);
            putfast(fast, fast.slot[k], nm, h.sub, h.sublen);
        });
    }
};

} // namespace

int scandict(FILE *dictfp, const code_entry *table, int last, resultset *rs, linewalk *w)
{
    std::unique_ptr<fastscan> fast(new fastscan);
    prepare(*fast, table, last, rs);
    toposink sink{*fast};
    // A hit gathered for the screen goes out in time, also when no other
    // follows it for long.
    const int r = scanmatch(dictfp, fast->match, sink, w, fast->tty || fast->console ? contick : nullptr);
    drain(*fast, fast->con);
    conflush();
    for (int i = 0; i <= last; i++)
        drain(*fast, fast->file[i]);
    return r;
}
