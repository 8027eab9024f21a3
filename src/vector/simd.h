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
// for an LF followed by the head's first byte or one above it; each place
// found is then compared with the whole head at once, its HEADMAX bytes
// as one big-endian number against the head's (the bytes past the head's
// length masked off), and the first that is not below it is the answer.
// Bytes past a line's LF take part, but the LF decides first: no key
// holds one. A load reads at most HEADMAX bytes past w[last]; places a
// step cannot cover go to the tail form.
template <class V>
size_t lanehead(const keyhead &h, const unsigned char *w, size_t i, size_t last,
                size_t (*tail)(const keyhead &, const unsigned char *, size_t, size_t))
{
    static_assert(HEADMAX == 4, "the head is compared as one 32-bit number");
    alignas(32) unsigned char lf[32], b0[32];   // rows for V::row()
    memset(lf, '\n', sizeof lf);
    memset(b0, h.b[0], sizeof b0);
    const typename V::reg newline = V::row(lf), first = V::row(b0);
    uint32_t key = 0;
    for (size_t j = 0; j < HEADMAX; j++)
        key = key << 8 | (j < h.n ? h.b[j] : 0);
    const uint32_t keep = h.n == HEADMAX ? ~uint32_t{0} : ~(~uint32_t{0} >> (8 * h.n));
    for (; i + V::width <= last; i += V::width) {
        const typename V::reg starts = V::eq8(V::load(w + i), newline);
        uint64_t maybe = V::mask(V::both(starts, V::atleast(V::load(w + i + 1), first)));
        for (; maybe; maybe &= maybe - 1) {
            const size_t p = i + static_cast<size_t>(__builtin_ctzll(maybe));
            uint32_t line;
            memcpy(&line, w + p + 1, sizeof line);
            if ((bigendian(line) & keep) >= key)
                return p;
        }
    }
    return tail(h, w, i, last);
}

} // namespace
