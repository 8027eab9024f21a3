// The dictionary: its lines, the lookup of a typed name, and the code table
// that holds the codes of the entry found.
//
// A dictionary line is "name*field/field/...", sorted in unsigned byte
// order. Fields that begin with a digit are class codes, all others are
// relationship codes; a first field that begins with a-z is a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vector/bits.h"
#include "vector/vector.h"

enum {
    LINEMAX = 118,   ///< longest line kept, without its line end
    CODEMAX = 39,    ///< longest code kept
    NCODES = 10,     ///< code fields kept per entry
    WORDMAX = 18,    ///< longest place name that can be typed
};

static_assert(LINEMAX < 128, "linescan() looks at lines of at most 128 bytes");

struct code_entry {
    char text[CODEMAX + 1];
    char cf;   ///< NUL while clear, 'd' once known to be a relationship code
};

/// A code table is code_entry[NCODES] with the number of its last entry
/// in use: entries 0 to last. Whoever looks a name up owns one; the lookup
/// fills it only when it finds the entry with codes.

/// What the readers and the lookups give besides a line or a result.
enum {
    ENDOFFILE = -1,   ///< no line left
    READERROR = -2,   ///< the file could not be read; nothing more is read
};

/// The flag of a code known to be a relationship code.
enum { RELFLAG = 'd' };

/// True when the entry is flagged as a relationship code: such a code gets
/// no class file and is never written.
inline bool isrel(const code_entry &e) { return e.cf == RELFLAG; }

enum { LINEBUF = LINEMAX + 2 };   ///< room for a line as cut, and its terminator

/// How every reader cuts a line. Given the bytes of a line before its LF
/// (at least its first LINEMAX + 1 bytes when it is longer), returns the
/// length of the line as the program reads it: a CR right before the LF is
/// dropped, at most LINEMAX characters are kept, and a NUL ends the line.
size_t cutlen(const char *p, size_t n);

/// Puts the line of n bytes, given as for cutlen(), into buf (LINEBUF
/// bytes), cut by cutlen(), and returns its length.
int takeline(char *buf, const char *p, size_t n);

/// How topo takes a typed line of n bytes at p (its LF not counted; only
/// its first WORDMAX + 1 bytes need be there when it is longer): 1 when it
/// is too long for a name, which a CR LF's CR does not make it; else 0,
/// with the name's length in *namelen: the line without that CR, up to a
/// NUL in it.
int typedline(const char *p, size_t n, size_t *namelen);

/// Reads the next line of fp into buf (LINEBUF bytes), cut by cutlen(),
/// and returns
/// its length; ENDOFFILE when no line is left, READERROR when reading
/// failed. The rest of a line longer than LINEMAX is read and dropped, so
/// a piece of a line is never taken for a line; a last line without a line
/// end is a line. The plain reader, a byte at a time: the reference that
/// the block reader must always agree with.
int nextline(FILE *fp, char *buf);

enum { SNIFFBYTES = 1 << 16 };   ///< what utf8dict() reads of a dictionary

/// Whether the dictionary at fp's start is UTF-8: its first SNIFFBYTES
/// bytes hold a well-formed UTF-8 character from 0x80 up and no byte that
/// is not UTF-8 (a character cut by the end of what is read aside). The
/// position is left at the start. For the platforms that hand names in
/// some other encoding unless asked for UTF-8 (Windows).
bool utf8dict(FILE *fp);

/// How a line ended in the file.
enum lineend {
    ENDNONE,   ///< the file's last line, without a line end
    ENDLF,     ///< LF alone
    ENDCRLF,   ///< CR LF
};

enum { WALKBLOCK = 1 << 16 };   ///< bytes a line walker reads at a time
enum { STARTSPAN = 4096 };      ///< places walkmany() looks at at once, a multiple of 64

