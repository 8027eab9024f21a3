// The vector code: searches that pass over many bytes at once, each
// with a scalar form for every machine and, on x86-64, an SSE2 form (the
// baseline) and an AVX2 form (where the processor has it).
//
// - The pair filter, for topo: where in a run of bytes the next pair from a
//   small set stands. The lookup and the scan pass over most of the
//   dictionary with it.
// - The start filter, for a scan of many codes: where a code may start,
//   by its first three bytes; the next such place, or all of a span.
// - The line-head search, for the lookups of a batch: the next line that
//   may not sort below a key.
// - The line scan and the common length, for topocheck: where in one line
//   the few bytes stand that the checker looks at, and how far two lines
//   agree.
#pragma once

#include <string>

#include <cstddef>
#include <cstdint>
#include <cstring>

enum {
    PAIRMAX = 24,    ///< entries a pair set holds
    THIRDSETS = 254, ///< pairs of a pair set whose third bytes it keeps
    OVERREAD = 16,   ///< bytes past the end that linescan() and commonlen() may read
};

struct pairentry {
    unsigned char b0, lo, hi;   ///< b0, then a byte from lo to hi
};

/// A pair set: where in a run of bytes a pair from a set of pairs stands.
/// Each reader owns one and hands it to the walk. It is large (some 67
/// KB): where it is made, a comment says where it lives and why there. pairadd() adds the pairs of b0 followed by any byte
/// from lo to hi; the same entry twice counts once. Up to PAIRMAX entries
/// the vector forms search it; past that it is wide, and the scalar form
/// searches its table alone, which costs the same for any number of
/// entries.
struct pairset {
    /// One mark per pair, indexed by the two bytes as one 16-bit load sees
    /// them, so that a test costs one load and one look-up whatever the
    /// machine's byte order: 0 for a pair not in the set, 1 for one that
    /// any byte may follow, k from 2 on for one that only the bytes of
    /// thirds[k - 2] may follow (pairthird()).
    unsigned char mark[256 * 256];
    uint64_t thirds[THIRDSETS][4];   ///< bit b of each: byte b may follow
    int nthirds;
    pairentry entries[PAIRMAX];
    int n;       ///< entries, PAIRMAX at most
    bool wide;   ///< more than PAIRMAX entries were added: the table alone

    /// For the vector forms: each exact pair (lo == hi) as a 16-bit lane,
    /// and each range as its three bytes, repeated over 32 bytes.
    alignas(32) unsigned char lanes[PAIRMAX][32];
    alignas(32) unsigned char ranges[PAIRMAX][3][32];
    int nlanes, nranges;

    /// For the AVX2 form with many entries: bit k % 8 of each table is set
    /// for entry k, looked up by the low and the high nibble of the first
    /// and of the second byte (the tables are 16 bytes, twice over, since
    /// vpshufb looks up within each half of a register).
    alignas(32) unsigned char nib[4][32];
};

void pairclear(pairset *s);
void pairadd(pairset *s, unsigned char b0, unsigned char lo, unsigned char hi);

/// Adds the pair b0 b1 as pairadd(s, b0, b1, b1) does, but followed by b2
/// alone, or by any of the bytes other calls give for the same pair:
/// pairnext() then passes over the pair where another byte follows it
/// (a code of three bytes or more, of which the scan would look at the
/// line for nothing). Once any byte may follow a pair (pairadd()), any
/// may; past THIRDSETS pairs so restricted, the next ones take any.
void pairthird(pairset *s, unsigned char b0, unsigned char b1, unsigned char b2);

/// The first place p, from i on and before last, where the pair w[p] w[p+1]
/// is in the set s and, where the set keeps the pair's third bytes and
/// p + 2 <= last, w[p+2] is one of them; last when there is none. w[last]
/// must be readable, and no byte past it is read.
/// Inline, and through one pointer to the form in use: the walks call it
/// once for every place they stop at.
inline size_t pairnext(const pairset *s, const unsigned char *w, size_t i, size_t last);

enum {
    THIRDMAX = 256,   ///< sets of third bytes a code start set holds, the two fixed ones too
    RANGEMAX = 4,     ///< byte ranges the vector forms of a start set compare
    BLOOMPAIRS = 8,   ///< pairs from which a start set tries its Bloom filters
    BLOOMCODES = 256, ///< codes up to which it does: more fill them
};

