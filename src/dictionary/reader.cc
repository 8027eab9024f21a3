// Reading the dictionary: the one cut every line goes through, the plain
// reader a byte at a time, and the block reader with one fixed buffer and
// no allocation.
#include <cstring>

#include "dictionary/dictionary.h"

char rbuff[LINEMAX + 2];

// The CR is looked for at the line's own end only, so a line longer than
// LINEMAX + 1 needs no more than its first LINEMAX + 1 bytes to be cut.
size_t cutlen(const char *p, size_t n)
{
    if (n > 0 && p[n - 1] == '\r')
        n--;
    if (n > size_t{LINEMAX})
        n = LINEMAX;
    if (const char *nul = static_cast<const char *>(memchr(p, '\0', n)))
        n = static_cast<size_t>(nul - p);
    return n;
}

int takeline(const char *p, size_t n)
{
    n = cutlen(p, n);
    memcpy(rbuff, p, n);
    rbuff[n] = '\0';
    return static_cast<int>(n);
}

int nextline(FILE *fp)
{
    // Keep one byte more than a line may hold: a CR there may be the CR of
    // a CR LF, which the cut drops.
    char head[LINEMAX + 1];
    size_t n = 0;
    int c;
    bool any = false;
    while ((c = getc(fp)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (n < sizeof head)
            head[n++] = static_cast<char>(c);
    }
    if (ferror(fp))
        return READERROR;
    if (!any)
        return ENDOFFILE;
    return takeline(head, n);
}

namespace {

const size_t BLOCK = 128 * 1024;

// block[pos, end) holds bytes read from src and not yet handed out; the
// byte after the used part is room for the LF given to a last line that
// has none, and BLOCKPAD more bytes can always be read. Only the first
// used bytes serve, BLOCK but for a test.
char block[BLOCK + 1 + BLOCKPAD];
size_t used = BLOCK;
size_t pos, end;
FILE *src;
bool ateof, failed;
size_t giant;      // the whole length of the line cutgiant() cut, until handed out
size_t lastgiant;  // the same for the run handed out last
bool noend;        // the run handed out last got the LF of a last line

// Reads into [p, p + room); false, with failed set, when reading failed.
// A read that fails after some bytes hands none of them out: a line cut
// short by a failing disk must not pass for a whole one.
bool readinto(char *p, size_t room, size_t *got)
{
    *got = fread(p, 1, room, src);
    if (ferror(src)) {
        failed = true;
        return false;
    }
    if (*got == 0)
        ateof = true;
    return true;
}

// The last LF in [p, p + n), or null.
const char *lastlf(const char *p, size_t n)
{
    while (n > 0)
        if (p[--n] == '\n')
            return p + n;
    return nullptr;
}

// The buffer is full and holds no line end: keep the line's first
// LINEMAX + 1 bytes, as nextline() does, and read on to the end of the line.
bool cutgiant(void)
{
    const size_t head = LINEMAX + 1;
    block[head] = '\n';
    char *rest = block + head + 1;
    giant = used;
    for (;;) {
        size_t got;
        if (!readinto(rest, used - (head + 1), &got))
            return false;
        if (got == 0) {
            end = head + 1;
            return true;
        }
        if (const char *lf = static_cast<const char *>(memchr(rest, '\n', got))) {
            size_t keep = got - static_cast<size_t>(lf + 1 - rest);
            giant += got - keep - 1;
            memmove(rest, lf + 1, keep);
            end = head + 1 + keep;
            return true;
        }
        giant += got;
    }
}

} // namespace

size_t blocksize(size_t n)
{
    if (n != 0)
        used = n < size_t{LINEMAX + 3} ? size_t{LINEMAX + 3} : n > BLOCK ? BLOCK : n;
    return used;
}

void blockstart(FILE *fp)
{
    src = fp;
    pos = end = 0;
    ateof = failed = false;
    giant = lastgiant = 0;
    noend = false;
}

bool blockfailed(void)
{
    return failed;
}

size_t blockgiant(void)
{
    return lastgiant;
}

bool blocknoend(void)
{
    return noend;
}

const char *blocklines(size_t *n)
{
    while (!failed) {
        if (pos < end) {
            const char *lf = lastlf(block + pos, end - pos);
            noend = !lf && ateof;
            if (noend) {
                block[end] = '\n';   // the last line has no line end: give it one
                lf = block + end++;
            }
            if (lf) {
                const char *run = block + pos;
                *n = static_cast<size_t>(lf + 1 - run);
                pos += *n;
                lastgiant = giant;
                giant = 0;
                return run;
            }
        } else if (ateof) {
            return nullptr;
        }
        // Only part of a line is left: move it to the front and read on.
        memmove(block, block + pos, end - pos);
        end -= pos;
        pos = 0;
        size_t got;
        if (end == used)
            cutgiant();
        else if (readinto(block + end, used - end, &got))
            end += got;
    }
    return nullptr;
}