/// The line walker: the lookups, the scan and the checker read the
/// dictionary forward through one with a large buffer of its own, rather
/// than a line at a time. It is large: whoever reads owns one (static
/// storage in a program's driver, the heap elsewhere) and hands it to the
/// reader, so two readers never share one. Its fields are read-only
/// outside reader.cc.
///
/// Each line handed out has its bytes at line: the whole line before its
/// LF, len bytes (a CR LF's CR included), or, for a line longer than the
/// buffer, its first LINEMAX + 1 bytes (len is then LINEMAX + 1), so that
/// cutlen() cuts every line as nextline() does. cut is that cut length,
/// whole the line's length before its line end (a CR the cut drops at its
/// very end not counted), eol how it ended. The LF after the line's bytes
/// can be read too, and OVERREAD bytes past it, for vector loads; what
/// they hold means nothing.
struct linewalk {
    const char *line;
    size_t len, cut, whole;
    lineend eol;
    const char *mark;   ///< after walkskip(): the marked place
    const pairset *set; ///< the set of the walkskip() under way
    size_t markroom;    ///< bytes readable from mark on
    /// Called after each read from the file, when not null (walkstart()
    /// makes it null): for a clock that must be looked at while the walk
    /// passes over long stretches without a line to hand out.
    void (*onblock)(void);
    /// Set after walkstart() (which clears it) to have each line handed
    /// out numbered in lineno, 1-based, the lines passed over counted too;
    /// otherwise lineno means nothing and nothing is counted.
    bool countlines;
    size_t lineno;
    size_t lines;   // the lines that end before pos

    // The reader's state. buf[0] is always an LF, so that the byte before
    // every line, the first one too, is an LF; buf[pos, stop) holds the
    // whole lines not yet handed out, buf[stop, end) the start of the next.
    FILE *fp;
    size_t size = WALKBLOCK;   // bytes of buf used for reading: set by walkblock()
    size_t pos, stop, end;
    size_t from;   // where walkskip() looks on: at pos - 1 or after the last mark
    bool ateof, failed, noend;
    int err;   // the errno of the read that failed
    size_t giantwhole;   // for a line longer than the buffer, at buf[1]: whole, or 0
    lineend giantend;
    // For walkmany(): where a code may start in buf[sbase, send), bit
    // k % 64 of starts[k / 64] for place sbase + k, found a span at a
    // time, and in ends the places of its LFs and NULs, for walktake();
    // what fill() reads empties it.
    uint64_t starts[STARTSPAN / 64];
    uint64_t ends[STARTSPAN / 64];
    size_t sbase, send;
    char buf[1 + WALKBLOCK + 1 + OVERREAD];
};

/// The LFs among the n bytes at p, by the vector form in use (lfcount());
/// countlfplain() a byte at a time, the reference it must agree with.
size_t countlf(const char *p, size_t n);
size_t countlfplain(const char *p, size_t n);

/// Begins to walk fp from its current position.
void walkstart(linewalk *w, FILE *fp);

/// Hands out the next line. False at the end of the file, and once reading
/// has failed, which walkfailed() then tells: nothing read in a failing
/// read is handed out, so a line cut short by a failing disk never passes
/// for a whole one. fp's position is left somewhere past the line.
bool walknext(linewalk *w);

/// Passes over bytes up to the next place where a pair of set starts (see
/// pairadd()), and puts that place in mark:
/// from the end of the line handed out last, or from the place after the
/// last mark. The LF before each line counts as a place of that line's.
/// It hands out no line: the caller may look at the bytes at mark first
/// (markroom of them can be read, up to the end of the bytes in hand) and
/// then skip again, or take the line with walktake(). False as
/// walknext().
bool walkskip(linewalk *w, const pairset *set);

/// walkskip() for the set in w->set; for walkskip() alone.
bool walkskipset(linewalk *w);

inline bool walkskip(linewalk *w, const pairset *set)
{
    // The set goes by the walker, not as an argument that would have to
    // be kept across the walk's reads: this runs at every place it stops.
    w->set = set;
    return walkskipset(w);
}

/// walkskip() with a code start set: passes over bytes up to the next
/// place where a code of starts may start (see startat()).
bool walkstarts(linewalk *w, const startset *starts);

