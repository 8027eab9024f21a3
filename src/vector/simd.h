// The pair filter written once for any vector width, for sse2.cc and
// avx2.cc, each of which instantiates it with its own registers.
//
// V is a small trait over one register type, V::reg, of V::width bytes:
// load() from any address, row() from a 32-byte aligned row of the set,
// zero(), any() and both() (OR and AND), eq8() and eq16() (all ones where
// bytes, or 16-bit lanes, are equal), inrange() (all ones where
// lo <= byte <= hi, unsigned), atleast() (all ones where lo <= byte,
// unsigned), and mask() (one bit per byte, from its top
// bit); V::evenbits has the bits of the even bytes of a mask.
//
// Invariant: lanenext() returns the first place p, from i on and before
// last, where the pair w[p] w[p+1] is in the set, and last when there is
// none, as scalarnext() does; it reads no byte past w[last]. Each step
// loads the bytes of places p and, one on, the bytes that follow them:
// an exact pair is one 16-bit lane compared whole, at the even places from
// the first load and at the odd ones from the second; a range is its first
// byte in the first load and its second in the second. The places a step
// cannot cover, fewer than V::width before last, are left to the tail
// form.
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
    for (; i + V::width <= last; i += V::width) {
        const typename V::reg x = V::load(w + i), y = V::load(w + i + 1);
        typename V::reg even = V::zero(), odd = even, bytes = even;
        for (int k = 0; k < s.nlanes; k++) {
            const typename V::reg l = V::row(s.lanes[k]);
            even = V::any(even, V::eq16(x, l));
            odd = V::any(odd, V::eq16(y, l));
        }
        for (int k = 0; k < s.nranges; k++) {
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
// head, as scalarhead() does. Each step looks at V::width places at once
// for an LF followed by the head's first byte or one above it; the few
// places found are each compared with the whole head in order, and the
// first that is not below it is the answer. A load reads at most HEADMAX
// bytes past w[last]; places a step cannot cover go to the tail form.
template <class V>
size_t lanehead(const keyhead &h, const unsigned char *w, size_t i, size_t last,
                size_t (*tail)(const keyhead &, const unsigned char *, size_t, size_t))
{
    // The first three bytes at once, a filter that keeps every line that
    // is not below the head (and a few that are): a line is kept when its
    // first byte is above the head's, or the same and then its second
    // above, or the same and its third not below; the head's own length
    // ends the compare early. What is kept is then compared in full.
    alignas(32) unsigned char lf[32], b0[32], above0[32], b1[32], above1[32], b2[32];   // rows for V::row()
    memset(lf, '\n', sizeof lf);
    memset(b0, h.b[0], sizeof b0);
    memset(above0, h.b[0] == 255 ? 255 : h.b[0] + 1, sizeof above0);
    memset(b1, h.n > 1 ? h.b[1] : 0, sizeof b1);
    memset(above1, h.n > 1 && h.b[1] < 255 ? h.b[1] + 1 : 255, sizeof above1);
    memset(b2, h.n > 2 ? h.b[2] : 0, sizeof b2);
    const typename V::reg newline = V::row(lf), first = V::row(b0), second = V::row(b1), third = V::row(b2);
    const typename V::reg over = V::row(above0), over1 = V::row(above1);
    const bool top = h.b[0] == 255;   // no byte is above it
    const bool top1 = h.n < 2 || h.b[1] == 255;
    const bool one = h.n == 1;   // the first byte alone decides
    for (; i + V::width <= last; i += V::width) {
        const typename V::reg starts = V::eq8(V::load(w + i), newline);
        const typename V::reg y0 = V::load(w + i + 1);
        if (!V::mask(V::both(starts, V::atleast(y0, first))))
            continue;   // most steps of a single key: no line from its first byte up
        const typename V::reg y1 = V::load(w + i + 2), y2 = V::load(w + i + 3);
        const typename V::reg two = V::both(V::eq8(y1, second), V::atleast(y2, third));
        const typename V::reg rest = top1 ? two : V::any(V::atleast(y1, over1), two);
        const typename V::reg same = one ? V::eq8(y0, first) : V::both(V::eq8(y0, first), rest);
        const typename V::reg keep = top ? same : V::any(V::atleast(y0, over), same);
        uint64_t maybe = V::mask(V::both(starts, keep));
        for (; maybe; maybe &= maybe - 1) {
            const size_t p = i + static_cast<size_t>(__builtin_ctzll(maybe));
            size_t j = 0;
            while (j < h.n && w[p + 1 + j] == h.b[j])
                j++;
            if (j == h.n || w[p + 1 + j] > h.b[j])
                return p;
        }
    }
    return tail(h, w, i, last);
}

} // namespace
