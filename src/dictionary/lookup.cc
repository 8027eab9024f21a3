#include "dictionary/dictionary.h"

#include <cstring>

#include "run/console.h"

code_entry codes[NCODES];
int lastcode;
char rbuff[LINEMAX + 2];

int nextline(FILE *fp)
{
    // rbuff has room for LINEMAX characters, one more, and the terminator.
    // fgets fills it to the last byte only when the line does not fit; the
    // byte before the terminator then holds neither NUL nor LF.
    const size_t last = sizeof rbuff - 2;
    rbuff[last] = '\0';
    if (!fgets(rbuff, sizeof rbuff, fp))
        return -1;
    size_t n;
    if (rbuff[last] != '\0' && rbuff[last] != '\n') {
        // Too long: skip the rest of the line, up to and including its LF.
        // The character in the extra place is dropped with it, unless it is
        // the CR of a CR LF.
        int c;
        while ((c = getc(fp)) != EOF && c != '\n') {
        }
        n = LINEMAX;
    } else {
        n = strlen(rbuff);
        if (n > 0 && rbuff[n - 1] == '\n')
            n--;
        if (n > 0 && rbuff[n - 1] == '\r')
            n--;
    }
    rbuff[n] = '\0';
    return static_cast<int>(n);
}

// Compares the first keylen bytes of line with key as unsigned bytes. The
// line's terminator sorts below every key byte, so a line that ends early
// sorts below the key.
static int keycmp(const char *line, const char *key, int keylen)
{
    for (int i = 0; i < keylen; i++) {
        unsigned char a = static_cast<unsigned char>(line[i]);
        unsigned char b = static_cast<unsigned char>(key[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

int findword(FILE *fp, const char *key, int keylen)
{
    // The dictionary is sorted, so every line before the entry sorts below
    // the key, and the first line above it proves the entry missing: an
    // entry "abc*..." always sorts before "abcd*...", since '*' < 'd'.
    int n;
    for (;;) {
        if ((n = nextline(fp)) < 0)
            return -1;
        int d = keycmp(rbuff, key, keylen);
        if (d == 0)
            break;
        if (d > 0) {
            say("\n WORD NOT FOUND");
            return 1;
        }
    }

    // rbuff starts with the key; what follows the '*' is the field list.
    if (rbuff[n - 1] == '*') {
        say("\n WORD NOT CODED");
        return 1;
    }
    if (rbuff[n - 1] == '/')
        rbuff[--n] = '\0';
    const char *p = rbuff + keylen;
    if (islow(static_cast<unsigned char>(*p)))
        while (*p != '\0' && *p != '/')
            p++;   // a note, not a code
    if (*p == '/')
        p++;
    if (*p == '\0') {
        say("\n WORD NOT CODED");
        return 1;
    }

    // One field per entry, empty fields included. Only the first NCODES
    // fields and the first CODEMAX characters of each are kept.
    int k = 0;
    for (;;) {
        size_t len = strcspn(p, "/");
        size_t keep = len < size_t{CODEMAX} ? len : size_t{CODEMAX};
        memcpy(codes[k].text, p, keep);
        codes[k].text[keep] = '\0';
        p += len;
        if (*p == '\0' || k == NCODES - 1)
            break;
        p++;
        k++;
    }
    lastcode = k;
    return 0;
}
