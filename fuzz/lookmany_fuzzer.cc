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
#include "fuzzio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!takeblocksize(&data, &size))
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
        reqs[k] = {keys[k].c_str(), static_cast<int>(keys[k].size()), &tables[k * NCODES], -1, -1};
        order.push_back(&reqs[k]);
    }
    std::unique_ptr<linewalk> w(new linewalk);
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
    return 0;
}
