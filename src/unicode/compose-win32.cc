// The composed form by the system's own normalization (NormalizeString).
#include <new>
#include <vector>
#include <windows.h>

#include "unicode/compose.h"

bool composed(const char *p, size_t n, std::string *out)
{
    if (n == 0) {
        out->clear();
        return true;
    }
    const int len = static_cast<int>(n);
    // Bytes that are not UTF-8 are refused here, not replaced.
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, p, len, nullptr, 0);
    if (wide <= 0)
        return false;
    std::vector<wchar_t> w(static_cast<size_t>(wide));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, p, len, w.data(), wide);
    // The first call guesses the room the form needs; a guess too small
    // says so and gives a better one.
    int room = NormalizeString(NormalizationC, w.data(), wide, nullptr, 0);
    std::vector<wchar_t> c;
    for (int tries = 0; room > 0 && tries < 8; tries++) {
        c.resize(static_cast<size_t>(room));
        const int got = NormalizeString(NormalizationC, w.data(), wide, c.data(), room);
        if (got > 0) {
            c.resize(static_cast<size_t>(got));
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return false;
        room = -got;
        c.clear();
    }
    if (c.empty())
        return false;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, c.data(), static_cast<int>(c.size()), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    out->assign(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, c.data(), static_cast<int>(c.size()), &(*out)[0], bytes, nullptr, nullptr);
    return true;
}
