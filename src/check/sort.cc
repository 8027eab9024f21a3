// The sort that gives a dictionary the order the lookup needs.
#include <algorithm>
#include <cstring>
#include <vector>

#include "check/check.h"
#include "dictionary/dictionary.h"

namespace {

struct span {
    size_t at;    // where the line starts
    size_t len;   // its bytes, its line end included
    size_t key;   // its bytes before the line end
};

} // namespace

bool sortdict(const char *text, size_t n, FILE *out)
{
    std::vector<span> lines;
    for (size_t at = 0; at < n;) {
        const char *lf = static_cast<const char *>(memchr(text + at, '\n', n - at));
        size_t end = lf ? static_cast<size_t>(lf - text) : n;   // the LF, or the end
        size_t key = end - at;
        if (key > 0 && text[end - 1] == '\r')
            key--;   // the CR of a CR LF, or the one topo drops at the very end
        size_t next = lf ? end + 1 : n;
        lines.push_back({at, next - at, key});
        at = next;
    }
    // The lookup compares unsigned bytes, and a line that is the start of
    // another sorts below it; stable, so equal lines keep their order.
    std::stable_sort(lines.begin(), lines.end(), [text](const span &a, const span &b) {
        return bytecmp(text + a.at, a.key, text + b.at, b.key) < 0;
    });

    // A last line without a line end gets the first line's, wherever it
    // now stands; a file without any line end is one line and stays so.
    const char *firstlf = static_cast<const char *>(memchr(text, '\n', n));
    const char *lineend = firstlf && firstlf > text && firstlf[-1] == '\r' ? "\r\n" : "\n";
    // That line's own CR at its very end, which topo does not read, goes:
    // before a line end it would be read as part of the line.
    for (const span &l : lines) {
        const bool noend = text[l.at + l.len - 1] != '\n';
        const size_t len = firstlf && noend ? l.key : l.len;
        if (fwrite(text + l.at, 1, len, out) != len)
            return false;
        if (firstlf && noend && fputs(lineend, out) == EOF)
            return false;
    }
    return !ferror(out);
}
