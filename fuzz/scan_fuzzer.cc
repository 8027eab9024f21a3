// The fast scan against the plain one. Input: a byte that picks the block
// size, the entry's codes separated by '/' up to the first LF, then the
// dictionary. Class files go to memory. An odd length of the codes' line
// shows the hits as a terminal would be shown them, with stand-ins.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/console.h"
#include "dictionary/dictionary.h"
#include "fuzzio.h"
#include "results/results.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t block;
    if (!takeblocksize(&data, &size, &block))
        return 0;
    size_t head, dictlen;
    const uint8_t *dict;
    splitline(data, size, &head, &dict, &dictlen);

    // The code table as the lookup and the code preparation leave it: up to
    // NCODES codes of up to CODEMAX bytes, no NUL, relationship codes flagged.
    code_entry codes[NCODES] = {};
    int n = 0;
    for (size_t at = 0; n < NCODES;) {
        size_t len = 0;
        while (at + len < head && data[at + len] != '/')
            len++;
        size_t keep = 0;
        while (keep < len && keep < size_t{CODEMAX} && data[at + keep] != 0)
            keep++;
        memcpy(codes[n].text, data + at, keep);
        if (!isdigit09(static_cast<unsigned char>(codes[n].text[0])))
            codes[n].cf = RELFLAG;
        n++;
        at += len + 1;
        if (at > head)
            break;
    }
    const int last = n - 1;
    // Shown as a terminal on half the inputs, in a single-byte character
    // set on half of those.
    conttyoutforce(head % 2 == 1);
    c1singleforce(head % 4 == 3);

    std::string shown[2], files[2];
    static linewalk walk;   // one for the whole run: a fresh one each time costs its pages
    linewalk *w = &walk;
    walkblock(w, block);
    for (int form = 0; form < 2; form++) {
        char *buf[NCODES] = {};
        size_t len[NCODES] = {};
        resultset rs;
        resultinit(&rs, "", "", nullptr, [](const char *, const char *, const char *) { abort(); });
        rs.last = last;
        for (int i = 0; i <= last; i++) {
            rs.fp[i] = isrel(codes[i]) ? nullptr : open_memstream(&buf[i], &len[i]);
            rs.made[i] = rs.fp[i] != nullptr;
        }
        FILE *fp = memfile(dict, dictlen);
        said();
        if ((form == 0 ? scandict(fp, codes, last, &rs, w) : scanplain(fp, codes, last, &rs)) != 0)
            abort();
        shown[form] = said();
        fclose(fp);
        for (int i = 0; i <= last; i++) {
            if (rs.fp[i]) {
                fclose(rs.fp[i]);
                files[form] += std::to_string(i) + ":" + std::string(buf[i], len[i]) + "\n";
            }
            free(buf[i]);
        }
    }
    differ("console", shown[0], shown[1]);
    differ("class files", files[0], files[1]);
    return 0;
}
