// The lookup of a typed name: the code table it fills, the code fields of
// an entry line, and its two forms, the walker's and the plain one.
#include "dictionary/dictionary.h"

#include <cstring>

#include "console/console.h"

code_entry codes[NCODES];
int lastcode;
// Compares the first keylen bytes of a line of n bytes with key, as
// unsigned bytes. The end of the line sorts below every key byte, so a line
// that ends early sorts below the key.
static int keycmp(const char *line, size_t n, const char *key, int keylen)
{
    for (int i = 0; i < keylen; i++) {
        unsigned a = static_cast<size_t>(i) < n ? static_cast<unsigned char>(line[i]) : 0;
        unsigned b = static_cast<unsigned char>(key[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

const char *codefields(const char *line, size_t n, size_t keylen, size_t *len)
{
    if (line[n - 1] == '*')
        return nullptr;
    if (line[n - 1] == '/')
        n--;   // one '/' at the very end is ignored
    const char *p = line + keylen;
    const char *end = line + n;
    if (p < end && islow(static_cast<unsigned char>(*p)))
        while (p < end && *p != '/')
            p++;   // a note, not a code
    if (p < end && *p == '/')
        p++;
    if (p >= end)
        return nullptr;
    *len = static_cast<size_t>(end - p);
    return p;
}

// Splits the entry line in rbuff, n characters long, whose first keylen
// bytes are the key, into the code table.
static int takeentry(int n, int keylen)
{
    size_t len;
    const char *p = codefields(rbuff, static_cast<size_t>(n), static_cast<size_t>(keylen), &len);
    if (!p) {
        say("\n WORD NOT CODED");
        return 1;
    }
    // One field per entry, empty fields included. Only the first NCODES
    // fields and the first CODEMAX characters of each are kept.
    const char *end = p + len;
    int k = 0;
    for (;;) {
        const char *slash = static_cast<const char *>(memchr(p, '/', static_cast<size_t>(end - p)));
        size_t flen = static_cast<size_t>((slash ? slash : end) - p);
        size_t keep = flen < size_t{CODEMAX} ? flen : size_t{CODEMAX};
        memcpy(codes[k].text, p, keep);
        codes[k].text[keep] = '\0';
        if (!slash || k == NCODES - 1)
            break;
        p = slash + 1;
        k++;
    }
    lastcode = k;
    return 0;
}

// The dictionary is sorted, so every line before the entry sorts below the
// key, and the first line above it proves the entry missing: an entry
// "abc*..." always sorts before "abcd*...", since '*' < 'd'. Both forms of
// the lookup stop at the same line and say the same.

int findplain(FILE *dictfp, const char *key, int keylen)
{
    int n;
    while ((n = nextline(dictfp)) >= 0) {
        int d = keycmp(rbuff, static_cast<size_t>(n), key, keylen);
        if (d == 0)
            return takeentry(n, keylen);
        if (d > 0) {
            say("\n WORD NOT FOUND");
            return 1;
        }
    }
    return n;   // ENDOFFILE or READERROR
}

int findword(FILE *dictfp, const char *key, int keylen)
{
    // A line whose first byte is below the key's first byte sorts below the
    // key, so the lookup only needs to look at the lines that begin with a
    // byte not below it; walkskip() passes over every other line unread,
    // which cannot change where the lookup stops.
    pairclear();
    pairadd('\n', static_cast<unsigned char>(key[0]), 255);
    static linewalk w;
    walkstart(&w, dictfp);
    while (walkskip(&w)) {
        walktake(&w);
        // Compared as cut, without copying it to rbuff first.
        int d = keycmp(w.line, w.cut, key, keylen);
        if (d == 0)
            return takeentry(takeline(w.line, w.len), keylen);
        if (d > 0) {
            say("\n WORD NOT FOUND");
            return 1;
        }
    }
    return walkfailed(&w) ? READERROR : ENDOFFILE;
}
