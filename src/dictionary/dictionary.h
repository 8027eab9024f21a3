// The dictionary: its lines, the lookup of a typed name, and the code table
// that holds the codes of the entry found.
//
// A dictionary line is "name*field/field/...", sorted in unsigned byte
// order. Fields that begin with a digit are class codes, all others are
// relationship codes; a first field that begins with a-z is a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum {
    LINEMAX = 118,   ///< longest line kept, without its line end
    CODEMAX = 39,    ///< longest code kept
    NCODES = 10,     ///< code fields kept per entry
    WORDMAX = 18,    ///< longest place name that can be typed
    BLOCKPAD = 16,   ///< bytes readable past a run of lines, and past a line for linescan()
};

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

/// Block reading: the lookups, the scan and the checker read the dictionary
/// through one large buffer rather than a line at a time.
///
/// blockstart() begins at fp's current position and forgets any earlier
/// block. blocklines() then returns the next run of one or more whole lines,
/// each ending in LF, and its length in *n. A last line without a line end
/// gets one; a line longer than the buffer arrives as its first LINEMAX + 1
/// bytes and its LF, so takeline() cuts every line as nextline() does, and
/// blockgiant() then gives its whole length. BLOCKPAD bytes past the run
/// can be read too, for vector loads; what they hold means nothing. At the
/// end of the file, and once reading has failed, it returns null, and
/// blockfailed() tells which. fp's position is left somewhere past the
/// lines handed out.
void blockstart(FILE *fp);
const char *blocklines(size_t *n);
bool blockfailed(void);

/// Makes the block reader use a buffer of n bytes (LINEMAX + 3 at least,
/// 128 KiB at most), so that tests and fuzzing reach the buffer's edges
/// with small inputs; 0 leaves it. Returns the size in use.
size_t blocksize(size_t n);

/// When the run blocklines() returned last begins with a line longer than
/// the buffer, that line's whole length before its LF; 0 otherwise.
size_t blockgiant(void);

/// True when the run blocklines() returned last ends with the file's last
/// line, which had no line end: the LF it ends with was given to it.
bool blocknoend(void);

/// A set of byte pairs, for passing quickly over the bytes of a run: the
/// lookup and the scan each fill it before they use it. pairadd() adds the
/// pairs of b0 followed by any byte from lo to hi.
void pairclear(void);
void pairadd(unsigned char b0, unsigned char lo, unsigned char hi);

/// The first place p, from i on and before last, where the pair w[p] w[p+1]
/// is in the set; last when there is none. w[last] must be readable.
size_t pairnext(const unsigned char *w, size_t i, size_t last);

/// Where the bytes the checker looks for stand in a line of at most 128
/// bytes: bit k % 64 of word k / 64 is set when byte k is one of them.
struct linebits {
    uint64_t star[2], slash[2], cr[2], zero[2], upper[2];   // '*' '/' CR '0' A-Z
};

/// Fills b for the n bytes at p, n at most 128. BLOCKPAD bytes past them
/// must be readable: it may read them, but they count for nothing.
void linescan(const char *p, size_t n, linebits *b);

/// How many bytes a and b have alike from their start, at most n. BLOCKPAD
/// bytes past n must be readable in both.
size_t commonlen(const char *a, const char *b, size_t n);

/// The forms of pairnext(), linescan() and commonlen(): vector code where
/// the processor has it, and the scalar form that every other machine uses.
enum { FORMBEST, FORMSCALAR, FORMSSE2, FORMAVX2 };

/// Makes the vector functions use the given form from now on, so that
/// the tests can try each on any machine. False when this machine has no
/// such form.
bool vectorform(int form);

/// The code fields of an entry line of n characters whose name and '*' are
/// its first keylen bytes, as the lookup takes them: a note first is
/// skipped, and one '/' at the very end is ignored. Returns where the
/// fields start, with their length in *len; the fields are separated by
/// '/', and an empty one counts. Null when the entry has no codes.
const char *codefields(const char *line, size_t n, size_t keylen, size_t *len);

/// Looks up key, the typed name with '*' appended (keylen bytes, the '*'
/// counted), reading fp from its current position. Returns 0 when the entry
/// is found and has codes; the code table then holds them. Returns 1 after
/// "\n WORD NOT FOUND" or "\n WORD NOT CODED", and, without a word,
/// ENDOFFILE when the file ends first or READERROR when it cannot be read;
/// the code table is then unchanged. Reads in blocks, so fp stands
/// somewhere past the line where the lookup stopped.
int findword(FILE *fp, const char *key, int keylen);

/// The same lookup read a line at a time with nextline(), with the same
/// results, leaving fp right after the line where it stopped: the plain
/// form, kept as the reference that findword() must always agree with.
int findplain(FILE *fp, const char *key, int keylen);

/// Cuts the marks from the codes (at the last '-', then at the last
/// apostrophe), removes duplicates keeping the first of each, lowers
/// lastcode to match, and lists the codes on standard output.
void prepcodes(void);

/// True for the ASCII letters a-z only; bytes from 0x80 up are no letters.
inline bool islow(unsigned char c) { return c >= 'a' && c <= 'z'; }
/// True for the ASCII letters A-Z and a-z.
inline bool isletter(unsigned char c) { return islow(c) || (c >= 'A' && c <= 'Z'); }
/// True for the ASCII digits 0-9.
inline bool isdigit09(unsigned char c) { return c >= '0' && c <= '9'; }
