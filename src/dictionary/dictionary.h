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

/// The codes of the entry found: entries 0 to lastcode are in use. Only a
/// successful findword() fills the table; prepcodes() then reworks it.
extern code_entry codes[NCODES];
extern int lastcode;

/// What the readers and the lookups give besides a line or a result.
enum {
    ENDOFFILE = -1,   ///< no line left
    READERROR = -2,   ///< the file could not be read; nothing more is read
};

/// The flag of a code known to be a relationship code.
enum { RELFLAG = 'd' };

/// True when entry i of the code table is flagged as a relationship code:
/// such a code gets no class file and is never written.
inline bool isrel(int i) { return codes[i].cf == RELFLAG; }

/// The line last taken by nextline() or takeline(), without its line end.
extern char rbuff[LINEMAX + 2];

/// How every reader cuts a line. Given the bytes of a line before its LF
/// (at least its first LINEMAX + 1 bytes when it is longer), returns the
/// length of the line as the program reads it: a CR right before the LF is
/// dropped, at most LINEMAX characters are kept, and a NUL ends the line.
size_t cutlen(const char *p, size_t n);

/// Puts the line of n bytes, given as for cutlen(), into rbuff, cut by
/// cutlen(), and returns its length.
int takeline(const char *p, size_t n);

/// Reads the next line of fp into rbuff, cut by cutlen(), and returns
/// its length; ENDOFFILE when no line is left, READERROR when reading
/// failed. The rest of a line longer than LINEMAX is read and dropped, so
/// a piece of a line is never taken for a line; a last line without a line
/// end is a line. The plain reader, a byte at a time: the reference that
/// the block reader must always agree with.
int nextline(FILE *fp);

/// How a line ended in the file.
enum lineend {
    ENDNONE,   ///< the file's last line, without a line end
    ENDLF,     ///< LF alone
    ENDCRLF,   ///< CR LF
};

enum { WALKBLOCK = 1 << 16 };   ///< bytes a line walker reads at a time

/// The line walker: the lookups, the scan and the checker read the
/// dictionary forward through one with a large buffer of its own, rather
/// than a line at a time. Its fields are read-only outside reader.cc.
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
    size_t markroom;    ///< bytes readable from mark on
    /// Called after each read from the file, when not null (walkstart()
    /// makes it null): for a clock that must be looked at while the walk
    /// passes over long stretches without a line to hand out.
    void (*onblock)(void);

    // The reader's state. buf[0] is always an LF, so that the byte before
    // every line, the first one too, is an LF; buf[pos, stop) holds the
    // whole lines not yet handed out, buf[stop, end) the start of the next.
    FILE *fp;
    size_t size;   // bytes of buf used for reading: WALKBLOCK but for a test
    size_t pos, stop, end;
    size_t from;   // where walkskip() looks on: at pos - 1 or after the last mark
    bool ateof, failed, noend;
    int err;   // the errno of the read that failed
    size_t giantwhole;   // for a line longer than the buffer, at buf[1]: whole, or 0
    lineend giantend;
    char buf[1 + WALKBLOCK + 1 + OVERREAD];
};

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

/// Makes every walk from now on read n bytes at a time (LINEMAX + 3 at
/// least, WALKBLOCK at most), so that tests and fuzzing reach the buffer's
/// edges with small inputs; 0 leaves it. Returns the size in use.
size_t blocksize(size_t n);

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

/// Compares the first keylen bytes of a line of n bytes (as cut) with key,
/// as unsigned bytes: below 0, 0 or above 0. The end of the line sorts
/// below every key byte, so a line that ends early sorts below the key.
int keycmp(const char *line, size_t n, const char *key, int keylen);

/// Puts the codes of the entry line of n bytes, whose name and '*' are its
/// first keylen bytes, into table, entries 0 to *last, their flags clear:
/// the fields as codefields() gives them, the first NCODES of them, each
/// cut to CODEMAX bytes. Returns FOUND, or NOTCODED (table unchanged).
int takecodes(const char *line, size_t n, size_t keylen, code_entry *table, int *last);

/// Looks up key, a name with '*' appended (keylen bytes, the '*' counted),
/// reading dictfp from its current position, as topo does, and says
/// nothing: the lookup stops at the first line that does not sort below
/// key, and finds the entry when that line begins with key. Returns FOUND,
/// with the codes in table; NOTFOUND; NOTCODED; ENDOFFILE when every line
/// sorts below the key; or READERROR. Reads through a line walker, so
/// dictfp stands somewhere past the line where the lookup stopped.
int lookup(FILE *dictfp, const char *key, int keylen, code_entry *table, int *last);

/// lookup() into the code table, for the prompt: returns 0 when the entry
/// is found and has codes; 1 after "\n WORD NOT FOUND" or "\n WORD NOT
/// CODED"; ENDOFFILE or READERROR without a word, the code table then
/// unchanged.
int findword(FILE *dictfp, const char *key, int keylen);

/// The same lookup read a line at a time with nextline(), with the same
/// results, leaving dictfp right after the line where it stopped: the plain
/// form, kept as the reference that findword() must always agree with.
int findplain(FILE *dictfp, const char *key, int keylen);

/// One lookup of a batch: its key and where its codes go; result is
/// lookup()'s.
struct lookreq {
    const char *key;
    int keylen;
    code_entry *table;   ///< nullptr: only the result is wanted, no codes kept
    int last;
    int result;
};

/// The lookups of many keys in one pass over dictfp from its current
/// position, each with the result lookup() would give it read from there:
/// reqs must be in unsigned byte order of their keys, each key once.
/// Returns 0, or READERROR when the file could not be read (the requests
/// not answered then say READERROR).
int lookupmany(FILE *dictfp, lookreq *const *reqs, size_t n);

/// Cuts the marks from the codes of table, entries 0 to *last (at the last
/// '-', then at the last apostrophe), and removes duplicates keeping the
/// first of each, lowering *last to match. Says nothing.
void cutcodes(code_entry *table, int *last);

/// Cuts the marks and removes duplicates in the code table as cutcodes()
/// does, and lists the codes on standard output.
void prepcodes(void);

/// True for the ASCII letters a-z only; bytes from 0x80 up are no letters.
inline bool islow(unsigned char c) { return c >= 'a' && c <= 'z'; }
/// True for the ASCII letters A-Z and a-z.
inline bool isletter(unsigned char c) { return islow(c) || (c >= 'A' && c <= 'Z'); }
/// True for the ASCII digits 0-9.
inline bool isdigit09(unsigned char c) { return c >= '0' && c <= '9'; }
