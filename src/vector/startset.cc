// The code start set: the marks and third bytes every form looks up, and
// the byte ranges the vector forms compare first.
#include "vector/forms.h"

void startclear(startset *s)
{
    memset(s->mark, 0, sizeof s->mark);
    memset(s->thirds[0], 0, sizeof s->thirds[0]);      // none
    memset(s->thirds[1], 0xff, sizeof s->thirds[1]);   // any
    s->nthirds = 2;
    memset(s->used, 0, sizeof s->used);
    memset(s->bloom, 0, sizeof s->bloom);
    memset(s->bloombit, 0, sizeof s->bloombit);
    for (int b = 0; b < 8; b++)
        s->bloombit[b] = s->bloombit[b + 16] = static_cast<unsigned char>(1u << b);
    s->nlong = 0;
    s->bloomall = false;
    startdone(s);   // no ranges yet: the set is empty
}

namespace {

inline void use(uint64_t *bits, unsigned b)
{
    bits[b >> 6] |= uint64_t{1} << (b & 63);
}

} // namespace

void startadd(startset *s, const unsigned char *code, size_t len)
{
    use(s->used[0], code[0]);
    if (len < 3) {
        s->bloomall = true;
    } else {
        s->nlong++;
        for (int k = 0; k < 2; k++) {
            const unsigned h = bloomhash(k, code);
            s->bloom[k][h >> 7][h & 15] |= static_cast<unsigned char>(1u << (h >> 4 & 7));
        }
    }
    if (len == 1) {
        memset(s->used[1], 0xff, sizeof s->used[1]);
        for (unsigned b = 0; b < 256; b++) {
            const unsigned char p[2] = {code[0], static_cast<unsigned char>(b)};
            s->mark[pairof(p)] = 1;
        }
        return;
    }
    use(s->used[1], code[1]);
    unsigned char &m = s->mark[pairof(code)];
    if (len == 2)
        m = 1;   // any third byte
    if (m == 1)
        return;
    if (m == 0) {
        if (s->nthirds == THIRDMAX) {
            m = 1;   // no room: the pair alone decides
            s->bloomall = true;
            return;
        }
        memset(s->thirds[s->nthirds], 0, sizeof s->thirds[s->nthirds]);
        m = static_cast<unsigned char>(s->nthirds++);
    }
    s->thirds[m][code[2] >> 6] |= uint64_t{1} << (code[2] & 63);
}

namespace {

// Ranges [lo, hi], RANGEMAX at most, that hold every byte whose bit is
// set in has: the runs of such bytes, the two nearest joined (with the
// bytes between them) until few enough are left, and empty ones after
// them. Returns how many are not empty.
int cover(const uint64_t *has, unsigned char lo[RANGEMAX][32], unsigned char hi[RANGEMAX][32])
{
    unsigned from[256], to[256];
    int n = 0;
    for (unsigned b = 0; b < 256; b++) {
        if (!((has[b >> 6] >> (b & 63)) & 1))
            continue;
        if (n > 0 && to[n - 1] + 1 == b) {
            to[n - 1] = b;
        } else {
            from[n] = to[n] = b;
            n++;
        }
    }
    while (n > RANGEMAX) {
        int closest = 0;
        for (int k = 1; k + 1 < n; k++)
            if (from[k + 1] - to[k] < from[closest + 1] - to[closest])
                closest = k;
        to[closest] = to[closest + 1];
        for (int k = closest + 1; k + 1 < n; k++) {
            from[k] = from[k + 1];
            to[k] = to[k + 1];
        }
        n--;
    }
    for (int k = 0; k < RANGEMAX; k++) {
        // Past the n ranges, empty ones: no byte is at least 0xFF and at
        // most 0.
        memset(lo[k], k < n ? static_cast<int>(from[k]) : 0xff, 32);
        memset(hi[k], k < n ? static_cast<int>(to[k]) : 0, 32);
    }
    return n;
}

} // namespace

void startdone(startset *s)
{
    for (int at = 0; at < 2; at++)
        s->nranges[at] = cover(s->used[at], s->lo[at], s->hi[at]);
    for (int at = 0; at < 2; at++)
        memset(s->width[at], static_cast<unsigned char>(s->hi[at][0][0] - s->lo[at][0][0]), 32);
    for (int k = 0; k < 2; k++)
        for (int half = 0; half < 2; half++)
            memcpy(s->bloom[k][half] + 16, s->bloom[k][half], 16);
    s->blooms = !s->bloomall && s->nthirds - 2 >= BLOOMPAIRS && s->nlong <= BLOOMCODES;
}
