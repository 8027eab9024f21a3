// The line walker against the plain reader, on any bytes and any buffer
// size: the same lines, cut the same way; and what it says of each line.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dictionary/dictionary.h"
#include "fuzzio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t block;
    if (!takeblocksize(&data, &size, &block))
        return 0;
    const size_t used = block;

    // The raw lines: the bytes before each LF, and a last one without.
    std::vector<size_t> raw, rawat;
    for (size_t at = 0; at < size;) {
        const uint8_t *lf = static_cast<const uint8_t *>(memchr(data + at, '\n', size - at));
        size_t end = lf ? static_cast<size_t>(lf - data) : size;
        raw.push_back(end - at);
        rawat.push_back(at);
        at = end + 1;
    }

    std::vector<std::string> plain;
    FILE *fp = memfile(data, size);
    int n;
    char line[LINEBUF];
    while ((n = nextline(fp, line)) >= 0)
        plain.emplace_back(line, static_cast<size_t>(n));
    if (n != ENDOFFILE)
        abort();
    fclose(fp);

    // The walker: the same lines, cut the same way, with the whole length
    // and the line end of each raw line, and a head of LINEMAX + 1 bytes
    // for a line longer than its buffer.
    std::vector<std::string> fast;
    fp = memfile(data, size);
    static linewalk w;
    walkblock(&w, block);
    walkstart(&w, fp);
    w.countlines = size % 2 == 0;   // numbered or not, the same lines
    while (walknext(&w)) {
        const size_t k = fast.size();
        if (k >= raw.size() || w.line[w.len] != '\n' || w.cut != cutlen(w.line, w.len))
            abort();
        if (w.countlines && w.lineno != k + 1)
            abort();
        const uint8_t *r = data + rawat[k];
        const bool cr = raw[k] > 0 && r[raw[k] - 1] == '\r';
        const bool lf = rawat[k] + raw[k] < size;
        if (w.whole != raw[k] - cr || w.eol != (!lf ? ENDNONE : cr ? ENDCRLF : ENDLF))
            abort();
        if (w.len > raw[k] || (w.len < raw[k] && w.len != LINEMAX + 1) || w.len >= used ||
            memcmp(w.line, r, w.len) != 0)
            abort();
        fast.emplace_back(w.line, w.cut);
    }
    if (walkfailed(&w))
        abort();
    fclose(fp);
    if (fast != plain)
        abort();
    return 0;
}
