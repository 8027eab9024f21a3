// Reading the dictionary: the one cut every line goes through, the plain
// reader a byte at a time, and the line walker, which reads large blocks
// into a buffer of its own and allocates nothing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "dictionary/dictionary.h"
#include "vector/bits.h"

namespace {

// The cut of a line known to hold no NUL. The CR is looked for at the
// line's own end only, so a line longer than LINEMAX + 1 needs no more
// than its first LINEMAX + 1 bytes to be cut.
size_t cutnonul(const char *p, size_t n)
{
    if (n > 0 && p[n - 1] == '\r')
        n--;
    return n > size_t{LINEMAX} ? size_t{LINEMAX} : n;
}

} // namespace

size_t cutlen(const char *p, size_t n)
{
    n = cutnonul(p, n);
    if (const char *nul = static_cast<const char *>(memchr(p, '\0', n)))
        n = static_cast<size_t>(nul - p);
    return n;
}

int typedline(const char *p, size_t n, size_t *namelen)
{
    // A line of more than WORDMAX + 1 bytes is too long whatever they are;
    // one more than a name may have leaves room for the CR of a CR LF.
    if (n > size_t{WORDMAX} + 1)
        return 1;
    if (n > 0 && p[n - 1] == '\r')
        n--;
    if (n > size_t{WORDMAX})
        return 1;
    // The name is what strlen() finds in it once it is a string.
    const char *nul = static_cast<const char *>(memchr(p, '\0', n));
    *namelen = nul ? static_cast<size_t>(nul - p) : n;
    return 0;
}

