// The block reader against the plain one, on any bytes and any block size:
// the same lines, cut the same way; and the lengths it reports of lines
// longer than its buffer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dictionary/dictionary.h"
#include "fuzzio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!takeblocksize(&data, &size))
        return 0;
    const size_t used = blocksize(0);

    // The raw lines: the bytes before each LF, and a last one without.
    std::vector<size_t> raw;
    for (size_t at = 0; at < size;) {
        const uint8_t *lf = static_cast<const uint8_t *>(memchr(data + at, '\n', size - at));
        size_t end = lf ? static_cast<size_t>(lf - data) : size;
        raw.push_back(end - at);
        at = end + 1;
    }

    std::vector<std::string> plain;
    FILE *fp = memfile(data, size);
    int n;
    while ((n = nextline(fp)) >= 0)
        plain.emplace_back(rbuff, static_cast<size_t>(n));
    if (n != ENDOFFILE)
        abort();
    fclose(fp);

    std::vector<std::string> fast;
    fp = memfile(data, size);
    blockstart(fp);
    const char *run;
    size_t len;
    while ((run = blocklines(&len)) != nullptr) {
        if (len == 0 || run[len - 1] != '\n')
            abort();
        size_t giant = blockgiant();
        for (const char *p = run; p < run + len;) {
            const char *lf = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(run + len - p)));
            size_t linelen = static_cast<size_t>(lf - p);
            if (p == run && giant != 0) {
                // Cut by the reader: its head, and its whole length.
                if (linelen != LINEMAX + 1 || fast.size() >= raw.size() || raw[fast.size()] != giant)
                    abort();
            } else if (fast.size() < raw.size() && raw[fast.size()] != linelen) {
                abort();
            }
            if (linelen >= used)
                abort();
            int kept = takeline(p, linelen);
            fast.emplace_back(rbuff, static_cast<size_t>(kept));
            p = lf + 1;
        }
    }
    if (blockfailed())
        abort();
    fclose(fp);
    if (fast != plain)
        abort();
    return 0;
}
