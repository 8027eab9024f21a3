// The composed form by utf8proc.
#include <cstdlib>
#include <new>
#include <utf8proc.h>

#include "unicode/compose.h"

bool composed(const char *p, size_t n, std::string *out)
{
    utf8proc_uint8_t *made = nullptr;
    // STABLE: the form of Unicode's normalization stability rules, as NFC
    // is defined; a sequence that is not UTF-8 is an error, not judged.
    const utf8proc_ssize_t len =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(p), static_cast<utf8proc_ssize_t>(n), &made,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (len == UTF8PROC_ERROR_NOMEM)
        throw std::bad_alloc();
    if (len < 0)
        return false;
    out->assign(reinterpret_cast<const char *>(made), static_cast<size_t>(len));
    free(made);
    return true;
}
