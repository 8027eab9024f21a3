// Block reading of the dictionary: one fixed buffer, no allocation.
#include <cstdint>
#include <cstring>

#include "dictionary/dictionary.h"

namespace {

const size_t BLOCK = 128 * 1024;

// block[pos, end) holds bytes read from src and not yet handed out; the
// byte after BLOCK is room for the LF given to a last line that has none.
char block[BLOCK + 1];
size_t pos, end;
FILE *src;
bool ateof;

// The last LF in [p, p + n), or null.
const char *lastlf(const char *p, size_t n)
{
    while (n > 0)
        if (p[--n] == '\n')
            return p + n;
    return nullptr;
}

// The buffer is full and holds no line end: keep the line's head and read
// on to the end of the line. The head is one byte longer than a line may
// be, so that takeline() cuts it exactly as nextline() cuts a long line:
// a CR at that place is not taken for the CR of a CR LF.
void cutgiant(void)
{
    const size_t head = LINEMAX + 1;
    block[head] = '\n';
    char *rest = block + head + 1;
    for (;;) {
        size_t got = fread(rest, 1, BLOCK - (head + 1), src);
        if (got == 0) {
            ateof = true;
            end = head + 1;
            return;
        }
        if (const char *lf = static_cast<const char *>(memchr(rest, '\n', got))) {
            size_t keep = got - static_cast<size_t>(lf + 1 - rest);
            memmove(rest, lf + 1, keep);
            end = head + 1 + keep;
            return;
        }
    }
}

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

void blockstart(FILE *fp)
{
    src = fp;
    pos = end = 0;
    ateof = false;
}

const char *blocklines(size_t *n)
{
    for (;;) {
        if (pos < end) {
            const char *lf = lastlf(block + pos, end - pos);
            if (!lf && ateof) {
                block[end] = '\n';   // the last line has no line end: give it one
                lf = block + end++;
            }
            if (lf) {
                const char *run = block + pos;
                *n = static_cast<size_t>(lf + 1 - run);
                pos += *n;
                return run;
            }
        } else if (ateof) {
            return nullptr;
        }
        // Only part of a line is left: move it to the front and read on.
        memmove(block, block + pos, end - pos);
        end -= pos;
        pos = 0;
        if (end == BLOCK) {
            cutgiant();
            continue;
        }
        size_t got = fread(block + end, 1, BLOCK - end, src);
        if (got == 0)
            ateof = true;   // a read error ends the file too, as with fgets
        end += got;
    }
}
