/*
 * Turns raw fuzz bytes into the block size, head, rest and streams the targets work on, and aborts
 * the process on a mismatch or a failed stream.
 */
#include "fuzzio.h"

#include <cstdlib>

#include <cstring>

#include "console/console.h"
#include "dictionary/dictionary.h"

// A byte of 0 gives LINEMAX + 3, and 255 gives 2040 more.
bool takeblocksize(const uint8_t **data, size_t *size, size_t *block)
{
    if (*size < 1)
        return false;
    *block = LINEMAX + 3 + **data * 8u;
    (*data)++;
    (*size)--;
    return true;
}

void splitline(const uint8_t *data, size_t size, size_t *headlen, const uint8_t **rest, size_t *restlen)
{
    // "ab\ncd" gives headlen 2 and restlen 2; without an LF, rest points at the end and restlen is
    // 0.
    const uint8_t *lf = static_cast<const uint8_t *>(memchr(data, '\n', size));
    *headlen = lf ? static_cast<size_t>(lf - data) : size;
    *rest = lf ? lf + 1 : data + size;
    *restlen = static_cast<size_t>(data + size - *rest);
}

FILE *memfile(const uint8_t *p, size_t n)
{
    FILE *fp = n ? fmemopen(const_cast<uint8_t *>(p), n, "rb") : fopen("/dev/null", "rb");
    if (!fp)
        abort();
    return fp;
}

std::string said(void)
{
    static char *buf;
    static size_t len;
    static FILE *mem;
    if (!mem) {
        conplain();
        mem = open_memstream(&buf, &len);
        if (!mem)
            abort();
        stdout = mem;   // say() writes to stdout
    }
    // Only a flush brings buf and len up to date.
    fflush(mem);
    std::string s(buf, len);
    rewind(mem);   // the next text is written over this one
    return s;
}

void differ(const char *what, const std::string &a, const std::string &b)
{
    if (a == b)
        return;
    fprintf(stderr, "the two forms differ in %s:\n  fast:  ", what);
    // Unsigned, so that a byte such as 0xff prints as \xff, not sign-extended.
    for (unsigned char c : a)
        fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
    fprintf(stderr, "\n  plain: ");
    for (unsigned char c : b)
        fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
    fprintf(stderr, "\n");
    abort();
}
