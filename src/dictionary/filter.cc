// The vector code: the pair filter, where in a run of bytes the next pair
// from a small set stands, with which the lookup and the scan pass over
// most of the dictionary; and the line scan, where the checker finds the
// few bytes of a line it looks at.
//
// Invariant: every form of pairnext() returns the first place p, from i on
// and before last, where the pair w[p] w[p+1] is in the set, and last when
// there is none; none reads a byte past w[last]. The scalar form walks a
// table of all 65536 pairs, one look-up per byte, and is the reference.
// The vector forms (SSE2, the x86-64 baseline, and AVX2 where the processor
// has it) test 16 or 32 places at once and leave the last few places to
// the scalar form.
//
// The line scan's forms, scalar and SSE2, give the same masks for any
// line of at most 128 bytes, and commonlen()'s the same length; SSE2 reads
// up to 15 bytes past the end.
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

// The line scan: bit k of each mask tells whether p[k] is such a byte.
void scalarscan(const char *p, size_t n, linebits *b)
{
    memset(b, 0, sizeof *b);
    for (size_t k = 0; k < n; k++) {
        const uint64_t bit = uint64_t{1} << (k % 64);
        const size_t w = k / 64;
        switch (p[k]) {
        case '*':
            b->star[w] |= bit;
            break;
        case '/':
            b->slash[w] |= bit;
            break;
        case '\r':
            b->cr[w] |= bit;
            break;
        case '0':
            b->zero[w] |= bit;
            break;
        default:
            if (p[k] >= 'A' && p[k] <= 'Z')
                b->upper[w] |= bit;
        }
    }
}

#ifdef TOPO_X86

// Sixteen bytes at a time; what the last load reads past p + n is masked.
void sse2scan(const char *p, size_t n, linebits *b)
{
    memset(b, 0, sizeof *b);
    const __m128i star = _mm_set1_epi8('*'), slash = _mm_set1_epi8('/');
    const __m128i cr = _mm_set1_epi8('\r'), zero = _mm_set1_epi8('0');
    const __m128i below = _mm_set1_epi8('A' - 1), above = _mm_set1_epi8('Z' + 1);
    for (size_t k = 0; k < n; k += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
        // A-Z: signed compares are right here, since both bounds are ASCII
        // and a byte from 0x80 up is negative, below both.
        __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmplt_epi8(x, above));
        const size_t w = k / 64, shift = k % 64;
        const uint64_t valid = n - k >= 16 ? 0xffff : (uint64_t{1} << (n - k)) - 1;
        b->star[w] |= (static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, star))) & valid) << shift;
        b->slash[w] |= (static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, slash))) & valid) << shift;
        b->cr[w] |= (static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr))) & valid) << shift;
        b->zero[w] |= (static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero))) & valid) << shift;
        b->upper[w] |= (static_cast<uint64_t>(_mm_movemask_epi8(upper)) & valid) << shift;
    }
}

#endif

// How many bytes a and b have alike from their start, at most n.
size_t scalarcommon(const char *a, const char *b, size_t n)
{
    size_t k = 0;
    while (k < n && a[k] == b[k])
        k++;
    return k;
}

#ifdef TOPO_X86

size_t sse2common(const char *a, const char *b, size_t n)
{
    for (size_t k = 0; k < n; k += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
        unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xffffu;
        if (differ) {
            size_t at = k + static_cast<size_t>(__builtin_ctz(differ));
            return at < n ? at : n;
        }
    }
    return n;
}

#endif

using scanfn = void (*)(const char *, size_t, linebits *);
scanfn scanform;
using commonfn = size_t (*)(const char *, const char *, size_t);
commonfn commonform;

commonfn bestcommon(void)
{
#ifdef TOPO_X86
    return sse2common;
#else
    return scalarcommon;
#endif
}

scanfn bestscan(void)
{
#ifdef TOPO_X86
    return sse2scan;
#else
    return scalarscan;
#endif
}

using nextfn = size_t (*)(const unsigned char *, size_t, size_t);

// The form in use: the best the machine has, decided on first use.
nextfn nextform;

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
    if (!nextform)
        nextform = bestform();
    if (overflow)
        return scalarnext(w, i, last);
    return nextform(w, i, last);
}

bool vectorform(int form)
{
    switch (form) {
    case FORMBEST:
        nextform = bestform();
        scanform = bestscan();
        commonform = bestcommon();
        return true;
    case FORMSCALAR:
        nextform = scalarnext;
        scanform = scalarscan;
        commonform = scalarcommon;
        return true;
#ifdef TOPO_X86
    case FORMSSE2:
        nextform = sse2next;
        scanform = sse2scan;
        commonform = sse2common;
        return true;
    case FORMAVX2:
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("avx2"))
            return false;
        nextform = avx2next;
        scanform = sse2scan;   // lines are short: SSE2 serves them
        commonform = sse2common;
        return true;
#endif
    default:
        return false;
    }
}

void linescan(const char *p, size_t n, linebits *b)
{
    if (!scanform)
        scanform = bestscan();
    scanform(p, n, b);
}

size_t commonlen(const char *a, const char *b, size_t n)
{
    if (!commonform)
        commonform = bestcommon();
    return commonform(a, b, n);
}
