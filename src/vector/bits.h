// The bit operations the searches need, and the one place outside the
// vector files of one instruction set that names a compiler: GCC and Clang
// have built-ins for them, MSVC intrinsics, and every other compiler the
// plain forms, which the tests compare with the built-in ones on every
// machine. Also how to ask for a function inlined (TOPO_INLINE), for a
// printf format checked (TOPO_PRINTF) and for memory about to be read
// (prefetch()), where the compiler can; elsewhere they do nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#include <stdlib.h>
#endif

/// The plain forms, for any compiler: the reference the others agree with.
inline int lowbitplain(uint64_t x)   ///< the index of the lowest bit set; x != 0
{
    int k = 0;
    while (!(x & 1)) {
        x >>= 1;
        k++;
    }
    return k;
}

inline int highbitplain(uint64_t x)   ///< the index of the highest bit set; x != 0
{
    int k = 63;
    while (!(x >> 63)) {
        x <<= 1;
        k--;
    }
    return k;
}

inline uint64_t swap64plain(uint64_t x)   ///< the bytes of x in the other order
{
    uint64_t y = 0;
    for (int k = 0; k < 8; k++, x >>= 8)
        y = y << 8 | (x & 0xff);
    return y;
}

inline uint32_t swap32plain(uint32_t x)
{
    return static_cast<uint32_t>(swap64plain(x) >> 32);
}

#if defined(__GNUC__) || defined(__clang__)
#define TOPO_INLINE __attribute__((always_inline)) inline
#define TOPO_PRINTF(f, a) __attribute__((format(printf, f, a)))
inline void prefetch(const void *p) { __builtin_prefetch(p); }
inline int lowbit(uint64_t x) { return __builtin_ctzll(x); }
inline int highbit(uint64_t x) { return 63 - __builtin_clzll(x); }
inline uint64_t swap64(uint64_t x) { return __builtin_bswap64(x); }
inline uint32_t swap32(uint32_t x) { return __builtin_bswap32(x); }
#elif defined(_MSC_VER)
#define TOPO_INLINE __forceinline
#define TOPO_PRINTF(f, a)
inline void prefetch(const void *) {}
inline int lowbit(uint64_t x)
{
    unsigned long k;
    _BitScanForward64(&k, x);
    return static_cast<int>(k);
}
inline int highbit(uint64_t x)
{
    unsigned long k;
    _BitScanReverse64(&k, x);
    return static_cast<int>(k);
}
inline uint64_t swap64(uint64_t x) { return _byteswap_uint64(x); }
inline uint32_t swap32(uint32_t x) { return _byteswap_ulong(x); }
#else
#define TOPO_INLINE inline
#define TOPO_PRINTF(f, a)
inline void prefetch(const void *) {}
inline int lowbit(uint64_t x) { return lowbitplain(x); }
inline int highbit(uint64_t x) { return highbitplain(x); }
inline uint64_t swap64(uint64_t x) { return swap64plain(x); }
inline uint32_t swap32(uint32_t x) { return swap32plain(x); }
#endif

// Bit masks of two words, as the checker keeps a line's bytes of a kind.

/// The first bit of the 128-bit mask m at or after from and before to; to
/// when none. Most lines are short enough for the first word alone.
inline std::size_t nextbit(const uint64_t m[2], std::size_t from, std::size_t to)
{
    if (from < 64) {
        uint64_t x = m[0] & ~uint64_t{0} << from;
        if (x) {
            std::size_t k = static_cast<std::size_t>(lowbit(x));
            return k < to ? k : to;
        }
        from = 64;
    }
    if (from < to) {
        uint64_t x = m[1] & ~uint64_t{0} << (from - 64);
        if (x) {
            std::size_t k = 64 + static_cast<std::size_t>(lowbit(x));
            return k < to ? k : to;
        }
    }
    return to;
}

/// The last bit of the 128-bit mask m before to; to when none.
inline std::size_t lastbit(const uint64_t m[2], std::size_t to)
{
    for (std::size_t w = (to + 63) / 64; w-- > 0;) {
        uint64_t x = m[w];
        if (w == to / 64)
            x &= (uint64_t{1} << (to % 64)) - 1;
        if (x)
            return w * 64 + static_cast<std::size_t>(highbit(x));
    }
    return to;
}

/// The bits set in x, without a call: SSE2 has no instruction for it.
inline unsigned bitcount(uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

/// Bit k of the 128-bit mask m.
inline bool bitat(const uint64_t m[2], std::size_t k)
{
    return (m[k / 64] >> (k % 64)) & 1;
}
