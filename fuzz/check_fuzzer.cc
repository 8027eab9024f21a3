// The checker against the lookup itself: the lines it says cannot be found,
// and where it says each lookup stops, are what the plain lookup does for
// every name of the dictionary. And its quick look at the usual entry's
// codes against the field walk: the same findings, byte for byte; and the
// census's codes of each entry against the code table's. Input: a
// byte that picks the block size, then the dictionary.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "check/check.h"
#include "dictionary/dictionary.h"
#include "fuzzio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t block;
    if (!takeblocksize(&data, &size, &block))
        return 0;

    char *buf = nullptr, *walked = nullptr;
    size_t len = 0, walkedlen = 0;
    FILE *out = open_memstream(&buf, &len);
    FILE *fp = memfile(data, size);
    checkcount count;
    std::unique_ptr<linewalk> w(new linewalk);
    walkblock(w.get(), block);
    if (checkdict(fp, "T", out, &count, w.get(), true) != 0)
        abort();
    fclose(out);
    out = open_memstream(&walked, &walkedlen);
    rewind(fp);
    if (checkdict(fp, "T", out, &count, w.get(), true, false) != 0)
        abort();
    fclose(out);
    differ("findings", std::string(buf, len), std::string(walked, walkedlen));
    free(walked);
    std::map<size_t, size_t> claimed;
    std::map<size_t, std::vector<size_t>> grouped;   // stop line -> count, first, last
    const char stops[] = " cannot be found: the lookup stops at line ";
    const char one[] = " sorts after the entry after it; topo cannot find it (line ";
    const char many[] = " entries after it; topo cannot find them (lines ";
    for (char *line = buf; line && *line;) {
        char *lf = strchr(line, '\n');
        if (!lf)
            abort();
        *lf = '\0';
        const size_t at = strtoul(line + 2, nullptr, 10);
        if (char *p = strstr(line, stops))
            claimed[at] = strtoul(p + strlen(stops), nullptr, 10);
        if (char *p = strstr(line, one)) {
            size_t a = strtoul(p + strlen(one), nullptr, 10);
            grouped[at] = {1, a, a};
        }
        if (char *p = strstr(line, many)) {
            char *n = p;
            while (n > line && n[-1] != ' ')
                n--;
            char *range = p + strlen(many);
            grouped[at] = {strtoul(n, nullptr, 10), strtoul(range, nullptr, 10),
                           strtoul(strstr(range, " to ") + 4, nullptr, 10)};
        }
        line = lf + 1;
    }
    free(buf);

    // The lookup of every name, read a line at a time: where it stops.
    rewind(fp);
    std::vector<std::string> keys;
    std::vector<long> ends;
    int n;
    char line[LINEBUF];
    std::vector<std::string> quick, plain;
    while ((n = nextline(fp, line)) >= 0) {
        const char *star = static_cast<const char *>(memchr(line, '*', static_cast<size_t>(n)));
        keys.push_back(star ? std::string(line, static_cast<size_t>(star - line) + 1) : "");
        // The census's codes of the entry, in place and through the table.
        if (star) {
            const size_t keylen = static_cast<size_t>(star - line) + 1;
            entrycodes(line, static_cast<size_t>(n), keylen, &quick);
            entrycodesplain(line, static_cast<size_t>(n), keylen, &plain);
            if (quick != plain)
                abort();
        }
        ends.push_back(ftell(fp));
    }
    if (keys.size() != count.lines)
        abort();
    std::map<size_t, size_t> done;
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i].empty())
            continue;
        rewind(fp);
        code_entry table[NCODES];
        int last;
        lookplain(fp, keys[i].c_str(), static_cast<int>(keys[i].size()), table, &last);
        size_t stop = static_cast<size_t>(std::find(ends.begin(), ends.end(), ftell(fp)) - ends.begin());
        if (stop != i)
            done[i + 1] = stop + 1;
    }
    fclose(fp);
    if (claimed != done)
        abort();
    // Each line said to hide entries hides those whose lookup stops there,
    // but for the same name.
    std::map<size_t, std::vector<size_t>> hidden;
    for (const auto &d : done) {
        if (keys[d.second - 1] == keys[d.first - 1])
            continue;
        std::vector<size_t> &h = hidden[d.second];
        if (h.empty())
            h = {0, d.first, d.first};
        h[0]++;
        h[2] = d.first;
    }
    if (grouped != hidden)
        abort();
    return 0;
}
