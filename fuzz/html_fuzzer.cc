// A page's escaping on any bytes: htmltext() leaves no byte that is markup
// or a control, and every '&' starts one of the references it writes;
// urlbytes() leaves only unreserved bytes and %XX, which urldecode()
// reads back as the bytes given; urldecode() of any bytes never fails but
// for a '%' without two hexadecimal digits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "look/html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string in(reinterpret_cast<const char *>(data), size);
    std::string h;
    htmltext(in, &h);
    static const char *const refs[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    for (size_t k = 0; k < h.size(); k++) {
        const unsigned char c = static_cast<unsigned char>(h[k]);
        if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == '\'')
            abort();
        if (c == '&') {
            bool known = false;
            for (const char *r : refs)
                known |= h.compare(k, strlen(r), r) == 0;
            if (!known)
                abort();
        }
    }
    std::string u, back;
    urlbytes(in, &u);
    for (const char ch : u)
        if (!(isalnum(static_cast<unsigned char>(ch)) || strchr("-._~%", ch)))
            abort();
    if (!urldecode(u, false, &back) || back != in)
        abort();
    // Any bytes read as an address: a '%' without two hex digits is the
    // only failure.
    bool bad = false;
    for (size_t k = 0; k < in.size(); k++) {
        if (in[k] != '%')
            continue;
        if (k + 2 >= in.size() || !isxdigit(static_cast<unsigned char>(in[k + 1])) ||
            !isxdigit(static_cast<unsigned char>(in[k + 2])))
            bad = true;
        else
            k += 2;
    }
    if (urldecode(in, true, &back) == bad)
        abort();
    return 0;
}
