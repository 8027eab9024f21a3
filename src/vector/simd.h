// The pair filter and the line-head search written once for any vector
// width, for sse2.cc and avx2.cc, each of which instantiates them with its
// own registers.
//
// V is a small trait over one register type, V::reg, of V::width bytes:
// load() from any address, row() from a 32-byte aligned row of the set,
// zero(), any() and both() (OR and AND), andnot(a, b) (~a & b), eq8() and
// eq16() (all ones where bytes, or 16-bit lanes, are equal), inrange()
// (all ones where lo <= byte <= hi, unsigned), atleast() (all ones where
// lo <= byte, unsigned), mask() (one bit per byte, from its top bit),
// sub8() (bytes subtracted modulo 256), min8() (the lesser of each two
// bytes, unsigned) and sum8() (the sum of all bytes);
// V::evenbits has the bits of the even bytes of a mask. Where
// V::shuffles is true it also has set1() (a byte in every place), flip()
// (XOR), add8() (bytes added modulo 256), shuffle() (vpshufb), shl2(),
// shl4() and shl5() (each byte shifted alone), and shr4() (bits 4 to 6 of
// each byte, at its bottom).
//
// Invariant: lanenext() returns the first place p, from i on and before
// last, where the pair w[p] w[p+1] is in the set, and last when there is
// none, as scalarnext() does; it reads no byte past w[last]. Each step
// loads the bytes of places p and, one on, the bytes that follow them:
// an exact pair is one 16-bit lane compared whole, at the even places from
// the first load and at the odd ones from the second; a range is its first
// byte in the first load and its second in the second. The places a step
// cannot cover, fewer than V::width before last, are left to the tail
// form. A set of one range alone takes 64 places a step first.
//
// In an unnamed namespace, so that a copy built for AVX2 stays in its file.
#pragma once

#include <cstring>

#include "vector/forms.h"

