// The folder of its own that topolook -w gives a name.
#include "look/look.h"

#include <cstring>

// Spells a name as a folder name in one pass, copying plain bytes and escaping the rest, after a
// check for device names that decides whether the first byte must be escaped too.
std::string foldername(const char *name, size_t n)
{
    if (n == 0)
        return "%";
    static const char *const devices[] = {"con", "prn", "aux", "nul"};
    bool device = false;
    // Comparing in small letters is enough, since capitals are escaped below anyway: CON becomes
    // %43%4F%4E.
    for (const char *d : devices)
        device = device || (n == 3 && memcmp(name, d, 3) == 0);
    device = device || (n == 4 && (memcmp(name, "com", 3) == 0 || memcmp(name, "lpt", 3) == 0) &&
                        name[3] >= '1' && name[3] <= '9');
    std::string out;
    for (size_t k = 0; k < n; k++) {
        const unsigned char c = static_cast<unsigned char>(name[k]);
        // So con becomes %63on, and a % in the name becomes %25, never mistaken for an escape.
        const bool keep = !(k == 0 && device) &&
                          ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c == ' ' && k > 0 && k + 1 < n) ||
                           (c == '-' && k > 0));
        if (keep) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}
