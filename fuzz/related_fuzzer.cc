// --related against its plain form: for the entry of each name of the
// dictionary, the entries the scan finds sharing two or more class codes
// with it are those a line-by-line strstr() count finds, in the same
// order, with the same codes; and the window passes, a pass for each
// count, hand out the same entries from any place on. Input: a byte that picks the block size,
// then the dictionary.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "fuzzio.h"
#include "look/related.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t block;
    if (!takeblocksize(&data, &size, &block))
        return 0;
    FILE *fp = memfile(data, size);
    // The names of the entries, each once: at most a few dozen, one scan.
    std::set<std::string> keys;
    char line[LINEBUF];
    int n;
    while ((n = nextline(fp, line)) >= 0 && keys.size() < 40) {
        const char *star = static_cast<const char *>(memchr(line, '*', static_cast<size_t>(n)));
        if (star)
            keys.insert(std::string(line, static_cast<size_t>(star - line) + 1));
    }
    std::vector<std::unique_ptr<code_entry[]>> tables;
    std::vector<kinask> asks;
    asks.reserve(keys.size());
    for (const std::string &key : keys) {
        rewind(fp);
        tables.emplace_back(new code_entry[NCODES]());
        kinask a = {key, tables.back().get(), -1, {}};
        if (lookplain(fp, key.c_str(), static_cast<int>(key.size()), tables.back().get(), &a.last) != FOUND)
            continue;
        cutcodes(tables.back().get(), &a.last);
        asks.push_back(a);
    }
    std::vector<kinask *> all;
    for (kinask &a : asks)
        all.push_back(&a);
    std::unique_ptr<linewalk> w(new linewalk);
    walkblock(w.get(), block);
    const bool lines = size % 2 == 0;   // counted or not, the same entries
    if (kinscan(fp, all, w.get(), lines) != 0)
        abort();
    for (kinask &a : asks) {
        kinask plain = {a.key, a.table, a.last, {}};
        if (kinplain(fp, &plain) != 0)
            abort();
        if (plain.kin.size() != a.kin.size())
            abort();
        for (size_t k = 0; k < a.kin.size(); k++)
            if (plain.kin[k].count != a.kin[k].count || plain.kin[k].place != a.kin[k].place ||
                plain.kin[k].codes != a.kin[k].codes || (lines && plain.kin[k].line != a.kin[k].line))
                abort();
        // A window from the size's own place: the rest of the list, three at most.
        const size_t from = plain.kin.empty() ? 0 : size % (plain.kin.size() + 1);
        struct got {
            const std::vector<kinentry> &want;
            size_t next;
            bool lines;
        } g = {plain.kin, from, lines};
        kinask win = {a.key, a.table, a.last, {}};
        const long long total = kinbycount(fp, &win, w.get(), lines, from, 3,
                                           [](void *ctx, const kinentry &e, size_t rank, size_t) {
                                               got &to = *static_cast<got *>(ctx);
                                               if (rank != to.next || rank >= to.want.size())
                                                   abort();
                                               const kinentry &k = to.want[to.next++];
                                               if (k.count != e.count || k.place != e.place || k.codes != e.codes ||
                                                   (to.lines && k.line != e.line))
                                                   abort();
                                           },
                                           &g);
        if (total != static_cast<long long>(plain.kin.size()) || g.next != std::min(plain.kin.size(), from + 3))
            abort();
    }
    fclose(fp);
    return 0;
}