namespace {

template <class V>
size_t lanenext(const pairset &s, const unsigned char *w, size_t i, size_t last,
                size_t (*tail)(const pairset &, const unsigned char *, size_t, size_t))
{
    // The counts in registers: the compiler cannot tell that the set does
    // not change while the loop runs, and would read them at every step.
    const int nlanes = s.nlanes, nranges = s.nranges;
    if (nlanes == 0 && nranges == 1) {
        // One range alone (a scan of a code of one byte, which any byte
        // may follow): 64 places a step, one branch for them all, its rows kept
        // in registers; the places left go by the loop below.
        const typename V::reg b0 = V::row(s.ranges[0][0]), lo = V::row(s.ranges[0][1]), hi = V::row(s.ranges[0][2]);
        if (s.ranges[0][2][0] == 255) {
            // Every byte from lo up (a code of one byte): one compare less.
            for (; i + 64 <= last; i += 64) {
                uint64_t mask = 0;
                for (size_t k = 0; k < 64; k += V::width) {
                    const typename V::reg x = V::load(w + i + k), y = V::load(w + i + k + 1);
                    mask |= static_cast<uint64_t>(V::mask(V::both(V::eq8(x, b0), V::atleast(y, lo)))) << k;
                }
                if (mask)
                    return i + static_cast<size_t>(__builtin_ctzll(mask));
            }
        }
        for (; i + 64 <= last; i += 64) {
            uint64_t mask = 0;
            for (size_t k = 0; k < 64; k += V::width) {
                const typename V::reg x = V::load(w + i + k), y = V::load(w + i + k + 1);
                mask |= static_cast<uint64_t>(V::mask(V::both(V::eq8(x, b0), V::inrange(y, lo, hi)))) << k;
            }
            if (mask)
                return i + static_cast<size_t>(__builtin_ctzll(mask));
        }
    }
    for (; i + V::width <= last; i += V::width) {
        const typename V::reg x = V::load(w + i), y = V::load(w + i + 1);
        typename V::reg even = V::zero(), odd = even, bytes = even;
        for (int k = 0; k < nlanes; k++) {
            const typename V::reg l = V::row(s.lanes[k]);
            even = V::any(even, V::eq16(x, l));
            odd = V::any(odd, V::eq16(y, l));
        }
        for (int k = 0; k < nranges; k++) {
            typename V::reg m = V::inrange(y, V::row(s.ranges[k][1]), V::row(s.ranges[k][2]));
            bytes = V::any(bytes, V::both(m, V::eq8(x, V::row(s.ranges[k][0]))));
        }
        // A lane that matches sets both its bits; its first marks the place.
        const uint64_t half = V::evenbits;
        const uint64_t mask = V::mask(bytes) | (V::mask(even) & half) | (V::mask(odd) & half) << 1;
        if (mask)
            return i + static_cast<size_t>(__builtin_ctzll(mask));
    }
    return tail(s, w, i, last);
}

// Invariant: lanehead() returns the first place p, from i on and before
// last, where w[p] is an LF and the bytes after it do not sort below the
// head, as scalarhead() does. Each step first looks at 64 places at once
// for an LF followed by the head's first byte or one above it (with one
// key, or past the last, that rules out about every step); where it finds
// one, it compares the head's N bytes with the bytes after every place at
// once, from the last to the first: at byte j a place is not below the
// head when its byte is above the head's, or equal and the bytes after it
// are not below. One branch a step, none a line: in a batch about every
// line starts as the next key does, and a branch on each would mispredict
// on about every other one; a step of 64 places rarely holds no line, so
// its branch is foreseen too. Bytes past a line's LF take part, but the
// LF decides first: no key holds one. A load reads at most HEADMAX bytes
// past w[last]; the places after the last whole step go by V::width at a
// time, then to the tail form.
// The places from p on, V::width of them, whose bytes after them do not
// sort below the head's N bytes in key, given maybe: the places where an LF
// is followed by b0, its first byte or one above it.
template <class V, size_t N>
typename V::reg notbelow(const typename V::reg *key, const unsigned char *p, typename V::reg b0, typename V::reg maybe)
{
    if (N == 1)
        return maybe;
    typename V::reg r = V::atleast(V::load(p + N), key[N - 1]);
    for (size_t j = N - 1; j-- > 0;) {
        const typename V::reg b = j == 0 ? b0 : V::load(p + 1 + j);
        r = V::andnot(V::andnot(r, V::eq8(b, key[j])), j == 0 ? maybe : V::atleast(b, key[j]));
    }
    return r;
}

template <class V, size_t N>
size_t headsteps(const keyhead &h, const unsigned char *w, size_t i, size_t last,
                 size_t (*tail)(const keyhead &, const unsigned char *, size_t, size_t))
{
    using reg = typename V::reg;
    alignas(32) unsigned char rows[1 + N][32];   // LF, then the head's bytes
    memset(rows[0], '\n', sizeof rows[0]);
    for (size_t j = 0; j < N; j++)
        memset(rows[1 + j], h.b[j], sizeof rows[1 + j]);
    const reg newline = V::row(rows[0]);
    reg key[N];
    for (size_t j = 0; j < N; j++)
        key[j] = V::row(rows[1 + j]);
    // Steps of 64 places, U registers: a step that holds no LF is rare.
    constexpr size_t U = 64 / V::width;
    for (; i + 64 <= last; i += 64) {
        reg b0[U], maybe[U], some = V::zero();
        for (size_t u = 0; u < U; u++) {
            b0[u] = V::load(w + i + u * V::width + 1);
            maybe[u] = V::both(V::eq8(V::load(w + i + u * V::width), newline), V::atleast(b0[u], key[0]));
            some = V::any(some, maybe[u]);
        }
        if (!V::mask(some))
            continue;   // no line here starts with the head's first byte or above: a pass for one key
        uint64_t found = 0;
        for (size_t u = 0; u < U; u++)
            found |= V::mask(notbelow<V, N>(key, w + i + u * V::width, b0[u], maybe[u])) << (u * V::width);
        if (found)
            return i + static_cast<size_t>(__builtin_ctzll(found));
    }
    for (; i + V::width <= last; i += V::width) {
        const reg b0 = V::load(w + i + 1);
        const reg maybe = V::both(V::eq8(V::load(w + i), newline), V::atleast(b0, key[0]));
        const uint64_t found = V::mask(notbelow<V, N>(key, w + i, b0, maybe));
        if (found)
            return i + static_cast<size_t>(__builtin_ctzll(found));
    }
    return tail(h, w, i, last);
}

template <class V>
size_t lanehead(const keyhead &h, const unsigned char *w, size_t i, size_t last,
                size_t (*tail)(const keyhead &, const unsigned char *, size_t, size_t))
{
    static_assert(HEADMAX == 4, "one set of steps for each length of a head");
    switch (h.n) {
    case 1:
        return headsteps<V, 1>(h, w, i, last, tail);
    case 2:
        return headsteps<V, 2>(h, w, i, last, tail);
    case 3:
        return headsteps<V, 3>(h, w, i, last, tail);
    default:
        return headsteps<V, 4>(h, w, i, last, tail);
    }
}

// Invariant: rangestart() returns the first place p, from i on and before
// last, where startat() is true, and last when there is none, as
// scalarstart() does. A place is a candidate when its byte lies in one of
// the set's first ranges and the next byte in one of its second ranges;
// the ranges hold the bytes of every pair in the set, so every place
// startat() is true for is a candidate, and the first candidate it is true
// for is the place. Each step finds its candidates at once and tries them
// in order; with many codes of a few first bytes (digits, say) most places
// are no candidate. The loads read up to w[last], startat() up to the byte
// after it; the places after the last whole step go to the tail form.
//
// The candidates among the V::width places at p: a bit for each. N
// ranges of each side are compared, the set's and empty ones past them;
// N of 0 stands for one range of one byte each side, compared as bytes
// equal (the codes all begin with one pair); with Bloom, a candidate must
// also pass both Bloom filters of the set.
// The filters are looked up as bloomhash() works them out, byte for byte:
// the shifts are of 16-bit lanes, each byte then cut to its own bits.
template <class V>
TOPO_INLINE typename V::reg bloomlook(const unsigned char (*filter)[32], const unsigned char *bits, typename V::reg h)
{
    // Byte h % 16 of the first table where h is below 128, else of the
    // second: vpshufb looks at an index's low four bits and gives 0 where
    // its top bit is set, which h has for the one table and, flipped, not
    // for the other.
    const typename V::reg byte = V::any(V::shuffle(V::row(filter[0]), h),
                                        V::shuffle(V::row(filter[1]), V::flip(h, V::set1(0x80))));
    return V::both(byte, V::shuffle(V::row(bits), V::shr4(h)));
}

template <class V, int N, bool Bloom = false>
TOPO_INLINE uint64_t candidates(const startset &s, const unsigned char *p)
{
    const typename V::reg x = V::load(p), y = V::load(p + 1);
    typename V::reg first = V::zero(), second = first;
    if constexpr (N == 0) {
        first = V::eq8(x, V::row(s.lo[0][0]));
        second = V::eq8(y, V::row(s.lo[1][0]));
    } else if constexpr (N == 1) {
        // One range a side: b - lo at most hi - lo, three operations
        // where the compares with both ends take five. (A set with no
        // range at all lets through 0xFF and 0 here; startat() turns them
        // down.)
        const typename V::reg dx = V::sub8(x, V::row(s.lo[0][0])), dy = V::sub8(y, V::row(s.lo[1][0]));
        first = V::eq8(V::min8(dx, V::row(s.width[0])), dx);
        second = V::eq8(V::min8(dy, V::row(s.width[1])), dy);
    } else {
        for (int k = 0; k < N; k++) {
            first = V::any(first, V::inrange(x, V::row(s.lo[0][k]), V::row(s.hi[0][k])));
            second = V::any(second, V::inrange(y, V::row(s.lo[1][k]), V::row(s.hi[1][k])));
        }
    }
    typename V::reg c = V::both(first, second);
    if constexpr (Bloom) {
        const typename V::reg z = V::load(p + 2), y4 = V::shl2(y);
        const typename V::reg h0 = V::add8(V::add8(x, y4), V::shl4(z));
        const typename V::reg h1 = V::add8(V::add8(V::shl5(x), V::add8(y4, y)), z);
        const typename V::reg none = V::zero();
        c = V::andnot(V::any(V::eq8(bloomlook<V>(s.bloom[0], s.bloombit, h0), none),
                             V::eq8(bloomlook<V>(s.bloom[1], s.bloombit, h1), none)),
                      c);
    }
    return V::mask(c);
}

// The places among the 64 at p where startat() is true: a bit for each.
// With the Bloom filters a step leaves about one candidate, and a loop
// over them that ends where the processor cannot foresee costs more than
// trying them: the first two are tried whether they are there or not (a
// place of a missing one is the step's last, whose bytes can be read, and
// its answer is masked out), the rest in a loop that seldom runs. Without
// them the loop alone: a step holds many candidates.
template <class V, int N, bool Bloom>
TOPO_INLINE uint64_t stephits(const startset &s, const unsigned char *p)
{
    constexpr size_t U = 64 / V::width;
    uint64_t maybe = 0;
    for (size_t u = 0; u < U; u++)
        maybe |= candidates<V, N, Bloom>(s, p + u * V::width) << (u * V::width);
    uint64_t hit = 0;
    if constexpr (Bloom) {
        for (int k = 0; k < 2; k++) {
            const uint64_t low = maybe & (0 - maybe);
            const unsigned b = static_cast<unsigned>(__builtin_ctzll(maybe | uint64_t{1} << 63));
            hit |= uint64_t{startat(s, p + b)} << b & low;
            maybe &= maybe - 1;
        }
    }
    for (; maybe; maybe &= maybe - 1) {
        const unsigned b = static_cast<unsigned>(__builtin_ctzll(maybe));
        hit |= uint64_t{startat(s, p + b)} << b;
    }
    return hit;
}

template <class V, int N, bool Bloom>
size_t startsteps(const startset &s, const unsigned char *w, size_t i, size_t last,
                  size_t (*tail)(const startset &, const unsigned char *, size_t, size_t))
{
    // Steps of 64 places: the loop over a step's candidates ends at a
    // count the processor cannot foresee, so the fewer steps the better.
    for (; i + 64 <= last; i += 64) {
        const uint64_t hit = stephits<V, N, Bloom>(s, w + i);
        if (hit)
            return i + static_cast<size_t>(__builtin_ctzll(hit));
    }
    for (; i + V::width <= last; i += V::width) {
        for (uint64_t maybe = candidates<V, N>(s, w + i); maybe; maybe &= maybe - 1) {
            const size_t p = i + static_cast<size_t>(__builtin_ctzll(maybe));
            if (startat(s, w + p))
                return p;
        }
    }
    return tail(s, w, i, last);
}

// The step that suits s: one range a side is the common case (digits,
// then letters), one pair the case of codes that all begin alike, the
// rest compare all RANGEMAX, the ones past the set's empty. A form
// without a byte shuffle (SSE2) has no Bloom filters; a set of one pair
// has none.
enum { ONERANGE = 1, BLOOM = 2, ONEPAIR = 4 };

template <class V>
int stepof(const startset &s)
{
    if (s.nranges[0] == 1 && s.nranges[1] == 1 && s.lo[0][0][0] == s.hi[0][0][0] && s.lo[1][0][0] == s.hi[1][0][0])
        return ONEPAIR;
    const int one = s.nranges[0] <= 1 && s.nranges[1] <= 1 ? ONERANGE : 0;
    if constexpr (V::shuffles)
        return one | (s.blooms ? BLOOM : 0);
    return one;
}

template <class V>
size_t rangestart(const startset &s, const unsigned char *w, size_t i, size_t last,
                  size_t (*tail)(const startset &, const unsigned char *, size_t, size_t))
{
    switch (stepof<V>(s)) {
    case ONEPAIR:
        return startsteps<V, 0, false>(s, w, i, last, tail);
    case ONERANGE | BLOOM:
        return startsteps<V, 1, V::shuffles>(s, w, i, last, tail);
    case BLOOM:
        return startsteps<V, RANGEMAX, V::shuffles>(s, w, i, last, tail);
    case ONERANGE:
        return startsteps<V, 1, false>(s, w, i, last, tail);
    default:
        return startsteps<V, RANGEMAX, false>(s, w, i, last, tail);
    }
}

// Invariant: rangemasks() gives the places among the n at w where
// startat() is true, as scalarmasks() does, a step of 64 at a time, each
// as stephits() finds them. The loads read up to w[n], startat() up to
// the byte after it.
template <class V, int N, bool Bloom>
void masksteps(const startset &s, const unsigned char *w, size_t n, uint64_t *masks)
{
    for (size_t k = 0; k < n / 64; k++)
        masks[k] = stephits<V, N, Bloom>(s, w + 64 * k);
}

template <class V>
void rangemasks(const startset &s, const unsigned char *w, size_t n, uint64_t *masks)
{
    switch (stepof<V>(s)) {
    case ONEPAIR:
        return masksteps<V, 0, false>(s, w, n, masks);
    case ONERANGE | BLOOM:
        return masksteps<V, 1, V::shuffles>(s, w, n, masks);
    case BLOOM:
        return masksteps<V, RANGEMAX, V::shuffles>(s, w, n, masks);
    case ONERANGE:
        return masksteps<V, 1, false>(s, w, n, masks);
    default:
        return masksteps<V, RANGEMAX, false>(s, w, n, masks);
    }
}

// Invariant: lanelfs() returns the count of LFs among the n bytes at w,
// as scalarlfs() does. Each byte of a counter counts the LFs of its lane:
// an LF compares as all ones, -1, which subtracted adds one; a run of at
// most 255 steps cannot carry a byte past 255, and then the bytes are
// summed. The bytes after the last whole step go to the tail form.
template <class V>
size_t lanelfs(const unsigned char *w, size_t n, size_t (*tail)(const unsigned char *, size_t))
{
    alignas(32) unsigned char row[32];
    memset(row, '\n', sizeof row);
    const typename V::reg lf = V::row(row);
    size_t count = 0, i = 0;
    while (i + V::width <= n) {
        typename V::reg run = V::zero();
        for (int k = 0; k < 255 && i + V::width <= n; k++, i += V::width)
            run = V::sub8(run, V::eq8(V::load(w + i), lf));
        count += static_cast<size_t>(V::sum8(run));
    }
    return count + tail(w + i, n - i);
}

// Invariant: laneends() gives the places among the n at w that hold an LF
// or a NUL, as scalarends() does, 64 at a time.
template <class V>
void laneends(const unsigned char *w, size_t n, uint64_t *masks)
{
    alignas(32) unsigned char row[32];
    memset(row, '\n', sizeof row);
    const typename V::reg lf = V::row(row), nul = V::zero();
    constexpr size_t U = 64 / V::width;
    for (size_t k = 0; k < n / 64; k++) {
        uint64_t bits = 0;
        for (size_t u = 0; u < U; u++) {
            const typename V::reg x = V::load(w + 64 * k + u * V::width);
            bits |= V::mask(V::any(V::eq8(x, lf), V::eq8(x, nul))) << (u * V::width);
        }
        masks[k] = bits;
    }
}

} // namespace
