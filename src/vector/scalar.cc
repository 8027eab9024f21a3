// The scalar forms of the searches: the reference that every vector
// form must agree with, and what machines without vector forms use.
#include "vector/forms.h"

size_t scalarnext(const pairset &s, const unsigned char *w, size_t i, size_t last)
{
    const unsigned char *mark = s.mark;
    // Eight places per test keep the branch rare where marks are rare.
    while (i + 8 <= last) {
        unsigned any = mark[pairof(w + i)] | mark[pairof(w + i + 1)] | mark[pairof(w + i + 2)] |
                       mark[pairof(w + i + 3)] | mark[pairof(w + i + 4)] | mark[pairof(w + i + 5)] |
                       mark[pairof(w + i + 6)] | mark[pairof(w + i + 7)];
        if (any)
            break;
        i += 8;
    }
    while (i < last && !mark[pairof(w + i)])
        i++;
    return i;
}

void scalarscan(const char *p, size_t n, linebits *b)
{
    memset(b, 0, sizeof *b);
    for (size_t k = 0; k < n; k++) {
        const uint64_t bit = uint64_t{1} << (k % 64);
        const size_t w = k / 64;
        const unsigned char c = static_cast<unsigned char>(p[k]);
        if ((c < 0x20 && c != '\r') || c == 0x7f ||
            (c == 0xc2 && k + 1 < n && (static_cast<unsigned char>(p[k + 1]) & 0xe0) == 0x80))
            b->ctrl[w] |= bit;
        if (c >= 0x80 || c == ';' || c == '`')
            b->unicode[w] |= bit;
        if (c == '-' || c == '\'')
            b->mark[w] |= bit;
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
        case ' ':
            b->blank[w] |= bit;
            break;
        default:
            if (p[k] >= 'A' && p[k] <= 'Z')
                b->upper[w] |= bit;
        }
    }
}

size_t scalarcommon(const char *a, const char *b, size_t n)
{
    size_t k = 0;
    while (k < n && a[k] == b[k])
        k++;
    return k;
}

size_t scalarhead(const keyhead &h, const unsigned char *w, size_t i, size_t last)
{
    for (; i < last; i++) {
        if (w[i] != '\n')
            continue;
        // The first byte that differs from the head decides; a line that
        // agrees with all of it may be the key or above it.
        size_t j = 0;
        while (j < h.n && w[i + 1 + j] == h.b[j])
            j++;
        if (j == h.n || w[i + 1 + j] > h.b[j])
            return i;
    }
    return last;
}

size_t scalarstart(const startset &s, const unsigned char *w, size_t i, size_t last)
{
    for (; i < last; i++)
        if (startat(s, w + i))
            return i;
    return last;
}

void scalarmasks(const startset &s, const unsigned char *w, size_t n, uint64_t *masks)
{
    for (size_t k = 0; k < n; k += 64) {
        uint64_t bits = 0;
        for (size_t b = 0; b < 64; b++)
            bits |= uint64_t{startat(s, w + k + b)} << b;
        masks[k / 64] = bits;
    }
}

size_t scalarlfs(const unsigned char *p, size_t n)
{
    // Eight bytes at a time: a byte of x is zero where the byte was an LF;
    // ((x & 7f..) + 7f..) | x has its high bit set exactly where x's byte
    // is not zero, with no carry from one byte into the next.
    const uint64_t lf = 0x0a0a0a0a0a0a0a0aull, low = 0x7f7f7f7f7f7f7f7full, high = 0x8080808080808080ull;
    size_t count = 0, k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t x;
        memcpy(&x, p + k, 8);
        x ^= lf;
        const uint64_t zero = ~(((x & low) + low) | x) & high;
        // One bit a zero byte, at the bottom of its byte: their sum lands
        // in the top byte.
        count += static_cast<size_t>(((zero >> 7) * 0x0101010101010101ull) >> 56);
    }
    for (; k < n; k++)
        count += p[k] == '\n';
    return count;
}

void scalarends(const unsigned char *w, size_t n, uint64_t *masks)
{
    for (size_t k = 0; k < n; k += 64) {
        uint64_t bits = 0;
        for (size_t b = 0; b < 64; b++)
            bits |= uint64_t{w[k + b] == '\n' || w[k + b] == '\0'} << b;
        masks[k / 64] = bits;
    }
}
