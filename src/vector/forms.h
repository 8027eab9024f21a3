// What the forms of the vector code share: each form's functions. For the files of this folder only.
//
// Every helper here is static: a file built for AVX2 must not hand its
// copy of an inline function to the rest of the program.
#pragma once

#include <cstring>

#include "vector/vector.h"
#include "vector/bits.h"


/// The four bytes read into x in memory order, the first the highest.
static inline uint32_t bigendian(uint32_t x)
{
    const uint16_t one = 1;
    return *reinterpret_cast<const unsigned char *>(&one) == 1 ? swap32(x) : x;
}

static inline unsigned pairof(const unsigned char *p)
{
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

/// One form of each search.
struct vectorforms {
    size_t (*next)(const pairset &s, const unsigned char *w, size_t i, size_t last);
    void (*scan)(const char *p, size_t n, linebits *b);
    size_t (*common)(const char *a, const char *b, size_t n);
    size_t (*head)(const keyhead &h, const unsigned char *w, size_t i, size_t last);
    size_t (*start)(const startset &s, const unsigned char *w, size_t i, size_t last);
    void (*masks)(const startset &s, const unsigned char *w, size_t n, uint64_t *masks);
    size_t (*lfs)(const unsigned char *w, size_t n);
    void (*ends)(const unsigned char *w, size_t n, uint64_t *masks);
};

size_t scalarnext(const pairset &s, const unsigned char *w, size_t i, size_t last);
void scalarscan(const char *p, size_t n, linebits *b);
size_t scalarcommon(const char *a, const char *b, size_t n);
size_t scalarhead(const keyhead &h, const unsigned char *w, size_t i, size_t last);
size_t scalarstart(const startset &s, const unsigned char *w, size_t i, size_t last);
void scalarmasks(const startset &s, const unsigned char *w, size_t n, uint64_t *masks);
size_t scalarlfs(const unsigned char *w, size_t n);
void scalarends(const unsigned char *w, size_t n, uint64_t *masks);

size_t sse2next(const pairset &s, const unsigned char *w, size_t i, size_t last);
void sse2scan(const char *p, size_t n, linebits *b);
size_t sse2common(const char *a, const char *b, size_t n);
size_t sse2head(const keyhead &h, const unsigned char *w, size_t i, size_t last);
size_t sse2start(const startset &s, const unsigned char *w, size_t i, size_t last);
void sse2masks(const startset &s, const unsigned char *w, size_t n, uint64_t *masks);
size_t sse2lfs(const unsigned char *w, size_t n);
void sse2ends(const unsigned char *w, size_t n, uint64_t *masks);

size_t avx2next(const pairset &s, const unsigned char *w, size_t i, size_t last);
size_t avx2head(const keyhead &h, const unsigned char *w, size_t i, size_t last);
size_t avx2start(const startset &s, const unsigned char *w, size_t i, size_t last);
void avx2masks(const startset &s, const unsigned char *w, size_t n, uint64_t *masks);
size_t avx2lfs(const unsigned char *w, size_t n);
void avx2ends(const unsigned char *w, size_t n, uint64_t *masks);

/// The machine's own forms, from the one file the build picks for it
/// (machine-x86.cc on x86-64, machine-other.cc elsewhere): the forms for
/// form, or null when the machine or this processor has none; and the
/// best form this processor has.
const vectorforms *machineforms(int form);
int machinebest(void);