/// A code start set: where in a run of bytes a code from a large set may
/// start, by its first three bytes (the whole code, for one of one or two
/// bytes). For a scan of many codes, which a pair set would stop on about
/// every line: codes that begin alike in two bytes seldom do in three.
/// startclear(), startadd() for each code, then startdone(). The set holds
/// for each pair (two bytes) the third bytes that may follow it: none for
/// a pair no code begins with; any for a pair that a code of one or two
/// bytes begins with (a code of one byte: every pair it begins), and for
/// the pairs met after the first THIRDMAX - 2 that only longer codes begin
/// with; else the third bytes of those codes. The set is the same for
/// every form.
struct startset {
    /// The set of third bytes of each pair, as one 16-bit load sees the
    /// pair: 0 none, 1 any, 2 and up those of one pair. Bit b % 64 of word
    /// b / 64 of a set for byte b.
    unsigned char mark[256 * 256];
    uint64_t thirds[THIRDMAX][4];
    int nthirds;

    /// For the vector forms: ranges that hold every first byte of a pair
    /// in the set, and ranges that hold every second byte (they may hold
    /// more; the marks decide), each bound repeated over 32 bytes.
    alignas(32) unsigned char lo[2][RANGEMAX][32];
    alignas(32) unsigned char hi[2][RANGEMAX][32];
    /// hi - lo of the first range of each side: a byte b is in it when
    /// b - lo, modulo 256, is at most that.
    alignas(32) unsigned char width[2][32];
    int nranges[2];
    uint64_t used[2][4];   ///< the first and the second bytes of the pairs, as thirds

    /// For the AVX2 form of a set of many pairs, whose ranges let through
    /// about every place where a byte like a code's first is followed by
    /// one like its second (a digit and a letter): two Bloom filters of
    /// the codes' first three bytes, 256 bits each, looked up by
    /// bloomhash(). Bit h / 16 % 8 of byte h % 16 of table h / 128 of
    /// filter k is set for each code with hash h, and again 16 bytes on,
    /// since vpshufb looks up within each half of a register.
    /// bloombit[b] is bit b, for b below 8. Tried only where blooms is
    /// true: from BLOOMPAIRS pairs, up to BLOOMCODES codes, and none of
    /// one or two bytes or of a pair that takes any third byte.
    alignas(32) unsigned char bloom[2][2][32];
    alignas(32) unsigned char bloombit[32];
    int nlong;       ///< codes of three bytes or more
    bool bloomall;   ///< some code or pair lets any third byte through
    bool blooms;
};

/// The hash of the three bytes at p for Bloom filter k of a start set:
/// sums of the bytes shifted, modulo 256, as bytes add in a register.
inline unsigned bloomhash(int k, const unsigned char *p)
{
    return (k == 0 ? p[0] + (p[1] << 2) + (p[2] << 4) : (p[0] << 5) + (p[1] << 2) + p[1] + p[2]) & 255u;
}

void startclear(startset *s);
/// Adds the code of len bytes at code, len at least 1.
void startadd(startset *s, const unsigned char *code, size_t len);
/// Makes the ranges, once every code is added.
void startdone(startset *s);

/// True when a code of s may start at p: the byte after its pair is one of
/// the pair's third bytes. p[0] to p[2] must be readable. No branch: where
/// most places tried are no start, a branch on the pair alone would
/// mispredict on about every other one.
inline bool startat(const startset &s, const unsigned char *p)
{
    uint16_t two;
    memcpy(&two, p, sizeof two);
    const uint64_t *t = s.thirds[s.mark[two]];
    return (t[p[2] >> 6] >> (p[2] & 63)) & 1;
}

/// The first place p, from i on and before last, where a code of s may
/// start (startat()); last when there is none. w[last] and the byte after
/// it must be readable.
size_t startnext(const startset *s, const unsigned char *w, size_t i, size_t last);

/// The places among the n at w, n a multiple of 64, where a code of s may
/// start (startat()): bit k % 64 of masks[k / 64] for place k. w[n] and
/// the byte after it must be readable. For a walk that stops at many
/// places: each is looked at once, where startnext() from each stop would
/// look again at what it had passed over since the step it stopped in.
void startmasks(const startset *s, const unsigned char *w, size_t n, uint64_t *masks);

/// The LFs among the n bytes at w.
size_t lfcount(const unsigned char *w, size_t n);

