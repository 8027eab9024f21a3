// The fast lookup against the plain one. Input: a byte that picks the
// block size, the typed name up to the first LF, then the dictionary.
#include <cstring>

#include "dictionary/dictionary.h"
#include "fuzzio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!takeblocksize(&data, &size))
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

    std::string result[2], table[2], words[2];
    int form = 0;
    for (auto find : {findword, findplain}) {
        memset(codes, 0, sizeof codes);
        strcpy(codes[0].text, "old");
        lastcode = 0;
        FILE *fp = memfile(dict, dictlen);
        said();
        result[form] = std::to_string(find(fp, key, static_cast<int>(k)));
        words[form] = said();
        for (int i = 0; i <= lastcode; i++)
            table[form] += std::string(codes[i].text) + "|";
        fclose(fp);
        form++;
    }
    differ("result", result[0], result[1]);
    differ("message", words[0], words[1]);
    differ("code table", table[0], table[1]);
    return 0;
}
