// The searcher: the codes of a scan as a value, and the walk that finds
// every line in which one of them stands, with the first occurrence of
// each. It knows nothing of printing: each line with hits goes to the
// caller's sink.
#include <algorithm>
#include <cstring>

#include "dictionary/dictionary.h"
#include "vector/bits.h"

void matchclear(codematch *m)
{
    m->text.clear();
    m->len.clear();
    m->head.clear();
    m->headmask.clear();
}

int matchadd(codematch *m, const char *code)
{
    m->text.push_back(code);
    m->len.push_back(strlen(code));
    uint32_t head = 0, mask = 0;
    const size_t n = std::min(strlen(code), size_t{4});
    memcpy(&head, code, n);
    memset(&mask, 0xff, n);
    m->head.push_back(head);
    m->headmask.push_back(mask);
    return static_cast<int>(m->text.size()) - 1;
}

namespace {

// The pair entry of a code: its first two bytes, or, for a code of one
// byte, that byte before any other; as b0, lo and hi in one word.
uint32_t pairentryof(const char *code)
{
    const unsigned char *t = reinterpret_cast<const unsigned char *>(code);
    return t[1] == '\0' ? uint32_t{t[0]} << 16 | 0x00ff : uint32_t{t[0]} << 16 | uint32_t{t[1]} << 8 | t[1];
}

} // namespace

void matchdone(codematch *m)
{
    const int n = static_cast<int>(m->text.size());
    // The pair set's entries, each once: more than its vector forms hold
    // make it wide.
    std::vector<uint32_t> entries;
    for (const char *code : m->text)
        entries.push_back(pairentryof(code));
    std::sort(entries.begin(), entries.end());
    const bool wide = std::unique(entries.begin(), entries.end()) - entries.begin() > PAIRMAX;
    bool onepair = n > 0;
    for (int i = 0; i < n && onepair; i++)
        onepair = m->len[static_cast<size_t>(i)] >= 3 && memcmp(m->text[static_cast<size_t>(i)], m->text[0], 2) == 0;
    m->bystart = wide || onepair;
    // Each of the two sets holds a table of 64 KiB, which clearing writes
    // whole: only a set the scan looks at is made, so that the pages of
    // the other are never touched (16 page faults, each costly on some
    // machines, in every scan).
    if (!m->bystart) {
        pairclear(&m->pairs);
        // A code of three bytes or more: its pair followed by its third
        // byte alone, so that the walk passes over the pair where another
        // follows (a code's first two bytes stand far more often than all
        // three: "1b" of "1bx" where "1bc" is asked).
        for (size_t i = 0; i < m->text.size(); i++) {
            const char *code = m->text[i];
            const uint32_t e = pairentryof(code);
            const unsigned char b0 = static_cast<unsigned char>(e >> 16), lo = static_cast<unsigned char>(e >> 8),
                                hi = static_cast<unsigned char>(e);
            if (m->len[i] >= 3)
                pairthird(&m->pairs, b0, lo, static_cast<unsigned char>(code[2]));
            else
                pairadd(&m->pairs, b0, lo, hi);
        }
    }
    if (m->bystart || n > SMALLSET) {
        startclear(&m->starts);
        for (size_t i = 0; i < m->text.size(); i++)
            startadd(&m->starts, reinterpret_cast<const unsigned char *>(m->text[i]), m->len[i]);
        startdone(&m->starts);
    }
    // The codes by their first byte, in the order they were added.
    memset(m->startbits, 0, sizeof m->startbits);
    for (int i = 0; i < n && n <= SMALLSET; i++)
        m->startbits[static_cast<unsigned char>(m->text[i][0])] |= uint64_t{1} << i;
    memset(m->start, 0, sizeof m->start);
    for (int i = 0; i < n; i++)
        m->start[static_cast<unsigned char>(m->text[i][0]) + 1]++;
    for (int b = 0; b < 256; b++)
        m->start[b + 1] += m->start[b];
    m->order.assign(static_cast<size_t>(n), 0);
    unsigned at[256];
    memcpy(at, m->start, sizeof at);
    for (int i = 0; i < n; i++)
        m->order[at[static_cast<unsigned char>(m->text[i][0])]++] = i;

    // A larger set, by its first two bytes: each position of a line then
    // looks at the few codes that go on as the line does, not at every
    // code that begins with its byte.
    for (int b = 0; b < 256; b++)
        m->sub[b] = m->single[b] = -1;
    m->second.clear();
    m->pairorder.clear();
    if (n <= SMALLSET)
        return;
    for (int b = 0; b < 256; b++) {
        if (m->start[b] == m->start[b + 1])
            continue;
        m->sub[b] = static_cast<int>(m->second.size());
        unsigned count[257] = {};
        for (unsigned k = m->start[b]; k < m->start[b + 1]; k++) {
            const int i = m->order[k];
            if (m->len[static_cast<size_t>(i)] == 1)
                m->single[b] = i;
            else
                count[static_cast<unsigned char>(m->text[static_cast<size_t>(i)][1]) + 1]++;
        }
        const unsigned base = static_cast<unsigned>(m->pairorder.size());
        for (int c = 0; c < 256; c++)
            count[c + 1] += count[c];
        for (int c = 0; c <= 256; c++)
            m->second.push_back(base + count[c]);
        m->pairorder.resize(base + count[256]);
        for (unsigned k = m->start[b]; k < m->start[b + 1]; k++) {
            const int i = m->order[k];
            if (m->len[static_cast<size_t>(i)] > 1)
                m->pairorder[base + count[static_cast<unsigned char>(m->text[static_cast<size_t>(i)][1])]++] = i;
        }
    }
}