/// The places among the n at w, n a multiple of 64, that hold an LF or a
/// NUL, the bytes that end a line or its cut: bit k % 64 of masks[k / 64]
/// for place k.
void endmasks(const unsigned char *w, size_t n, uint64_t *masks);

enum { HEADMAX = 4 };   ///< key bytes headnext() compares

/// The head of a key for headnext(): its first bytes, up to HEADMAX.
struct keyhead {
    unsigned char b[HEADMAX];
    size_t n;   ///< 1 to HEADMAX
};

/// The first place p, from i on and before last, where w[p] is an LF and
/// the bytes after it do not sort below the head h: the start of a line
/// that may not sort below a key with that head (a line that is the start
/// of the head, its LF first, sorts below it). last when there is none.
/// The HEADMAX bytes after w[last] must be readable; what they hold does
/// not change the result, since a line's own LF, which no key holds, ends
/// the compare first. For the lookups of a batch, whose keys rule out few
/// lines by their first byte alone.
size_t headnext(const keyhead &h, const unsigned char *w, size_t i, size_t last);

/// Where the bytes the checker looks for stand in a line of at most 128
/// bytes: bit k % 64 of word k / 64 is set when byte k is one of them.
/// ctrl marks the control characters other than CR: a byte below 0x20 or
/// 0x7F, and the C2 of a C1 control written in UTF-8 (C2 80 to C2 9F, both
/// bytes in the line). unicode marks the bytes of a name that Unicode's
/// composed form may change or make: from 0x80 up, ';' and '`' (and 'K',
/// which upper has); mark the marks a code is cut at, '-' and '\''.
struct linebits {
    uint64_t star[2], slash[2], cr[2], zero[2], upper[2], ctrl[2], blank[2];   // '*' '/' CR '0' A-Z ' '
    uint64_t unicode[2], mark[2];
};

/// Fills b for the n bytes at p, n at most 128. OVERREAD bytes past them
/// must be readable: they may be read, but they count for nothing.
void linescan(const char *p, size_t n, linebits *b);

/// How many bytes a and b have alike from their start, at most n. OVERREAD
/// bytes past n must be readable in both.
size_t commonlen(const char *a, const char *b, size_t n);

/// The forms. FORMBEST is the best this machine has, chosen once at start.
enum { FORMBEST, FORMSCALAR, FORMSSE2, FORMAVX2 };

/// Makes the searches use the given form from now on, so that the
/// tests can try each on any machine that has it. False, changing
/// nothing, when this machine has no such form.
bool vectorform(int form);

/// The form FORMBEST stands for on this machine.
int bestform(void);

/// The form the user asks for in the environment: TOPO_VECTOR set to
/// scalar, sse2 or avx2 makes the searches use that one from now on, so a
/// user can rule the vector code out when an answer looks wrong; unset or
/// empty, the best this machine has stays. False, with the value that
/// could not be used in *asked, for a name of no form or of one this
/// machine lacks: the best form stays then too.
bool vectorfromenv(std::string *asked);

/// What a program says of such a value, after "PROGRAM: TOPO_VECTOR=VALUE: ".
extern const char vectorwhy[];

/// For pairnext() alone: the pair filter of the form in use, and the one a
/// wide set always uses.
extern size_t (*pairform)(const pairset &s, const unsigned char *w, size_t i, size_t last);
size_t scalarnext(const pairset &s, const unsigned char *w, size_t i, size_t last);

/// Whether the byte after the pair at w may follow it (the pair is in s).
inline bool pairthirdok(const pairset *s, const unsigned char *w)
{
    uint16_t pair;   // as pairof() reads it
    memcpy(&pair, w, sizeof pair);
    const unsigned k = s->mark[pair];
    return k < 2 || (s->thirds[k - 2][w[2] >> 6] >> (w[2] & 63) & 1) != 0;
}

inline size_t pairnext(const pairset *s, const unsigned char *w, size_t i, size_t last)
{
    // The forms find the pairs; a pair whose third byte is not one of its
    // own is passed over here, in one place for every form, at the cost
    // of a call where the scan would have looked at the whole line.
    for (;;) {
        const size_t p = (s->wide ? scalarnext : pairform)(*s, w, i, last);
        if (p + 2 > last || pairthirdok(s, w + p))
            return p;
        i = p + 1;
    }
}

/// The same a place at a time, through the table: the plain form, the
/// reference pairnext() must always agree with.
size_t pairnextplain(const pairset *s, const unsigned char *w, size_t i, size_t last);