/// walkstarts() for a set that stops about every few lines: the places of
/// a span of STARTSPAN bytes are found at once and kept in the walker
/// (starts, sbase, send), for the stops that follow and for the search of
/// the line handed out.
bool walkmany(linewalk *w, const startset *starts);

/// The first place from b on and before end, b < end <= send and b in
/// the span of w (sbase <= b), whose bit is set in masks, the span's
/// starts or ends; end when there is none.
inline size_t spanfirst(const linewalk &w, const uint64_t *masks, size_t b, size_t end)
{
    const size_t k = b - w.sbase, words = (end - w.sbase + 63) / 64;
    size_t word = k / 64;
    uint64_t bits = masks[word] & ~uint64_t{0} << (k % 64);
    while (!bits && ++word < words)
        bits = masks[word];
    const size_t at = bits ? w.sbase + word * 64 + static_cast<size_t>(lowbit(bits)) : end;
    return at < end ? at : end;
}

/// The first place from b on where its bits say a code may start; send
/// when there is none.
inline size_t spannext(const linewalk &w, size_t b)
{
    return spanfirst(w, w.starts, b, w.send);
}

/// Passes over the lines whose first bytes sort below the head h, as
/// walkskip() passes over bytes, and puts the LF before the next line in
/// mark: a line that may not sort below a key with that head. The caller
/// may take it with walktake(). False as walknext().
bool walkhead(linewalk *w, const keyhead &h);

/// Hands out the line that holds the byte after mark: with the pairs of a
/// code, the line where the code's first two bytes stand; with the pairs
/// of an LF and a byte, the line that begins with that byte. Only right
/// after a walkskip() that returned true.
void walktake(linewalk *w);

/// True when reading the file failed; errno is then that read's own.
inline bool walkfailed(const linewalk *w)
{
    if (w->failed)
        errno = w->err;
    return w->failed;
}

/// True when the line handed out last is the last of the bytes in hand:
/// the next line handed out may move it, so whoever keeps a pointer to it
/// must copy it first.
inline bool walkmoves(const linewalk *w) { return w->pos == w->stop; }

/// Makes every walk of w from now on read n bytes at a time (LINEMAX + 3
/// at least, WALKBLOCK at most; a new walker reads WALKBLOCK), so that
/// tests and fuzzing reach the buffer's edges with small inputs; 0 leaves
/// it. Returns the size in use.
size_t walkblock(linewalk *w, size_t n);

/// The code fields of an entry line of n characters whose name and '*' are
/// its first keylen bytes, as the lookup takes them: a note first is
/// skipped, and one '/' at the very end is ignored. Returns where the
/// fields start, with their length in *len; the fields are separated by
/// '/', and an empty one counts. Null when the entry has no codes.
const char *codefields(const char *line, size_t n, size_t keylen, size_t *len);

/// What a lookup finds, besides ENDOFFILE (every line sorts below the
/// key) and READERROR.
enum {
    FOUND = 0,      ///< the entry, with codes
    NOTFOUND = 1,   ///< a line that sorts above the key came first
    NOTCODED = 2,   ///< the entry, without codes
};

/// The byte order of the dictionary: compares an bytes at a with bn bytes
/// at b as unsigned bytes, the shorter first where one is the start of the
/// other: below 0, 0 or above 0. Lines, names and keys all sort by it.
inline int bytecmp(const char *a, size_t an, const char *b, size_t bn)
{
    const int d = memcmp(a, b, an < bn ? an : bn);
    if (d != 0)
        return d;
    return an < bn ? -1 : an > bn;
}

