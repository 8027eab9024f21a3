// The AVX2 form of the pair filter, 32 places at a time; built with -mavx2
// and called only where the processor has AVX2. The places left before
// last go to the SSE2 form.
//
// With a few entries it compares each in turn, as SSE2 does. From
// TEDDYFROM entries on it looks up both nibbles of both bytes of every
// place in the set's nibble tables (vpshufb), which costs the same for any
// number of entries but may also let through a pair that is not in the
// set: each such place is then tried in the table, so the result stays
// exact.
#include <immintrin.h>

#include "vector/forms.h"
#include "vector/simd.h"

namespace {

struct avx2vec {
    using reg = __m256i;
    static constexpr size_t width = 32;
    static constexpr uint64_t evenbits = 0x55555555u;
    static reg load(const unsigned char *p) { return _mm256_loadu_si256(reinterpret_cast<const reg *>(p)); }
    static reg row(const unsigned char *p) { return _mm256_load_si256(reinterpret_cast<const reg *>(p)); }
    static reg zero(void) { return _mm256_setzero_si256(); }
    static reg any(reg a, reg b) { return _mm256_or_si256(a, b); }
    static reg both(reg a, reg b) { return _mm256_and_si256(a, b); }
    static reg eq8(reg a, reg b) { return _mm256_cmpeq_epi8(a, b); }
    static reg eq16(reg a, reg b) { return _mm256_cmpeq_epi16(a, b); }
    static reg inrange(reg y, reg lo, reg hi)
    {
        return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(y, lo), y),
                                _mm256_cmpeq_epi8(_mm256_min_epu8(y, hi), y));
    }
    static reg andnot(reg a, reg b) { return _mm256_andnot_si256(a, b); }   // ~a & b
    static reg atleast(reg y, reg lo) { return _mm256_cmpeq_epi8(_mm256_max_epu8(y, lo), y); }
    static uint64_t mask(reg a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a)); }
    static reg sub8(reg a, reg b) { return _mm256_sub_epi8(a, b); }
    static reg min8(reg a, reg b) { return _mm256_min_epu8(a, b); }
    static uint64_t sum8(reg a)
    {
        const reg s = _mm256_sad_epu8(a, zero());
        return static_cast<uint64_t>(_mm256_extract_epi64(s, 0)) + static_cast<uint64_t>(_mm256_extract_epi64(s, 1)) +
               static_cast<uint64_t>(_mm256_extract_epi64(s, 2)) + static_cast<uint64_t>(_mm256_extract_epi64(s, 3));
    }
    // For the Bloom filters of the start set.
    static constexpr bool shuffles = true;
    static reg set1(int c) { return _mm256_set1_epi8(static_cast<char>(c)); }
    static reg flip(reg a, reg b) { return _mm256_xor_si256(a, b); }
    static reg add8(reg a, reg b) { return _mm256_add_epi8(a, b); }
    static reg shuffle(reg table, reg at) { return _mm256_shuffle_epi8(table, at); }
    static reg shl2(reg a) { return both(_mm256_slli_epi16(a, 2), set1(0xfc)); }
    static reg shl4(reg a) { return both(_mm256_slli_epi16(a, 4), set1(0xf0)); }
    static reg shl5(reg a) { return both(_mm256_slli_epi16(a, 5), set1(0xe0)); }
    static reg shr4(reg a) { return both(_mm256_srli_epi16(a, 4), set1(0x07)); }
};

const int TEDDYFROM = 4;   // entries from which the nibble tables pay

size_t teddynext(const pairset &s, const unsigned char *w, size_t i, size_t last)
{
    const __m256i low = _mm256_set1_epi8(15);
    const __m256i lo0 = avx2vec::row(s.nib[0]), hi0 = avx2vec::row(s.nib[1]);
    const __m256i lo1 = avx2vec::row(s.nib[2]), hi1 = avx2vec::row(s.nib[3]);
    for (; i + 32 <= last; i += 32) {
        __m256i x = avx2vec::load(w + i), y = avx2vec::load(w + i + 1);
        __m256i m = _mm256_and_si256(_mm256_shuffle_epi8(lo0, _mm256_and_si256(x, low)),
                                     _mm256_shuffle_epi8(hi0, _mm256_and_si256(_mm256_srli_epi16(x, 4), low)));
        m = _mm256_and_si256(m, _mm256_shuffle_epi8(lo1, _mm256_and_si256(y, low)));
        m = _mm256_and_si256(m, _mm256_shuffle_epi8(hi1, _mm256_and_si256(_mm256_srli_epi16(y, 4), low)));
        uint32_t maybe = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m, _mm256_setzero_si256())));
        for (; maybe; maybe &= maybe - 1) {
            size_t p = i + static_cast<size_t>(__builtin_ctz(maybe));
            if (s.mark[pairof(w + p)])
                return p;
        }
    }
    return sse2next(s, w, i, last);
}

} // namespace

size_t avx2next(const pairset &s, const unsigned char *w, size_t i, size_t last)
{
    if (s.n >= TEDDYFROM)
        return teddynext(s, w, i, last);
    return lanenext<avx2vec>(s, w, i, last, sse2next);
}

size_t avx2head(const keyhead &h, const unsigned char *w, size_t i, size_t last)
{
    return lanehead<avx2vec>(h, w, i, last, sse2head);
}

size_t avx2start(const startset &s, const unsigned char *w, size_t i, size_t last)
{
    return rangestart<avx2vec>(s, w, i, last, sse2start);
}

void avx2masks(const startset &s, const unsigned char *w, size_t n, uint64_t *masks)
{
    rangemasks<avx2vec>(s, w, n, masks);
}

size_t avx2lfs(const unsigned char *w, size_t n)
{
    return lanelfs<avx2vec>(w, n, scalarlfs);
}

void avx2ends(const unsigned char *w, size_t n, uint64_t *masks)
{
    laneends<avx2vec>(w, n, masks);
}