namespace {

// True when the code of len bytes at t starts at p, whose first byte is
// known to be the code's first; n bytes are readable there.
inline bool codeis(const char *t, size_t len, const unsigned char *p, size_t n)
{
    if (len > n)
        return false;
    for (size_t k = 1; k < len; k++)   // codes are short: no call for it
        if (p[k] != static_cast<unsigned char>(t[k]))
            return false;
    return true;
}

// The same by the code's head word: four bytes at p must be readable.
inline bool codeis(const codematch &m, int i, const unsigned char *p, size_t n)
{
    const size_t k = static_cast<size_t>(i), len = m.len[k];
    uint32_t x;
    memcpy(&x, p, sizeof x);
    if (len > n || ((x ^ m.head[k]) & m.headmask[k]) != 0)
        return false;
    return len <= 4 || codeis(m.text[k] + 3, len - 3, p + 3, n - 3);
}

// True when some code of m starts at p; n bytes are readable there.
bool codeat(const codematch &m, const unsigned char *p, size_t n)
{
    if (m.text.size() <= size_t{SMALLSET}) {
        for (uint64_t bits = m.startbits[*p]; bits; bits &= bits - 1)
            if (codeis(m, lowbit(bits), p, n))
                return true;
        return false;
    }
    // By the first two bytes: a pair marks p, so p[1] can be read.
    const int sub = m.sub[*p];
    if (sub < 0)
        return false;
    if (m.single[*p] >= 0)
        return true;
    const unsigned *at = m.second.data() + sub + p[1];
    for (unsigned k = at[0]; k < at[1]; k++)
        if (codeis(m, m.pairorder[k], p, n))
            return true;
    return false;
}

// The first place of each code of a small set in the line of n bytes at u,
// none of which starts before from, into first; returns the codes found.
// A function of its own, so that its loop has the registers to itself: it
// runs once for each byte of every line with a hit, and most bytes begin
// no code, so the test whether all are found waits for a byte that does.
__attribute__((noinline)) uint64_t findsmall(const unsigned char *u, size_t from, size_t n, const uint64_t *startbits,
                                             const char *const *text, const size_t *len, uint64_t all, size_t *first)
{
    uint64_t found = 0;
    for (size_t p = from; p < n; p++) {
        uint64_t bits = startbits[u[p]] & ~found;
        if (!bits)
            continue;
        do {
            const int i = lowbit(bits);
            if (codeis(text[i], len[i], u + p, n - p)) {
                first[i] = p;
                found |= uint64_t{1} << i;
            }
            bits &= bits - 1;
        } while (bits);
        if (found == all)
            break;
    }
    return found;
}

// The first place from p on and before cut where a code of st may start
// in the line at u, whose first byte stands at buf[at] of the walk w: by
// the bits of the walk's span where it holds the place, else by startat().
// Where both look, they agree on every place whose three bytes are in the
// line; at the last two places the span saw the bytes after the line, not
// the NULs after the cut, and may let through more, which codeis() then
// turns down: no code starts there whose bytes are not all in the line.
inline size_t nextstart(const linewalk &w, const startset &st, const unsigned char *u, size_t at, size_t p, size_t cut)
{
    while (p < cut) {
        const size_t b = at + p;
        if (b < w.sbase || b >= w.send) {
            if (startat(st, u + p))
                return p;
            p++;
            continue;
        }
        // Up to the line's end only: the walk looks on from there itself.
        const size_t end = std::min(at + cut, w.send);
        const size_t q = spanfirst(w, w.starts, b, end);
        if (q < end)
            return q - at;
        p = end - at;
    }
    return cut;
}

} // namespace

