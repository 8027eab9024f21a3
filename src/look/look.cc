// What topolook adds to topo's lookup and scan: folder names, output
// fields, and the explanation of a name not found.
#include "look/look.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "console/console.h"
#include "dictionary/dictionary.h"
#include "vector/bits.h"

std::string foldername(const char *name, size_t n)
{
    if (n == 0)
        return "%";
    static const char *const devices[] = {"con", "prn", "aux", "nul"};
    bool device = false;
    for (const char *d : devices)
        device = device || (n == 3 && memcmp(name, d, 3) == 0);
    device = device || (n == 4 && (memcmp(name, "com", 3) == 0 || memcmp(name, "lpt", 3) == 0) &&
                        name[3] >= '1' && name[3] <= '9');
    std::string out;
    for (size_t k = 0; k < n; k++) {
        const unsigned char c = static_cast<unsigned char>(name[k]);
        const bool keep = !(k == 0 && device) &&
                          ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c == ' ' && k > 0 && k + 1 < n) ||
                           (c == '-' && k > 0));
        if (keep) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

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

int distance(const char *a, size_t an, const char *b, size_t bn, int limit)
{
    // The optimal string alignment distance, row by row, each row kept
    // only within the band of limit around the diagonal: a cell farther
    // out needs more edits than limit. A row whose band is all past limit
    // ends the search.
    const size_t diff = an > bn ? an - bn : bn - an;
    if (diff > static_cast<size_t>(limit))
        return limit + 1;
    const int over = limit + 1;
    // Three rows, on the stack for the names of a dictionary line: this
    // runs once for many lines.
    int fixed[3 * (LINEBUF + 1)];
    std::vector<int> more;
    int *before = fixed;
    if (bn > size_t{LINEBUF}) {
        more.resize(3 * (bn + 1));
        before = more.data();
    }
    int *row = before + bn + 1, *next = row + bn + 1;
    for (size_t j = 0; j <= bn; j++)
        row[j] = j <= static_cast<size_t>(limit) ? static_cast<int>(j) : over;
    for (size_t i = 1; i <= an; i++) {
        next[0] = i <= static_cast<size_t>(limit) ? static_cast<int>(i) : over;
        int best = next[0];
        for (size_t j = 1; j <= bn; j++) {
            const size_t gap = i > j ? i - j : j - i;
            if (gap > static_cast<size_t>(limit)) {
                next[j] = over;
                continue;
            }
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int d = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d = std::min(d, before[j - 2] + 1);
            next[j] = std::min(d, over);
            best = std::min(best, next[j]);
        }
        if (best > limit)
            return over;
        int *old = before;
        before = row;
        row = next;
        next = old;
    }
    return std::min(row[bn], over);
}
