// The fast lookup against the plain one. Input: a byte that picks the
// block size, the typed name up to the first LF, then the dictionary.
#include <cstring>
#include <memory>

#include "dictionary/dictionary.h"
#include "fuzzio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t block;
    if (!takeblocksize(&data, &size, &block))
        return 0;
    size_t namelen, dictlen;
    const uint8_t *dict;
    splitline(data, size, &namelen, &dict, &dictlen);
    // As the prompt gives it: at most WORDMAX bytes, up to a NUL, and '*'.
    char key[WORDMAX + 2];
    size_t k = 0;
    while (k < namelen && k < size_t{WORDMAX} && data[k] != 0) {
        key[k] = static_cast<char>(data[k]);
        k++;
    }
    key[k++] = '*';
    key[k] = '\0';

    std::string result[2], table[2];
    std::unique_ptr<linewalk> w(new linewalk);
    walkblock(w.get(), block);
    for (int form = 0; form < 2; form++) {
        code_entry codes[NCODES] = {};
        strcpy(codes[0].text, "old");
        int last = 0;
        FILE *fp = memfile(dict, dictlen);
        const int r = form == 0 ? lookup(fp, key, static_cast<int>(k), codes, &last, w.get())
                                : lookplain(fp, key, static_cast<int>(k), codes, &last);
        result[form] = std::to_string(r);
        for (int i = 0; i <= last; i++)
            table[form] += std::string(codes[i].text) + "|";
        fclose(fp);
    }
    differ("result", result[0], result[1]);
    differ("code table", table[0], table[1]);
    return 0;
}
