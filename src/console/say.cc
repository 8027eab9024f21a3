// The console services that are the same on every platform.
#include "console/console.h"
#include "console/sayplain.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void say(const char *fmt, ...)
{
    conflush();
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    if (conttyout())
        fflush(stdout);
}

size_t standin(const char *p, size_t n, char *out)
{
    char *o = out;
    const bool single = c1single();
    for (size_t k = 0; k < n; k++) {
        const unsigned char c = static_cast<unsigned char>(p[k]);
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

void quotebytes(const char *p, size_t n, std::string *out)
{
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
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
