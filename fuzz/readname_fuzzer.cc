// The typed line on any bytes: every line is read whole, at most WORDMAX
// bytes make a name, a CR before the LF is dropped, a longer line is
// dropped, a NUL ends the name, and the end of input ends it all.
#include <cstdlib>
#include <cstring>

#include "fuzzio.h"
#include "run/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *in = memfile(data, size);
    size_t at = 0;
    for (;;) {
        char word[WORDMAX + 2];
        int r = readname(in, word);
        if (at >= size) {
            if (r != -1)
                abort();
            break;
        }
        const uint8_t *lf = static_cast<const uint8_t *>(memchr(data + at, '\n', size - at));
        size_t end = lf ? static_cast<size_t>(lf - data) : size;
        size_t n = end - at;
        if (n <= size_t{WORDMAX} + 1 && n > 0 && data[end - 1] == '\r')
            n--;
        if (n > size_t{WORDMAX}) {
            if (r != 1)
                abort();
        } else {
            // The name ends at a NUL in the line, as strlen() would end it.
            const void *nul = memchr(data + at, '\0', n);
            const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - (data + at)) : n;
            if (r != 0 || strlen(word) != len || memcmp(word, data + at, len) != 0)
                abort();
        }
        at = end + 1;
    }
    fclose(in);
    return 0;
}
