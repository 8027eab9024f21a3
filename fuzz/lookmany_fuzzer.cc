// The lookups of a batch, in one pass, against each name looked up alone
// from the top. Input: a byte that picks the block size, the names up to
// the first LF (split at '/', each cut as the prompt cuts a name), then the
// dictionary.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "look/explain.h"
#include "fuzzio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t block;
    if (!takeblocksize(&data, &size, &block))
        return 0;
    size_t headlen, dictlen;
    const uint8_t *dict;
    splitline(data, size, &headlen, &dict, &dictlen);
    std::set<std::string> keyset;   // in byte order, each once
    for (size_t at = 0; at <= headlen;) {
        size_t end = at;
        while (end < headlen && data[end] != '/')
            end++;
        std::string name(reinterpret_cast<const char *>(data + at), end - at);
        name = name.substr(0, std::min(name.find('\0'), size_t{WORDMAX}));
        keyset.insert(name + "*");
        at = end + 1;
    }
    std::vector<std::string> keys(keyset.begin(), keyset.end());
    std::vector<lookreq> reqs(keys.size());
    std::vector<code_entry> tables(keys.size() * NCODES);
    std::vector<lookreq *> order;
    for (size_t k = 0; k < keys.size(); k++) {
        reqs[k] = {keys[k].c_str(), static_cast<int>(keys[k].size()), &tables[k * NCODES], -1, -1, 0};
        order.push_back(&reqs[k]);
    }
    std::unique_ptr<linewalk> w(new linewalk);
    walkblock(w.get(), block);
    FILE *fp = memfile(dict, dictlen);
    lookupmany(fp, order.data(), order.size(), w.get());
    fclose(fp);
    for (const lookreq *r : order) {
        code_entry one[NCODES];
        int last = -1;
        FILE *f = memfile(dict, dictlen);
        const int want = lookup(f, r->key, r->keylen, one, &last, w.get());
        fclose(f);
        differ("result", std::to_string(r->result), std::to_string(want));
        if (want != FOUND)
            continue;
        std::string a, b;
        for (int i = 0; i <= r->last; i++)
            a += std::string(r->table[i].text) + "|";
        for (int i = 0; i <= last; i++)
            b += std::string(one[i].text) + "|";
        differ("code table", a, b);
    }
    // The names not answered, explained with the index of deleted forms
    // and with every pair: the same suggestions.
    std::string said[2];
    for (int method : {NEARPAIRS, NEARINDEX}) {
        std::vector<miss> misses;
        for (const lookreq *r : order) {
            if (r->result == FOUND)
                continue;
            miss m;
            m.key.assign(r->key, static_cast<size_t>(r->keylen));
            m.name = m.key.substr(0, m.key.size() - 1);
            m.looked = r->result;
            misses.push_back(m);
        }
        std::vector<miss *> sorted;
        for (miss &m : misses)
            sorted.push_back(&m);
        FILE *f = memfile(dict, dictlen);
        explain(f, sorted, w.get(), method);
        fclose(f);
        for (const miss &m : misses) {
            said[method == NEARINDEX] += m.name + ":";
            for (const auto &e : m.nearest)
                said[method == NEARINDEX] += " " + e.name + "@" + std::to_string(e.line) + "/" + std::to_string(e.d);
            said[method == NEARINDEX] += "\n";
        }
    }
    differ("suggestions", said[0], said[1]);
    return 0;
}
