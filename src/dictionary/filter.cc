// The pair filter: where in a run of bytes the next pair from a small set
// stands. The lookup and the scan pass over most of the dictionary with it.
#include <cstdint>
#include <cstring>

#include "dictionary/dictionary.h"

namespace {

// One mark per pair of bytes, indexed by the two bytes as one 16-bit load
// sees them, so that the search costs one load and one look-up per byte
// whatever the machine's byte order.
unsigned char pairmark[256 * 256];

inline unsigned pairof(const unsigned char *p)
{
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

void pairclear(void)
{
    memset(pairmark, 0, sizeof pairmark);
}

void pairadd(unsigned char b0, unsigned char b1)
{
    const unsigned char p[2] = {b0, b1};
    pairmark[pairof(p)] = 1;
}

size_t pairnext(const unsigned char *w, size_t i, size_t last)
{
    // Eight places per test keep the branch rare where marks are rare.
    while (i + 8 <= last) {
        unsigned any = pairmark[pairof(w + i)] | pairmark[pairof(w + i + 1)] |
                       pairmark[pairof(w + i + 2)] | pairmark[pairof(w + i + 3)] |
                       pairmark[pairof(w + i + 4)] | pairmark[pairof(w + i + 5)] |
                       pairmark[pairof(w + i + 6)] | pairmark[pairof(w + i + 7)];
        if (any)
            break;
        i += 8;
    }
    while (i < last && !pairmark[pairof(w + i)])
        i++;
    return i;
}
