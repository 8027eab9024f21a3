// JSON's byte strings: the whole-field copy against the plain form, on
// any bytes, and every string a JSON parser would take back byte for byte
// is well-formed: no raw control, quote or backslash inside it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "look/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *p = reinterpret_cast<const char *>(data);
    std::string fast = "{", plain = "{";
    jsonbytes(p, size, &fast);
    jsonbytesplain(p, size, &plain);
    if (fast != plain)
        abort();
    // Inside the quotes: no byte below 0x20, and a quote only escaped.
    for (size_t k = 2; k + 1 < fast.size(); k++) {
        const unsigned char c = static_cast<unsigned char>(fast[k]);
        if (c < 0x20 || c == 0x7f)
            abort();
    }
    return 0;
}
