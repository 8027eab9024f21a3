// The console services that are the same on every platform.
#include "console/console.h"
#include "console/sayplain.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void say(const char *fmt, ...)
{
    // Hits still gathered go out first, or the message would overtake them on the screen.
    conflush();
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    if (conttyout())
        fflush(stdout);
}

// A C2 that is the last of the n bytes is copied as it is, so a caller that splits text must not
// cut between it and its second byte.
size_t standin(const char *p, size_t n, char *out)
{
    char *o = out;
    const bool single = c1single();
    for (size_t k = 0; k < n; k++) {
        const unsigned char c = static_cast<unsigned char>(p[k]);
        // Flipping bit 0x40 gives the visible partner: ESC 0x1B becomes 0x5B, '[', and 0x7F
        // becomes 0x3F, '?'.
        if (c < 0x20 || c == 0x7f) {
            *o++ = '^';
            *o++ = static_cast<char>(c ^ 0x40);
        } else if (single && (c & 0xe0) == 0x80) {
            *o++ = 'M';
            *o++ = '-';
            *o++ = '^';
            *o++ = static_cast<char>((c - 0x80) ^ 0x40);
        } else if (!single && c == 0xc2 && k + 1 < n && (static_cast<unsigned char>(p[k + 1]) & 0xe0) == 0x80) {
            *o++ = 'M';
            *o++ = '-';
            *o++ = '^';
            *o++ = static_cast<char>((static_cast<unsigned char>(p[++k]) - 0x80) ^ 0x40);
        } else {
            *o++ = static_cast<char>(c);
        }
    }
    return static_cast<size_t>(o - out);
}

const char *shown(const char *text, char *buf)
{
    if (!conttyout())
        return text;
    size_t n = strlen(text);
    // At worst 256 bytes become 1024, which leaves the last byte of SHOWNBUF for the NUL.
    buf[standin(text, n < SHOWNMAX ? n : size_t{SHOWNMAX}, buf)] = '\0';
    return buf;
}

void sayplain(const char *text)
{
    for (const char *p = text; *p; p++)
        if (!(p[0] == '\r' && p[1] == '\n'))
            putchar(static_cast<unsigned char>(*p));
    fflush(stdout);
}

size_t utf8char(const char *p, size_t n, unsigned *cp)
{
    const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
    if (n == 0)
        return 0;
    const unsigned c = u[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t more;
    unsigned lo = 0x80, hi = 0xbf;   // the bounds of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        more = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
        more = 2;
        if (c == 0xe0)
            lo = 0xa0;   // no overlong form
        if (c == 0xed)
            hi = 0x9f;   // no surrogate
    } else if (c >= 0xf0 && c <= 0xf4) {
        more = 3;
        if (c == 0xf0)
            lo = 0x90;
        if (c == 0xf4)
            hi = 0x8f;   // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, so no byte past n is read.
    if (n <= more || u[1] < lo || u[1] > hi)
        return 0;
    // The mask keeps the lead byte's payload: for E2 82 AC, more is 2, the mask 0x0f, and v grows
    // from 2 to 0x82 to 0x20AC.
    unsigned v = c & (0x3f >> more);
    for (size_t i = 1; i <= more; i++) {
        if (i > 1 && (u[i] < 0x80 || u[i] > 0xbf))
            return 0;
        v = v << 6 | (u[i] & 0x3f);
    }
    *cp = v;
    return more + 1;
}

size_t utf8cut(const char *p, size_t n, size_t most)
{
    if (n <= most)
        return n;
    // Back from the cut to the start of the character it falls in, if it
    // falls inside one.
    for (size_t start = most; start > 0 && most - start < 3;) {
        start--;
        unsigned cp;
        const size_t len = utf8char(p + start, n - start, &cp);
        if (len > 1 && start + len > most)
            return start;
        // A whole character that ends at or before the cut shows that the cut splits nothing.
        if (len != 0)
            break;
    }
    return most;
}

void quotebytes(const char *p, size_t n, std::string *out, bool utf8)
{
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        unsigned cp;
        size_t len;
        // cp is read only after utf8char() has set it.
        if (utf8 && c >= 0x80 && (len = utf8char(p + i, n - i, &cp)) > 1 && unishown(cp)) {
            out->append(p + i, len);
            i += len - 1;
            continue;
        }
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            *out += hex;
        } else {
            *out += static_cast<char>(c);
        }
    }
}
