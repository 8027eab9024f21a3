// What the forms of the vector code share: the pair set as each form reads
// it, and each form's functions. For the files of this folder only.
//
// Every helper here is static: a file built for AVX2 must not hand its
// copy of an inline function to the rest of the program.
#pragma once

#include <cstring>

#include "vector/vector.h"

struct pairentry {
    unsigned char b0, lo, hi;   ///< b0, then a byte from lo to hi
};

/// The pair set, in the three shapes the forms read. Every pairadd()
/// rebuilds the vector shapes from the list.
struct pairset {
    /// One mark per pair, indexed by the two bytes as one 16-bit load sees
    /// them, so that a test costs one load and one look-up whatever the
    /// machine's byte order.
    unsigned char mark[256 * 256];
    pairentry entries[PAIRMAX];
    int n;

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

extern pairset pairs;

static inline unsigned pairof(const unsigned char *p)
{
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

/// One form of each search.
struct vectorforms {
    size_t (*next)(const unsigned char *w, size_t i, size_t last);
    void (*scan)(const char *p, size_t n, linebits *b);
    size_t (*common)(const char *a, const char *b, size_t n);
};

size_t scalarnext(const unsigned char *w, size_t i, size_t last);
void scalarscan(const char *p, size_t n, linebits *b);
size_t scalarcommon(const char *a, const char *b, size_t n);

size_t sse2next(const unsigned char *w, size_t i, size_t last);
void sse2scan(const char *p, size_t n, linebits *b);
size_t sse2common(const char *a, const char *b, size_t n);

size_t avx2next(const unsigned char *w, size_t i, size_t last);

/// The machine's own forms, from the one file the build picks for it
/// (machine-x86.cc on x86-64, machine-other.cc elsewhere): the forms for
/// form, or null when the machine or this processor has none; and the
/// best form this processor has.
const vectorforms *machineforms(int form);
int machinebest(void);
