// The pair set: the list of entries, the table every form can fall back
// on, and the vector shapes made from the list.
#include "vector/forms.h"

namespace {

void vectorshapes(pairset &s)
{
    memset(s.nib, 0, sizeof s.nib);
    s.nlanes = s.nranges = 0;
    for (int k = 0; k < s.n; k++) {
        const pairentry &e = s.entries[k];
        const unsigned char bit = static_cast<unsigned char>(1u << (k % 8));
        for (int half = 0; half < 32; half += 16) {
            s.nib[0][half + (e.b0 & 15)] |= bit;
            s.nib[1][half + (e.b0 >> 4)] |= bit;
            for (unsigned b = e.lo; b <= e.hi; b++) {
                s.nib[2][half + (b & 15)] |= bit;
                s.nib[3][half + (b >> 4)] |= bit;
            }
        }
        if (e.lo == e.hi) {
            // b0 first in memory, as the pair stands in the text; a lane
            // is compared whole, so the machine's byte order plays no part.
            for (int j = 0; j < 32; j += 2) {
                s.lanes[s.nlanes][j] = e.b0;
                s.lanes[s.nlanes][j + 1] = e.lo;
            }
            s.nlanes++;
        } else {
            memset(s.ranges[s.nranges][0], e.b0, 32);
            memset(s.ranges[s.nranges][1], e.lo, 32);
            memset(s.ranges[s.nranges][2], e.hi, 32);
            s.nranges++;
        }
    }
}

} // namespace

void pairclear(pairset *s)
{
    memset(s->mark, 0, sizeof s->mark);
    s->nthirds = 0;
    s->n = 0;
    s->wide = false;
    vectorshapes(*s);
}

void pairadd(pairset *s, unsigned char b0, unsigned char lo, unsigned char hi)
{
    // Any byte may follow each of its pairs from now on, whatever
    // pairthird() said of them.
    for (unsigned b = lo; b <= hi; b++) {
        const unsigned char p[2] = {b0, static_cast<unsigned char>(b)};
        s->mark[pairof(p)] = 1;
    }
    if (s->wide)
        return;
    for (int k = 0; k < s->n; k++) {
        const pairentry &e = s->entries[k];
        if (e.b0 == b0 && e.lo == lo && e.hi == hi)
            return;   // there already
    }
    if (s->n == PAIRMAX) {
        s->wide = true;   // the table alone from now on
        return;
    }
    s->entries[s->n++] = {b0, lo, hi};
    vectorshapes(*s);
}

void pairthird(pairset *s, unsigned char b0, unsigned char b1, unsigned char b2)
{
    const unsigned char p[2] = {b0, b1};
    const unsigned k = s->mark[pairof(p)];
    if (k == 1)
        return;   // any byte may follow it already
    unsigned at = k;
    if (k == 0) {
        pairadd(s, b0, b1, b1);   // any byte, where no set is left for it
        if (s->nthirds == THIRDSETS)
            return;
        at = static_cast<unsigned>(2 + s->nthirds++);
        memset(s->thirds[at - 2], 0, sizeof s->thirds[at - 2]);
        s->mark[pairof(p)] = static_cast<unsigned char>(at);
    }
    s->thirds[at - 2][b2 >> 6] |= uint64_t{1} << (b2 & 63);
}

size_t pairnextplain(const pairset *s, const unsigned char *w, size_t i, size_t last)
{
    for (; i < last; i++)
        if (s->mark[pairof(w + i)] && (i + 2 > last || pairthirdok(s, w + i)))
            return i;
    return last;
}
