// Unicode's composed form (NFC) of a name: whether two names that look the
// same are one name. The forms come from a Unicode library, never from a
// table of this program's own: utf8proc on POSIX systems
// (compose-utf8proc.cc), the system's own normalization on Windows
// (compose-win32.cc); the build picks one.
#pragma once

#include <cstddef>
#include <string>

/// Puts the composed form (NFC) of the n bytes at p into *out and returns
/// true, when they are well-formed UTF-8; false, *out left as it was, for
/// any other bytes, which no Unicode rule judges.
bool composed(const char *p, size_t n, std::string *out);

/// Whether a name of n bytes at p may have a composed form other than
/// itself, or be the composed form of another: it holds a byte from 0x80
/// up, or one of the three ASCII characters that a code point from 0x80 up
/// composes to (K from the Kelvin sign, ';' from the Greek question mark,
/// '`' from the Greek varia). Every other name is its own composed form
/// and no other name's, so the callers need look no further at it. (The
/// checker tells the same bytes from the masks of its line scan.)
inline bool mayrecompose(const char *p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80 || c == 'K' || c == ';' || c == '`')
            return true;
    }
    return false;
}
