// The pair filter: where in a run of bytes the next pair from a small set
// stands. The lookup and the scan pass over most of the dictionary with it.
//
// Invariant: every form of pairnext() returns the first place p, from i on
// and before last, where the pair w[p] w[p+1] is in the set, and last when
// there is none; none reads a byte past w[last]. The scalar form walks a
// table of all 65536 pairs, one look-up per byte, and is the reference.
// The vector forms (SSE2, the x86-64 baseline, and AVX2 where the processor
// has it) test 16 or 32 places at once against each entry of the set and
// leave the last few places to the scalar form.
//
// The set is kept twice, as the table and as a list of entries "b0, then a
// byte from lo to hi". SSE2 compares each entry in turn: an exact pair
// (lo == hi) as one 16-bit lane, at the even places from one load and at
// the odd ones from a load one byte on; a range a byte at a time. AVX2 does
// the same for a set of a few entries; for more it looks up both nibbles
// of both bytes of every place in tables of up to eight buckets of entries
// (vpshufb), which costs the same for any number of entries but may also
// let through a pair that is not in the set: every such place is then
// tried in the table, so the result stays exact.
#include <cstdint>
#include <cstring>

#include "dictionary/dictionary.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define TOPO_X86 1
#endif

namespace {

// One mark per pair of bytes, indexed by the two bytes as one 16-bit load
// sees them, so that the search costs one load and one look-up per byte
// whatever the machine's byte order.
unsigned char pairmark[256 * 256];

inline unsigned pairof(const unsigned char *p)
{
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

struct entry {
    unsigned char b0, lo, hi;
};

// The list of the set; more entries than room leave the vector forms out.
const int MAXENTRIES = 24;
entry entries[MAXENTRIES];
int nentries;
bool overflow;

size_t scalarnext(const unsigned char *w, size_t i, size_t last)
{
    // Eight places per test keep the branch rare where marks are rare.
    while (i + 8 <= last) {
        unsigned any = pairmark[pairof(w + i)] | pairmark[pairof(w + i + 1)] |
                       pairmark[pairof(w + i + 2)] | pairmark[pairof(w + i + 3)] |
                       pairmark[pairof(w + i + 4)] | pairmark[pairof(w + i + 5)] |
                       pairmark[pairof(w + i + 6)] | pairmark[pairof(w + i + 7)];
        if (any)
            break;
        i += 8;
    }
    while (i < last && !pairmark[pairof(w + i)])
        i++;
    return i;
}

#ifdef TOPO_X86

// The set as the vector forms compare it, made once by pairadd(): the
// exact pairs as 16-bit lanes, and the ranges as their three bytes, each
// repeated over 32 bytes.
alignas(32) unsigned char lanes[MAXENTRIES][32];
alignas(32) unsigned char ranges[MAXENTRIES][3][32];
int nlanes, nranges;

// The nibble tables: bit k of each is set for the entries of bucket k.
// Each table is 16 bytes, twice over, since vpshufb looks up within each
// half of a register.
alignas(32) unsigned char nib[4][32];   // first byte low, high; second low, high
const int TEDDYFROM = 4;                 // entries from which the tables pay

void vectorset(void)
{
    memset(nib, 0, sizeof nib);
    for (int k = 0; k < nentries; k++) {
        const entry &e = entries[k];
        unsigned char bit = static_cast<unsigned char>(1u << (k % 8));
        for (int half = 0; half < 32; half += 16) {
            nib[0][half + (e.b0 & 15)] |= bit;
            nib[1][half + (e.b0 >> 4)] |= bit;
            for (unsigned b = e.lo; b <= e.hi; b++) {
                nib[2][half + (b & 15)] |= bit;
                nib[3][half + (b >> 4)] |= bit;
            }
        }
    }
    nlanes = nranges = 0;
    for (int k = 0; k < nentries; k++) {
        const entry &e = entries[k];
        if (e.lo == e.hi) {
            for (int j = 0; j < 32; j += 2) {
                lanes[nlanes][j] = e.b0;   // a little-endian lane: b0 first
                lanes[nlanes][j + 1] = e.lo;
            }
            nlanes++;
        } else {
            memset(ranges[nranges][0], e.b0, 32);
            memset(ranges[nranges][1], e.lo, 32);
            memset(ranges[nranges][2], e.hi, 32);
            nranges++;
        }
    }
}

size_t sse2next(const unsigned char *w, size_t i, size_t last)
{
    for (; i + 16 <= last; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + i));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + i + 1));
        __m128i even = _mm_setzero_si128(), odd = even, bytes = even;
        for (int k = 0; k < nlanes; k++) {
            __m128i l = _mm_load_si128(reinterpret_cast<const __m128i *>(lanes[k]));
            even = _mm_or_si128(even, _mm_cmpeq_epi16(x, l));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi16(y, l));
        }
        for (int k = 0; k < nranges; k++) {
            __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i *>(ranges[k][0]));
            __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i *>(ranges[k][1]));
            __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i *>(ranges[k][2]));
            __m128i m = _mm_cmpeq_epi8(x, b0);
            m = _mm_and_si128(m, _mm_cmpeq_epi8(_mm_max_epu8(y, lo), y));
            m = _mm_and_si128(m, _mm_cmpeq_epi8(_mm_min_epu8(y, hi), y));
            bytes = _mm_or_si128(bytes, m);
        }
        // A lane that matches sets both its bits; its first marks the place.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(bytes)) |
                        (static_cast<unsigned>(_mm_movemask_epi8(even)) & 0x5555u) |
                        (static_cast<unsigned>(_mm_movemask_epi8(odd)) & 0x5555u) << 1;
        if (mask)
            return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    return scalarnext(w, i, last);
}