void scanbegin(scanner *s, FILE *dictfp, const codematch &m, linewalk *w, void (*onblock)(void), bool lines)
{
    const int n = static_cast<int>(m.text.size());
    s->m = &m;
    s->w = w;
    s->small = n <= SMALLSET;
    s->all = n == 64 ? ~uint64_t{0} : (uint64_t{1} << (s->small ? n : 0)) - 1;
    s->first.assign(static_cast<size_t>(n), 0);
    s->seen.assign(s->small ? 0 : static_cast<size_t>(n), 0);
    s->found.assign(s->small ? 0 : static_cast<size_t>(n), 0);
    s->stamp = 0;
    hitline &l = s->line;
    l.m = &m;
    l.text = s->text;
    l.first = s->first.data();
    l.bits = 0;
    l.seen = s->small ? nullptr : s->seen.data();
    l.stamp = 0;
    l.found = s->found.data();
    l.nfound = 0;
    l.line = 0;
    walkstart(w, dictfp);
    w->onblock = onblock;
    w->countlines = lines;
}

bool scannext(scanner *s)
{
    // Invariant: every line in which some code occurs is handed out (its
    // first code's place is marked, and codeat() there is true), cut as
    // nextline() cuts it, and searched from its first byte on, so the first
    // occurrence of every code is the one strstr() finds in the plain scan;
    // a line in which none occurs has no hit in either.
    const codematch &m = *s->m;
    linewalk *w = s->w;
    hitline &l = s->line;
    char *const text = s->text;
    const bool bystart = m.bystart;
    const bool many = !s->small;
    while (bystart ? (many ? walkmany(w, &m.starts) : walkstarts(w, &m.starts)) : walkskip(w, &m.pairs)) {
        // Where a code's first two bytes stand but not the code, skip on.
        if (!codeat(m, reinterpret_cast<const unsigned char *>(w->mark), w->markroom))
            continue;
        walktake(w);
        l.line = w->lineno;
        const size_t cut = w->cut;
        memcpy(text, w->line, cut);   // cut already
        memset(text + cut, 0, 4);   // startat() and codeis() read past a place
        // The line's last '*': the cut line holds no NUL before its end.
        const char *star = strrchr(text, '*');
        if (!star)
            continue;   // no place name: no hit at all
        // One walk along the line finds the first occurrence of every code
        // at once, where strstr() walks it once per code. A small set (all
        // of topo's) keeps the codes found in one word; a larger one
        // stamps each code found with the line's number.
        // No code starts in the line before the place the walk stopped at
        // (or its LF before it): the filters pass over no place where one
        // does. Most lines begin with a place name that holds none.
        const ptrdiff_t markat = w->mark - w->line;
        const size_t from = markat < 0 ? 0 : std::min(static_cast<size_t>(markat), cut);
        const unsigned char *u = reinterpret_cast<const unsigned char *>(text);
        const char *const *codetext = m.text.data();
        const size_t *codelen = m.len.data();
        size_t *firstat = s->first.data();
        if (s->small) {
            l.bits = findsmall(u, from, cut, m.startbits, codetext, codelen, s->all, firstat);
            if (!l.bits)
                continue;   // the code at the mark lies past a NUL or the cut
        } else {
            if (++s->stamp == 0) {
                std::fill(s->seen.begin(), s->seen.end(), 0);
                s->stamp = 1;
            }
            const int n = static_cast<int>(m.text.size());
            const int *sub = m.sub;
            const unsigned *second = m.second.data();
            const int *order = m.pairorder.data();
            uint32_t *seenat = s->seen.data();
            int *foundat = s->found.data();
            const uint32_t now = s->stamp;
            int found = 0;
            auto take = [&](int i, size_t p) {
                if (seenat[i] != now && codeis(m, i, u + p, cut - p)) {
                    firstat[i] = p;
                    seenat[i] = now;
                    foundat[found++] = i;
                }
            };
            // Only the places where a code may start, by its first three
            // bytes, as the walk found them: a byte that begins a code (a
            // digit, most often) is seldom followed as some code goes on.
            // text[cut] is the NUL after the line, so u[p + 1] can be read,
            // and u[p + 2].
            const size_t lineat = static_cast<size_t>(w->line - w->buf);
            for (size_t p = from; found < n && (p = nextstart(*w, m.starts, u, lineat, p, cut)) < cut; p++) {
                if (m.single[u[p]] >= 0)
                    take(m.single[u[p]], p);
                const unsigned *at = second + sub[u[p]] + u[p + 1];   // some code begins with u[p]
                for (unsigned k = at[0], end = at[1]; k < end; k++)
                    take(order[k], p);
            }
            l.stamp = now;
            l.nfound = found;
            if (found == 0)
                continue;   // the code at the mark lies past a NUL or the cut
        }
        l.len = cut;
        l.namelen = static_cast<size_t>(star - text);
        return true;
    }
    return false;
}

int scanend(scanner *s)
{
    return walkfailed(s->w) ? READERROR : 0;
}