/// Where a lookup stops: compares the first keylen bytes of a line of n
/// bytes (as cut) with key, as unsigned bytes. Below 0: the line sorts
/// below the key, and the lookup passes over it; 0: the line begins with
/// the key, the entry, where it stops and finds it; above 0: the line sorts
/// after the key, where it stops without it. The end of the line sorts
/// below every key byte, so a line that ends early sorts below the key.
/// Inline: the lookups call it for every line they take.
inline int keycmp(const char *line, size_t n, const char *key, int keylen)
{
    for (int i = 0; i < keylen; i++) {
        unsigned a = static_cast<size_t>(i) < n ? static_cast<unsigned char>(line[i]) : 0;
        unsigned b = static_cast<unsigned char>(key[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

/// Calls f(p, n) for each code field the lookup keeps of the len bytes of
/// fields at p (as codefields() gives them): the first NCODES fields,
/// empty ones too, each cut to CODEMAX bytes. The one split of an entry's
/// fields that the lookup, the census and topolook's codes share.
template <class F>
void eachkeptfield(const char *p, size_t len, F f)
{
    const char *end = p + len;
    for (int k = 0; k < NCODES; k++) {
        const char *slash = static_cast<const char *>(memchr(p, '/', static_cast<size_t>(end - p)));
        const size_t flen = static_cast<size_t>((slash ? slash : end) - p);
        f(p, flen < size_t{CODEMAX} ? flen : size_t{CODEMAX});
        if (!slash)
            break;
        p = slash + 1;
    }
}

/// The length of the code of n bytes at p once its marks are cut: at its
/// last '-' (a subclass follows), then at its last apostrophe before that
/// (capitals), so that 1ab'-x is 1ab. The scan looks for codes so cut.
inline size_t barelen(const char *p, size_t n)
{
    for (size_t i = n; i-- > 0;)
        if (p[i] == '-') {
            n = i;
            break;
        }
    for (size_t i = n; i-- > 0;)
        if (p[i] == '\'') {
            n = i;
            break;
        }
    return n;
}

/// Calls f(p, n) for each code of the entry line of n bytes whose name and
/// '*' are its first keylen bytes, as the scan looks for it: each code
/// field as takecodes() keeps it (eachkeptfield()) with its marks cut
/// (barelen()), empty ones left out; equal codes may come more than once.
/// In place, without copies: the census and topolook's suggestions for a
/// code read every entry of the dictionary.
template <class F>
void eachentrycode(const char *line, size_t n, size_t keylen, F f)
{
    size_t len;
    const char *p = codefields(line, n, keylen, &len);
    if (!p)
        return;
    eachkeptfield(p, len, [&](const char *field, size_t keep) {
        keep = barelen(field, keep);
        if (keep > 0)
            f(field, keep);
    });
}


/// Puts the codes of the entry line of n bytes, whose name and '*' are its
/// first keylen bytes, into table, entries 0 to *last, their flags clear:
/// the fields as codefields() gives them, the first NCODES of them, each
/// cut to CODEMAX bytes. Returns FOUND, or NOTCODED (table unchanged).
int takecodes(const char *line, size_t n, size_t keylen, code_entry *table, int *last);

/// Looks up key, a name with '*' appended (keylen bytes, the '*' counted),
/// reading dictfp from its current position through the walker w, as topo
/// does: the lookup stops at the first line that does not sort below key,
/// and finds the entry when that line begins with key. Returns FOUND, with
/// the codes in table, entries 0 to *last; NOTFOUND; NOTCODED; ENDOFFILE
/// when every line sorts below the key; or READERROR. The table is changed
/// only with FOUND. dictfp stands somewhere past the line where the lookup
/// stopped.
int lookup(FILE *dictfp, const char *key, int keylen, code_entry *table, int *last, linewalk *w);

/// The same lookup read a line at a time with nextline(), with the same
/// results, leaving dictfp right after the line where it stopped: the plain
/// form, kept as the reference that lookup() must always agree with.
int lookplain(FILE *dictfp, const char *key, int keylen, code_entry *table, int *last);

/// One lookup of a batch: its key and where its codes go; result is
/// lookup()'s.
struct lookreq {
    const char *key;
    int keylen;
    code_entry *table;   ///< nullptr: only the result is wanted, no codes kept
    int last;
    int result;
    size_t line;         ///< with lines: where the lookup stopped, 1-based
    /// When table is null and this is not: called with ctx once the entry
    /// is found, for the table its codes go to (a batch makes tables only
    /// for the entries it finds).
    code_entry *(*tablefor)(void *ctx) = nullptr;
    void *ctx = nullptr;
    std::string *entry = nullptr;   ///< where given, the entry's line as cut, once found
};

/// The lookups of many keys in one pass over dictfp from its current
/// position, each with the result lookup() would give it read from there:
/// reqs must be in unsigned byte order of their keys, each key once.
/// Returns 0, or READERROR when the file could not be read (the requests
/// not answered then say READERROR). Reads through the walker w. With
/// lines, each request's line says where its lookup stopped.
int lookupmany(FILE *dictfp, lookreq *const *reqs, size_t n, linewalk *w, bool lines = false);

/// The distance of a and b in edits (a byte put in, taken out, changed,
/// or two bytes side by side swapped): limit + 1 when it is larger than
/// limit, found without computing past it.
int distance(const char *a, size_t an, const char *b, size_t bn, int limit);

/// How far a suggestion for a name of n bytes may be from it: 1 for a
/// name of up to 4 bytes, 2 for a longer one.
int nearlimit(size_t n);

/// Cuts the marks from the code text as barelen() cuts them.
void cutmarks(char *text);

/// Removes the later of equal codes from table, entries 0 to *last,
/// lowering *last to match; the codes kept stay in order of their first
/// occurrence, with their flags, and entry 0 is never removed.
void dropequal(code_entry *table, int *last);

/// The codes of an entry as the scan needs them: cutmarks() on each, then
/// dropequal().
void cutcodes(code_entry *table, int *last);

/// True for the ASCII letters a-z only; bytes from 0x80 up are no letters.
inline bool islow(unsigned char c) { return c >= 'a' && c <= 'z'; }
/// True for the ASCII letters A-Z and a-z.
inline bool isletter(unsigned char c) { return islow(c) || (c >= 'A' && c <= 'Z'); }
/// True for the ASCII digits 0-9.
inline bool isdigit09(unsigned char c) { return c >= '0' && c <= '9'; }
/// True for a class code: a code that begins with a digit; every other
/// code is a relationship code.
inline bool isclasscode(const char *code) { return isdigit09(static_cast<unsigned char>(code[0])); }

/// The codes a scan looks for, any number of them, none empty: what the
/// walk needs to pass over the lines that cannot hold one, and the codes
/// by their first byte. matchclear(), matchadd() for each code (the text
/// stays the caller's), then matchdone().
struct codematch {
    /// Where a code's first two bytes stand: made only where the walk
    /// passes over the places with it (bystart is false).
    pairset pairs;
    /// Where a code's first three bytes stand: the walk of a set too large
    /// for the pair set's vector forms (more than PAIRMAX pairs) passes
    /// over the places with it, since a pair set that large stops on about
    /// every line; so does the walk of codes that all begin with one pair
    /// and go on past it, which the pair set would stop at wherever the
    /// pair stands (a class code of a digit and two letters: about fifteen
    /// times as often as the code). Made for such a walk, and for the line's
    /// search of more than SMALLSET codes.
    startset starts;
    bool bystart;   ///< the walk passes over the places with starts
    std::vector<const char *> text;  ///< the codes, each once, in the order added
    std::vector<size_t> len;
    /// Each code's first four bytes as one word (the bytes past a shorter
    /// code's end zero), and the mask of the bytes that are its own: the
    /// compare of a code at a place is one of words, from codes kept
    /// together rather than in their owners' records.
    std::vector<uint32_t> head, headmask;
    /// Up to SMALLSET codes: bit i of startbits[b] for each code i that
    /// begins with b. More: the codes by their first byte, order[start[b],
    /// start[b + 1]).
    uint64_t startbits[256];
    std::vector<int> order;
    unsigned start[257];
    /// More than SMALLSET codes, by their first two bytes: for a first
    /// byte b with codes, the codes of two bytes or more that go on with c
    /// are pairorder[second[sub[b] + c], second[sub[b] + c + 1]); sub[b] is
    /// -1 for a byte no code begins with. single[b] is the code that is b
    /// alone, or -1.
    int sub[256];
    int single[256];
    std::vector<unsigned> second;
    std::vector<int> pairorder;
};

enum { SMALLSET = 64 };   ///< codes a scan keeps in one word of bits

void matchclear(codematch *m);
/// Adds a code, once (the caller keeps them apart), and returns its index.
int matchadd(codematch *m, const char *code);
void matchdone(codematch *m);

/// A line in which codes of a scan stand, as the scan hands it to a sink.
struct hitline {
    const codematch *m;
    const char *text;     ///< the line as cut, NUL-terminated
    size_t len;           ///< its length
    size_t namelen;       ///< the place name: the bytes before its last '*'
    const size_t *first;  ///< first[i]: where code i first stands, if has(i)
    uint64_t bits;        ///< a small set: bit i for each code i in the line
    const uint32_t *seen; ///< a larger one: seen[i] == stamp, and the codes
    uint32_t stamp;       ///< in the line are found[0, nfound), in no order
    const int *found;
    int nfound;
    size_t line;          ///< its line, 1-based, when the scan counts lines; else 0
    bool has(int i) const { return seen ? seen[i] == stamp : (bits >> i) & 1; }
};

/// Calls f(i) for each code i that stands in the line l: of a small set in
/// the order the codes were added, of a larger one in no order.
template <class F>
inline void eachcode(const hitline &l, F f)
{
    if (l.seen) {
        for (int k = 0; k < l.nfound; k++)
            f(l.found[k]);
    } else {
        for (uint64_t bits = l.bits; bits; bits &= bits - 1)
            f(lowbit(bits));
    }
}

/// The marks of the hit of code i in line l: the name in capitals (an
/// apostrophe after the code), and the subclass (a dash and a letter after
/// it): sublen bytes at sub, from the code to the next '/', or null.
struct hitmark {
    bool capitals;
    const char *sub;
    size_t sublen;
};
inline hitmark markof(const hitline &l, int i)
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

/// One scan under way: scanbegin(), then scannext() for each line that
/// holds a code, then scanend(). scanmatch() runs one for a sink.
struct scanner {
    const codematch *m;
    linewalk *w;
    hitline line;   ///< after scannext(): the line and its hits
    bool small;
    uint64_t all;
    std::vector<size_t> first;
    std::vector<uint32_t> seen;   // seen[i] == stamp: code i is in this line
    std::vector<int> found;
    uint32_t stamp;
    char text[LINEBUF + 4];   // the line, NUL after it, and room for a word's load at its last place
};

/// Begins to read dictfp from its position through the walker w, for the
/// codes of m; onblock, when not null, is called after each read. With
/// lines, each line handed out carries its number.
void scanbegin(scanner *s, FILE *dictfp, const codematch &m, linewalk *w, void (*onblock)(void), bool lines = false);
/// Finds the next line that holds a code of m and has a place name (a
/// '*'), with the first occurrence of each code in it, into s->line: the
/// hits the plain scan finds with one strstr() per code. False at the end.
bool scannext(scanner *s);
/// Returns 0, or READERROR when the file could not be read to its end.
int scanend(scanner *s);

/// Reads dictfp from its position to its end through the walker w and
/// hands each line that holds a code of m and has a place name to the
/// sink, sink.matched(const hitline &), which shows or writes it. onblock,
/// when not null, is called after each read. Returns 0, or READERROR when
/// the file could not be read to its end. A template, so that the call for
/// each line is one the compiler sees through.
template <class Sink>
int scanmatch(FILE *dictfp, const codematch &m, Sink &sink, linewalk *w, void (*onblock)(void) = nullptr,
              bool lines = false)
{
    scanner s;
    scanbegin(&s, dictfp, m, w, onblock, lines);
    while (scannext(&s))
        sink.matched(s.line);
    return scanend(&s);
}