__attribute__((target("avx2"))) size_t avx2teddy(const unsigned char *w, size_t i, size_t last)
{
    const __m256i low = _mm256_set1_epi8(15);
    const __m256i lo0 = _mm256_load_si256(reinterpret_cast<const __m256i *>(nib[0]));
    const __m256i hi0 = _mm256_load_si256(reinterpret_cast<const __m256i *>(nib[1]));
    const __m256i lo1 = _mm256_load_si256(reinterpret_cast<const __m256i *>(nib[2]));
    const __m256i hi1 = _mm256_load_si256(reinterpret_cast<const __m256i *>(nib[3]));
    for (; i + 32 <= last; i += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + i));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + i + 1));
        __m256i m = _mm256_and_si256(
            _mm256_shuffle_epi8(lo0, _mm256_and_si256(x, low)),
            _mm256_shuffle_epi8(hi0, _mm256_and_si256(_mm256_srli_epi16(x, 4), low)));
        m = _mm256_and_si256(m, _mm256_shuffle_epi8(lo1, _mm256_and_si256(y, low)));
        m = _mm256_and_si256(m, _mm256_shuffle_epi8(hi1, _mm256_and_si256(_mm256_srli_epi16(y, 4), low)));
        uint32_t mask = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m, _mm256_setzero_si256())));
        for (; mask; mask &= mask - 1) {
            size_t p = i + static_cast<size_t>(__builtin_ctz(mask));
            if (pairmark[pairof(w + p)])
                return p;
        }
    }
    return scalarnext(w, i, last);
}

__attribute__((target("avx2"))) size_t avx2next(const unsigned char *w, size_t i, size_t last)
{
    if (nentries >= TEDDYFROM)
        return avx2teddy(w, i, last);
    for (; i + 32 <= last; i += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + i));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + i + 1));
        __m256i even = _mm256_setzero_si256(), odd = even, bytes = even;
        for (int k = 0; k < nlanes; k++) {
            __m256i l = _mm256_load_si256(reinterpret_cast<const __m256i *>(lanes[k]));
            even = _mm256_or_si256(even, _mm256_cmpeq_epi16(x, l));
            odd = _mm256_or_si256(odd, _mm256_cmpeq_epi16(y, l));
        }
        for (int k = 0; k < nranges; k++) {
            __m256i b0 = _mm256_load_si256(reinterpret_cast<const __m256i *>(ranges[k][0]));
            __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i *>(ranges[k][1]));
            __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i *>(ranges[k][2]));
            __m256i m = _mm256_cmpeq_epi8(x, b0);
            m = _mm256_and_si256(m, _mm256_cmpeq_epi8(_mm256_max_epu8(y, lo), y));
            m = _mm256_and_si256(m, _mm256_cmpeq_epi8(_mm256_min_epu8(y, hi), y));
            bytes = _mm256_or_si256(bytes, m);
        }
        uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(bytes)) |
                        (static_cast<uint32_t>(_mm256_movemask_epi8(even)) & 0x55555555u) |
                        (static_cast<uint32_t>(_mm256_movemask_epi8(odd)) & 0x55555555u) << 1;
        if (mask)
            return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    return sse2next(w, i, last);
}

#else

void vectorset(void)
{
}

#endif

using nextfn = size_t (*)(const unsigned char *, size_t, size_t);

// The form in use: the best the machine has, decided on first use.
nextfn vectorform;

nextfn bestform(void)
{
#ifdef TOPO_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return avx2next;
    return sse2next;
#else
    return scalarnext;
#endif
}

} // namespace

void pairclear(void)
{
    memset(pairmark, 0, sizeof pairmark);
    nentries = 0;
    overflow = false;
    vectorset();
}

void pairadd(unsigned char b0, unsigned char lo, unsigned char hi)
{
    for (unsigned b = lo; b <= hi; b++) {
        const unsigned char p[2] = {b0, static_cast<unsigned char>(b)};
        pairmark[pairof(p)] = 1;
    }
    for (int k = 0; k < nentries; k++)
        if (entries[k].b0 == b0 && entries[k].lo == lo && entries[k].hi == hi)
            return;   // there already
    if (nentries < MAXENTRIES)
        entries[nentries++] = {b0, lo, hi};
    else
        overflow = true;
    vectorset();
}

size_t pairnext(const unsigned char *w, size_t i, size_t last)
{
    if (!vectorform)
        vectorform = bestform();
    if (overflow)
        return scalarnext(w, i, last);
    return vectorform(w, i, last);
}

bool pairform(int form)
{
    switch (form) {
    case PAIRBEST:
        vectorform = bestform();
        return true;
    case PAIRSCALAR:
        vectorform = scalarnext;
        return true;
#ifdef TOPO_X86
    case PAIRSSE2:
        vectorform = sse2next;
        return true;
    case PAIRAVX2:
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("avx2"))
            return false;
        vectorform = avx2next;
        return true;
#endif
    default:
        return false;
    }
}
