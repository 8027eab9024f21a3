// The SSE2 forms, the x86-64 baseline: the pair filter 16 places at a
// time, the line scan and the common length 16 bytes at a time.
#include <emmintrin.h>

#include "vector/forms.h"
#include "vector/simd.h"

namespace {

struct sse2vec {
    using reg = __m128i;
    static constexpr size_t width = 16;
    static constexpr uint64_t evenbits = 0x5555u;
    static reg load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const reg *>(p)); }
    static reg row(const unsigned char *p) { return _mm_load_si128(reinterpret_cast<const reg *>(p)); }
    static reg zero(void) { return _mm_setzero_si128(); }
    static reg any(reg a, reg b) { return _mm_or_si128(a, b); }
    static reg both(reg a, reg b) { return _mm_and_si128(a, b); }
    static reg eq8(reg a, reg b) { return _mm_cmpeq_epi8(a, b); }
    static reg eq16(reg a, reg b) { return _mm_cmpeq_epi16(a, b); }
    static reg inrange(reg y, reg lo, reg hi)
    {
        return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(y, lo), y), _mm_cmpeq_epi8(_mm_min_epu8(y, hi), y));
    }
    static reg andnot(reg a, reg b) { return _mm_andnot_si128(a, b); }   // ~a & b
    static reg atleast(reg y, reg lo) { return _mm_cmpeq_epi8(_mm_max_epu8(y, lo), y); }
    static uint64_t mask(reg a) { return static_cast<unsigned>(_mm_movemask_epi8(a)); }
    static reg sub8(reg a, reg b) { return _mm_sub_epi8(a, b); }
    static reg min8(reg a, reg b) { return _mm_min_epu8(a, b); }
    static uint64_t sum8(reg a)
    {
        const reg s = _mm_sad_epu8(a, zero());
        return static_cast<uint64_t>(_mm_cvtsi128_si64(s)) + static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(s, 8)));
    }
    static constexpr bool shuffles = false;   // no byte shuffle before SSSE3
};

// Bit k of the mask for each byte equal to c, among the first valid bytes.
inline uint64_t bytemask(__m128i x, char c, uint64_t valid)
{
    return static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c)))) & valid;
}

} // namespace

size_t sse2next(const pairset &s, const unsigned char *w, size_t i, size_t last)
{
    return lanenext<sse2vec>(s, w, i, last, scalarnext);
}

size_t sse2head(const keyhead &h, const unsigned char *w, size_t i, size_t last)
{
    return lanehead<sse2vec>(h, w, i, last, scalarhead);
}

size_t sse2start(const startset &s, const unsigned char *w, size_t i, size_t last)
{
    return rangestart<sse2vec>(s, w, i, last, scalarstart);
}

void sse2masks(const startset &s, const unsigned char *w, size_t n, uint64_t *masks)
{
    rangemasks<sse2vec>(s, w, n, masks);
}

size_t sse2lfs(const unsigned char *w, size_t n)
{
    return lanelfs<sse2vec>(w, n, scalarlfs);
}

void sse2ends(const unsigned char *w, size_t n, uint64_t *masks)
{
    laneends<sse2vec>(w, n, masks);
}

namespace {

// The masks of one 64-bit word of linebits.
struct wordmasks {
    uint64_t star, slash, cr, zero, upper, ctrl, blank, unicode, mark;
};

// Fills m for the n bytes at p, n at most 64, sixteen at a time; the line
// goes on for avail bytes from p (for the second byte of a C1 pair). What
// the loads read past the line (OVERREAD bytes at most) is masked.
__attribute__((always_inline)) inline void scanword(const char *p, size_t n, size_t avail, wordmasks &m)
{
    const __m128i below = _mm_set1_epi8('A' - 1), above = _mm_set1_epi8('Z' + 1);
    const __m128i lowmax = _mm_set1_epi8(0x1f), del = _mm_set1_epi8(0x7f);
    const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xc2));
    for (size_t k = 0; k < n; k += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
        // A-Z: signed compares are right here, since both bounds are ASCII
        // and a byte from 0x80 up is negative, below both.
        __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmplt_epi8(x, above));
        const uint64_t valid = n - k >= 16 ? 0xffff : (uint64_t{1} << (n - k)) - 1;
        m.star |= bytemask(x, '*', valid) << k;
        m.slash |= bytemask(x, '/', valid) << k;
        m.zero |= bytemask(x, '0', valid) << k;
        m.blank |= bytemask(x, ' ', valid) << k;
        m.upper |= (static_cast<uint64_t>(_mm_movemask_epi8(upper)) & valid) << k;
        // A byte from 0x80 up is its own top bit; the matches are all ones.
        const __m128i odd = _mm_or_si128(x, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(';')),
                                                         _mm_cmpeq_epi8(x, _mm_set1_epi8('`'))));
        const __m128i cuts = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('-')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\'')));
        m.unicode |= (static_cast<uint64_t>(_mm_movemask_epi8(odd)) & valid) << k;
        m.mark |= (static_cast<uint64_t>(_mm_movemask_epi8(cuts)) & valid) << k;
        // The rare bytes, looked at only where one stands: below 0x20
        // (unsigned; CR among them), 0x7F, and C2.
        __m128i ctrl = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, lowmax), x), _mm_cmpeq_epi8(x, del));
        __m128i lead = _mm_cmpeq_epi8(x, c2);
        if (!(static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ctrl, lead))) & valid))
            continue;
        const uint64_t cr = bytemask(x, '\r', valid);
        m.cr |= cr << k;
        uint64_t marks = static_cast<uint64_t>(_mm_movemask_epi8(ctrl)) & valid & ~cr;
        // A C1 control: C2 before a byte from 0x80 to 0x9F, both in the line.
        __m128i y = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k + 1)),
                                 _mm_set1_epi8(static_cast<char>(0x80)));
        __m128i c1 = _mm_and_si128(lead, _mm_cmpeq_epi8(_mm_min_epu8(y, lowmax), y));
        const uint64_t pairs = avail - k >= 17 ? 0xffff : avail - k >= 2 ? (uint64_t{1} << (avail - k - 1)) - 1 : 0;
        marks |= static_cast<uint64_t>(_mm_movemask_epi8(c1)) & pairs & valid;
        m.ctrl |= marks << k;
    }
}

} // namespace

void sse2scan(const char *p, size_t n, linebits *b)
{
    // Most lines fit the first word; each word is made in registers.
    wordmasks lo = {0, 0, 0, 0, 0, 0, 0, 0, 0}, hi = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    scanword(p, n < 64 ? n : 64, n, lo);
    if (n > 64)
        scanword(p + 64, n - 64, n - 64, hi);
    *b = {{lo.star, hi.star}, {lo.slash, hi.slash}, {lo.cr, hi.cr},
          {lo.zero, hi.zero}, {lo.upper, hi.upper}, {lo.ctrl, hi.ctrl}, {lo.blank, hi.blank},
          {lo.unicode, hi.unicode}, {lo.mark, hi.mark}};
}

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
