#include "fuzzio.h"

#include <cstdlib>

#include "console/console.h"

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
    for (unsigned char c : a)
        fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
    fprintf(stderr, "\n  plain: ");
    for (unsigned char c : b)
        fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
    fprintf(stderr, "\n");
    abort();
}
