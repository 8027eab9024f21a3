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
    static uint64_t mask(reg a) { return static_cast<unsigned>(_mm_movemask_epi8(a)); }
};

// Bit k of the mask for each byte equal to c, among the first valid bytes.
inline uint64_t bytemask(__m128i x, char c, uint64_t valid)
{
    return static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c)))) & valid;
}

} // namespace

size_t sse2next(const unsigned char *w, size_t i, size_t last)
{
    return lanenext<sse2vec>(w, i, last, scalarnext);
}

// Sixteen bytes at a time, and the sixteen after each first byte for the
// C1 pairs; what the loads read past p + n (OVERREAD bytes at most) is
// masked.
void sse2scan(const char *p, size_t n, linebits *b)
{
    memset(b, 0, sizeof *b);
    const __m128i below = _mm_set1_epi8('A' - 1), above = _mm_set1_epi8('Z' + 1);
    for (size_t k = 0; k < n; k += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
        // A-Z: signed compares are right here, since both bounds are ASCII
        // and a byte from 0x80 up is negative, below both.
        __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmplt_epi8(x, above));
        const size_t w = k / 64, shift = k % 64;
        const uint64_t valid = n - k >= 16 ? 0xffff : (uint64_t{1} << (n - k)) - 1;
        b->star[w] |= bytemask(x, '*', valid) << shift;
        b->slash[w] |= bytemask(x, '/', valid) << shift;
        b->cr[w] |= bytemask(x, '\r', valid) << shift;
        b->zero[w] |= bytemask(x, '0', valid) << shift;
        b->upper[w] |= (static_cast<uint64_t>(_mm_movemask_epi8(upper)) & valid) << shift;
        // Controls: below 0x20 (unsigned) but CR, and 0x7F; and C2 before a
        // byte from 0x80 to 0x9F, both in the line.
        __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1f)), x);
        __m128i ctrl = _mm_or_si128(low, _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7f)));
        __m128i y = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k + 1)),
                                 _mm_set1_epi8(static_cast<char>(0x80)));
        __m128i c1 = _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xc2))),
                                   _mm_cmpeq_epi8(_mm_min_epu8(y, _mm_set1_epi8(0x1f)), y));
        const uint64_t validpair = n - k >= 17 ? 0xffff : n - k >= 2 ? (uint64_t{1} << (n - k - 1)) - 1 : 0;
        b->ctrl[w] |= ((static_cast<uint64_t>(_mm_movemask_epi8(ctrl)) & valid & ~bytemask(x, '\r', valid)) |
                       (static_cast<uint64_t>(_mm_movemask_epi8(c1)) & validpair))
                      << shift;
    }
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
