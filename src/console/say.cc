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

namespace {

// Writes the byte c as \xHH at o; returns the bytes written.
inline size_t hexbyte(unsigned char c, char *o)
{
    static const char digits[] = "0123456789abcdef";
    o[0] = '\\';
    o[1] = 'x';
    o[2] = digits[c >> 4];
    o[3] = digits[c & 15];
    return 4;
}

// How a terminal or a message may show the bytes at p (n of them) from a
// byte from 0x80 up: the length of the character that stands as it is
// there, or 0 when its first byte is to be escaped. In a UTF-8 locale a
// well-formed character that unishown() shows, but a combining mark that
// has no character shown as it is before it to join (joins false); a byte
// that is no such character is escaped alone.
inline size_t shownutf8(const char *p, size_t n, bool joins)
{
    unsigned cp;
    const size_t len = utf8char(p, n, &cp);
    if (len < 2 || !unishown(cp) || (!joins && unimark(cp)))
        return 0;
    return len;
}

} // namespace

size_t standin(const char *p, size_t n, char *out)
{
    char *o = out;
    const bool single = c1single(), utf8 = !single && conutf8(), letters = codepage8();
    bool joins = false;   // what came just before was shown as it is: a mark may join it
    for (size_t k = 0; k < n; k++) {
        const unsigned char c = static_cast<unsigned char>(p[k]);
        if (c < 0x20 || c == 0x7f) {
            *o++ = '^';
            *o++ = static_cast<char>(c ^ 0x40);
            joins = false;
        } else if (c < 0x80) {
            *o++ = static_cast<char>(c);
            joins = true;
        } else if (single && (c & 0xe0) == 0x80) {
            *o++ = 'M';
            *o++ = '-';
            *o++ = '^';
            *o++ = static_cast<char>((c - 0x80) ^ 0x40);
            joins = false;
        } else if (!single && c == 0xc2 && k + 1 < n && (static_cast<unsigned char>(p[k + 1]) & 0xe0) == 0x80) {
            *o++ = 'M';
            *o++ = '-';
            *o++ = '^';
            *o++ = static_cast<char>((static_cast<unsigned char>(p[++k]) - 0x80) ^ 0x40);
            joins = false;
        } else if (letters) {
            *o++ = static_cast<char>(c);   // a letter of the code page
            joins = true;
        } else if (size_t len = utf8 ? shownutf8(p + k, n - k, joins) : 0) {
            memcpy(o, p + k, len);
            o += len;
            k += len - 1;
            joins = true;
        } else {
            // A format character, a broken sequence, a mark with nothing
            // to carry it, or in the C locale any byte from 0x80 up.
            o += hexbyte(c, o);
            joins = false;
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

std::string lengthsaid(const char *p, size_t n, bool utf8)
{
    std::string s = std::to_string(n) + (n == 1 ? " byte" : " bytes");
    if (!utf8)
        return s;
    size_t chars = 0;
    for (size_t k = 0; k < n; chars++) {
        unsigned cp;
        const size_t len = utf8char(p + k, n - k, &cp);
        if (len == 0)
            return s;   // not UTF-8: bytes alone
        k += len;
    }
    if (chars < n)
        s += " (" + std::to_string(chars) + (chars == 1 ? " character)" : " characters)");
    return s;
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

namespace {

// The messages' form of the n bytes at p, into out: with quotes, '"' and
// '\\' with a backslash before them.
void escapebytes(const char *p, size_t n, std::string *out, bool utf8, bool quotes)
{
    bool joins = false;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        size_t len;
        if (utf8 && c >= 0x80 && (len = shownutf8(p + i, n - i, joins)) > 1) {
            out->append(p + i, len);
            i += len - 1;
            joins = true;
            continue;
        }
        joins = c >= 0x20 && c < 0x7f;
        if (quotes && (c == '"' || c == '\\')) {
            *out += '\\';
            *out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[4];
            out->append(hex, hexbyte(c, hex));
        } else {
            *out += static_cast<char>(c);
        }
    }
}

} // namespace

void quotebytes(const char *p, size_t n, std::string *out, bool utf8)
{
    escapebytes(p, n, out, utf8, true);
}

void pathbytes(const char *p, size_t n, std::string *out, bool utf8)
{
    escapebytes(p, n, out, utf8, false);
}

std::string saidpath(const std::string &path)
{
    std::string s;
    pathbytes(path.data(), path.size(), &s, conutf8());
    return s;
}