int takeline(char *buf, const char *p, size_t n)
{
    n = cutlen(p, n);
    memcpy(buf, p, n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

bool utf8dict(FILE *fp)
{
    std::vector<char> bytes(SNIFFBYTES);
    char *const buf = bytes.data();
    rewind(fp);
    const size_t n = fread(buf, 1, bytes.size(), fp);
    rewind(fp);
    bool wide = false;
    for (size_t k = 0; k < n;) {
        const unsigned char c = static_cast<unsigned char>(buf[k]);
        if (c < 0x80) {
            k++;
            continue;
        }
        unsigned cp;
        const size_t len = utf8char(buf + k, n - k, &cp);
        if (len == 0)
            return n == bytes.size() && n - k < 4 && wide;   // cut by the end of what was read, or not UTF-8
        wide = true;
        k += len;
    }
    return wide;
}

int nextline(FILE *fp, char *buf)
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
    return takeline(buf, head, n);
}

namespace {


// Reads into [p, p + room); false, with failed set, when reading failed.
// A read that fails after some bytes hands none of them out.
bool readinto(linewalk *w, char *p, size_t room, size_t *got)
{
    *got = fread(p, 1, room, w->fp);
    if (w->onblock)
        w->onblock();
    if (ferror(w->fp)) {
        w->err = errno;
        w->failed = true;
        return false;
    }
    if (*got == 0)
        w->ateof = true;
    return true;
}

// Just past the last LF in buf[from, to), or from when there is none.
size_t pastlastlf(const char *buf, size_t from, size_t to)
{
    while (to > from)
        if (buf[--to] == '\n')
            return to + 1;
    return from;
}

// The buffer is full and holds no line end: keep the line's first
// LINEMAX + 1 bytes, as nextline() does, and read on to the end of the
// line, noting its whole length and how it ends.
void cutgiant(linewalk *w)
{
    const size_t head = 1 + LINEMAX + 1;   // buf[1, head) is kept
    size_t whole = w->end - 1;
    char lastbyte = w->buf[w->end - 1];
    char *rest = w->buf + head + 1;
    const size_t room = w->size - (LINEMAX + 2);
    size_t keep = 0;
    lineend end = ENDNONE;
    for (;;) {
        size_t got;
        if (!readinto(w, rest, room, &got))
            return;
        if (got == 0)
            break;
        if (const char *lf = static_cast<const char *>(memchr(rest, '\n', got))) {
            const size_t before = static_cast<size_t>(lf - rest);
            whole += before;
            if (before > 0)
                lastbyte = lf[-1];
            keep = got - before - 1;
            memmove(rest, lf + 1, keep);
            end = ENDLF;
            break;
        }
        whole += got;
        lastbyte = rest[got - 1];
    }
    if (lastbyte == '\r') {
        whole--;   // the cut drops it, at the line end as at the file's end
        if (end == ENDLF)
            end = ENDCRLF;
    }
    w->buf[head] = '\n';
    w->end = head + 1 + keep;
    w->stop = pastlastlf(w->buf, head + 1, w->end);   // the rest may hold whole lines
    w->giantwhole = whole;
    w->giantend = end;
    w->noend = end == ENDNONE;
}

// Makes buf[pos, stop) hold at least one whole line; false at the end of
// the file or once reading has failed.
bool fill(linewalk *w)
{
    w->sbase = w->send = 0;   // the bytes may move
    while (w->pos == w->stop) {
        if (w->failed)
            return false;
        if (w->ateof) {
            if (w->pos == w->end)
                return false;
            w->buf[w->end++] = '\n';   // the last line has no line end: give it one
            w->stop = w->end;
            w->noend = true;
            return true;
        }
        // Only part of a line is left: move it to the front and read on.
        w->giantwhole = 0;
        const size_t part = w->end - w->pos;
        memmove(w->buf + 1, w->buf + w->pos, part);
        w->pos = 1;
        w->from = 0;
        w->end = 1 + part;
        if (part == w->size) {
            cutgiant(w);
            continue;
        }
        size_t got;
        if (readinto(w, w->buf + w->end, w->size - part, &got)) {
            w->stop = pastlastlf(w->buf, w->end, w->end + got);
            if (w->stop == w->end)
                w->stop = w->pos;
            w->end += got;
        }
    }
    return true;
}

} // namespace

size_t countlf(const char *p, size_t n)
{
    return lfcount(reinterpret_cast<const unsigned char *>(p), n);
}

size_t countlfplain(const char *p, size_t n)
{
    size_t count = 0;
    for (size_t k = 0; k < n; k++)
        count += p[k] == '\n';
    return count;
}

namespace {

// Hands out the line that begins at start and ends at the LF at lf; nonul
// when it is known to hold no NUL.
TOPO_INLINE void handout(linewalk *w, size_t start, size_t lf, bool nonul = false)
{
    if (w->countlines) {
        w->lines += countlf(w->buf + w->pos, start - w->pos) + 1;
        w->lineno = w->lines;
    }
    w->line = w->buf + start;
    w->len = lf - start;
    w->cut = nonul ? cutnonul(w->line, w->len) : cutlen(w->line, w->len);
    if (start == 1 && w->giantwhole != 0) {
        w->whole = w->giantwhole;
        w->eol = w->giantend;
        w->giantwhole = 0;
    } else {
        const bool cr = w->len > 0 && w->line[w->len - 1] == '\r';
        w->whole = w->len - cr;
        w->eol = lf + 1 == w->stop && w->noend ? ENDNONE : cr ? ENDCRLF : ENDLF;
    }
    w->pos = lf + 1;
    w->from = lf;
}

} // namespace

size_t walkblock(linewalk *w, size_t n)
{
    if (n != 0)
        w->size = n < size_t{LINEMAX + 3} ? size_t{LINEMAX + 3} : n > size_t{WALKBLOCK} ? size_t{WALKBLOCK} : n;
    return w->size;
}

void walkstart(linewalk *w, FILE *fp)
{
    w->fp = fp;
    w->buf[0] = '\n';
    w->pos = w->stop = w->end = 1;
    w->from = 0;
    w->ateof = w->failed = w->noend = false;
    w->giantwhole = 0;
    w->sbase = w->send = 0;
    w->onblock = nullptr;
    w->countlines = false;
    w->lines = w->lineno = 0;
}

bool walknext(linewalk *w)
{
    if (w->pos == w->stop && !fill(w))
        return false;
    const char *lf = static_cast<const char *>(memchr(w->buf + w->pos, '\n', w->stop - w->pos));
    handout(w, w->pos, static_cast<size_t>(lf - w->buf));
    return true;
}

namespace {

// The walk of walkskip() and walkhead(), with find(u, from, last) the
// search for the next place to mark.
template <class F>
bool skipwith(linewalk *w, F find)
{
    const unsigned char *u = reinterpret_cast<const unsigned char *>(w->buf);
    while (w->pos < w->stop || fill(w)) {
        // buf[from] is the LF before pos or a place after it; buf[stop - 1],
        // the last LF, is readable as the searches need, and OVERREAD bytes
        // after it.
        const size_t last = w->stop - 1;
        const size_t p = find(u, w->from, last);
        if (p < last) {
            w->mark = w->buf + p;
            w->markroom = w->stop - p;
            w->from = p + 1;
            return true;
        }
        // No mark in the lines in hand: they are passed over.
        if (w->countlines)
            w->lines += countlf(w->buf + w->pos, w->stop - w->pos);
        w->pos = w->stop;
        w->from = w->stop - 1;
    }
    return false;
}

} // namespace

bool walkskipset(linewalk *w)
{
    return skipwith(w, [w](const unsigned char *u, size_t from, size_t last) { return pairnext(w->set, u, from, last); });
}

bool walkstarts(linewalk *w, const startset *starts)
{
    // startat() may read the byte after the last LF: OVERREAD bytes are.
    return skipwith(w, [starts](const unsigned char *u, size_t from, size_t last) { return startnext(starts, u, from, last); });
}

bool walkmany(linewalk *w, const startset *starts)
{
    // The places are found a span of STARTSPAN at a time and kept, not
    // searched for anew from each stop: a walk of many codes stops about
    // every few lines, and a search from a stop would look again at the
    // bytes of the step it stopped in. Fewer than 64 places before last
    // go to startnext(). startat() may read the byte after the last LF:
    // OVERREAD bytes are.
    return skipwith(w, [w, starts](const unsigned char *u, size_t from, size_t last) {
        while (from < last) {
            if (from < w->sbase || from >= w->send) {
                const size_t n = std::min(last - from, size_t{STARTSPAN}) / 64 * 64;
                if (n == 0)
                    return startnext(starts, u, from, last);
                startmasks(starts, u + from, n, w->starts);
                endmasks(u + from, n, w->ends);
                w->sbase = from;
                w->send = from + n;
            }
            const size_t p = spannext(*w, from);
            if (p < w->send)
                return p;
            from = w->send;
        }
        return last;
    });
}

bool walkhead(linewalk *w, const keyhead &h)
{
    static_assert(int{HEADMAX} <= int{OVERREAD}, "the head's bytes after the last LF are readable");
    return skipwith(w, [&h](const unsigned char *u, size_t from, size_t last) { return headnext(h, u, from, last); });
}

namespace {

// In a span of walkmany(), the line that holds buf[at], by the span's LFs
// and NULs: the last one at or before at and the first one after it, both
// in the span, are LFs. False, with nothing found, where either is a NUL
// or is not in the span: the bytes decide then.
bool spanline(const linewalk &w, size_t at, size_t *start, size_t *lf)
{
    if (at < w.sbase || at + 1 >= w.send)
        return false;
    const size_t k = at - w.sbase;
    size_t word = k / 64;
    uint64_t bits = w.ends[word] & ((uint64_t{2} << (k % 64)) - 1);   // at and before
    while (!bits && word > 0)
        bits = w.ends[--word];
    if (!bits)
        return false;
    const size_t before = w.sbase + word * 64 + static_cast<size_t>(highbit(bits));
    const size_t after = spanfirst(w, w.ends, at + 1, w.send);
    if (after == w.send || w.buf[before] != '\n' || w.buf[after] != '\n')
        return false;
    *start = before + 1;
    *lf = after;
    return true;
}

} // namespace

void walktake(linewalk *w)
{
    // What the span tells, where it holds the line: the byte loops below
    // give the same start and LF, and no NUL lies between them.
    size_t from, to;
    if (spanline(*w, static_cast<size_t>(w->mark - w->buf), &from, &to)) {
        handout(w, from, to, true);
        return;
    }
    const size_t next = static_cast<size_t>(w->mark - w->buf) + 1;
    size_t start = next;
    while (w->buf[start - 1] != '\n')
        start--;
    const char *lf = static_cast<const char *>(memchr(w->buf + next, '\n', w->stop - next));
    handout(w, start, static_cast<size_t>(lf - w->buf));
}
