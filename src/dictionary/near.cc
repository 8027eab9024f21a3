// How near two names are: the distance of a suggestion, for topolook's
// names not found and the census's mistyped codes.
#include <algorithm>
#include <vector>

#include "dictionary/dictionary.h"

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

int nearlimit(size_t n)
{
    return n <= 4 ? 1 : 2;
}
