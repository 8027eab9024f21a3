// The fields of a TAB line, as topolook's answer and topocheck's census
// write them: the bytes that would end a field or a line escaped.
#include <cstdint>
#include <cstring>
#include <string>

#include "console/console.h"

namespace {

// True for a byte a field escapes. Letters, the most of every field, are
// above the backslash: one compare rules them out.
inline bool special(char c)
{
    return static_cast<unsigned char>(c) <= '\\' && (c == '\\' || c == '\t' || c == '\n' || c == '\r');
}

// False when no byte of the n at p is escaped; true when one may be.
// Eight bytes at a time: a word that holds a byte below 0x0E (TAB, LF and
// CR are among them) or a backslash may; the caller's byte loop decides.
// The last word overlaps the one before it, so no byte past p + n is read.
inline bool mayescape(const char *p, size_t n)
{
    if (n < 8) {
        for (size_t k = 0; k < n; k++)
            if (special(p[k]))
                return true;
        return false;
    }
    // (x - 0x0E..) & ~x has a byte's top bit set, for some byte, exactly
    // when some byte of x is below 0x0E; with 0x01.. a zero byte of x ^
    // the backslashes.
    const uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    for (size_t k = 0;; k += 8) {
        if (k + 8 > n)
            k = n - 8;
        uint64_t x;
        memcpy(&x, p + k, sizeof x);
        const uint64_t back = x ^ ones * '\\';
        if ((((x - ones * 0x0e) & ~x) | ((back - ones) & ~back)) & high)
            return true;
        if (k + 8 >= n)
            return false;
    }
}

} // namespace

size_t fieldinto(const char *p, size_t n, bool tty, char *d)
{
    char *const start = d;
    if (!tty) {
        // A byte at a time: fields are short, and a call to copy each run
        // costs more than the run.
        for (size_t k = 0; k < n; k++) {
            const char c = p[k];
            if (special(c)) {
                *d++ = '\\';
                *d++ = c == '\t' ? 't' : c == '\r' ? 'r' : c == '\n' ? 'n' : '\\';
            } else {
                *d++ = c;
            }
        }
        return static_cast<size_t>(d - start);
    }
    for (size_t k = 0; k < n;) {
        const char c = p[k];
        if (special(c)) {
            *d++ = '\\';
            *d++ = c == '\t' ? 't' : c == '\r' ? 'r' : c == '\n' ? 'n' : '\\';
            k++;
            continue;
        }
        // The run up to the next byte escaped above goes whole: on a
        // terminal, one byte at a time would split a C1 control written
        // in UTF-8.
        size_t run = k;
        while (run < n && !special(p[run]))
            run++;
        if (tty) {
            d += standin(p + k, run - k, d);
        } else {
            memcpy(d, p + k, run - k);
            d += run - k;
        }
        k = run;
    }
    return static_cast<size_t>(d - start);
}

size_t fieldcopy(const char *p, size_t n, bool tty, char *d)
{
    if (!tty && !mayescape(p, n)) {
        memcpy(d, p, n);
        return n;
    }
    return fieldinto(p, n, tty, d);
}

void field(const char *p, size_t n, bool tty, std::string *out)
{
    // Most fields have no byte to escape: appended whole.
    if (!tty && !mayescape(p, n)) {
        out->append(p, n);
        return;
    }
    const size_t at = out->size();
    out->resize(at + STANDINMAX * n);
    out->resize(at + fieldinto(p, n, tty, &(*out)[at]));
}

