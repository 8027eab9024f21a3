// JSON lines for programs that read topolook's answer.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "look/json.h"

// Builds one line of JSON piece by piece in a string the caller owns. The constructor opens the
// line's object, each member call writes separator, key and value, and end() closes the object and
// the line. The calls share a small stack of closing brackets and first-member flags, indexed by
// depth, so each array() or object() needs its close() before end(). Byte strings go through
// jsonbytes(), which asks isutf8() whether to write text or base64.
bool isutf8(const char *p, size_t n)
{
    // ASCII, most of every field, a byte at a time here; the rest by the
    // one decoder.
    unsigned cp;
    for (size_t k = 0; k < n;) {
        if (static_cast<unsigned char>(p[k]) < 0x80) {
            k++;
            continue;
        }
        const size_t len = utf8char(p + k, n - k, &cp);
        if (len == 0)
            return false;
        k += len;
    }
    return true;
}

void base64(const char *p, size_t n, std::string *out)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
    // A last group of one or two bytes is filled up with zero bits, and '=' stands for each
    // missing byte: 0x41 alone gives v = 0x410000 and comes out as QQ==.
    for (size_t k = 0; k < n; k += 3) {
        const unsigned v = u[k] << 16 | (k + 1 < n ? u[k + 1] << 8 : 0) | (k + 2 < n ? u[k + 2] : 0);
        *out += digits[v >> 18 & 63];
        *out += digits[v >> 12 & 63];
        *out += k + 1 < n ? digits[v >> 6 & 63] : '=';
        *out += k + 2 < n ? digits[v & 63] : '=';
    }
}

namespace {

// The bytes a JSON string holds as they are: printable ASCII but the quote
// and the backslash. Most fields are made of them alone.
struct plainbytes {
    bool is[256];
    plainbytes()
    {
        for (int c = 0; c < 256; c++)
            is[c] = c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    }
};
const plainbytes plain;

// Whether the n bytes at p are plain bytes alone: a field copied whole.
bool allplain(const char *p, size_t n)
{
    const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
    size_t k = 0;
    while (k < n && plain.is[u[k]])
        k++;
    return k == n;
}

} // namespace

bool jsonplain(const char *p, size_t n)
{
    return allplain(p, n);
}

void jsonbytes(const char *p, size_t n, std::string *out)
{
    // A field of plain bytes alone goes whole, in one append; any other
    // is written by the plain form, byte by byte.
    if (allplain(p, n)) {
        const size_t at = out->size();
        out->resize(at + n + 2);
        char *d = &(*out)[at];
        d[0] = '"';
        memcpy(d + 1, p, n);
        d[n + 1] = '"';
        return;
    }
    jsonbytesplain(p, n, out);
}

void jsonbytesplain(const char *p, size_t n, std::string *out)
{
    if (!isutf8(p, n)) {
        *out += "{\"bytes\": \"";
        base64(p, n, out);
        *out += "\"}";
        return;
    }
    *out += '"';
    for (size_t k = 0; k < n; k++) {
        const unsigned char c = static_cast<unsigned char>(p[k]);
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F.
        const bool c1 = c == 0xc2 && k + 1 < n && static_cast<unsigned char>(p[k + 1]) <= 0x9f;
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += static_cast<char>(c);
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c == '\t') {
            *out += "\\t";
        } else if (c < 0x20 || c == 0x7f || c1) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c1 ? static_cast<unsigned char>(p[++k]) : c);
            *out += esc;
        } else {
            *out += static_cast<char>(c);
        }
    }
    *out += '"';
}

jsonline::jsonline(std::string *o) : out(o), depth(0), len(0)
{
    put('{');
    closer[0] = '}';
    first[0] = true;
}

jsonline::jsonline(std::string *o, const std::string &opened) : out(o), depth(0), len(0)
{
    put(opened.data(), opened.size());
    closer[0] = '}';
    first[0] = opened.size() <= 1;
}

namespace {

// A byte string into the line, as jsonbytes() writes it.
void putbytes(jsonline &j, const char *p, size_t n)
{
    if (allplain(p, n)) {
        j.put('"');
        j.put(p, n);
        j.put('"');
        return;
    }
    std::string s;
    jsonbytesplain(p, n, &s);
    j.put(s.data(), s.size());
}

void open(jsonline &j, char bracket)
{
    j.put(bracket);
    j.depth++;
    j.closer[j.depth] = bracket == '[' ? ']' : '}';
    j.first[j.depth] = true;
}

} // namespace

void jsonline::value(const char *p, size_t n)
{
    putbytes(*this, p, n);
}

jsonline &jsonline::number(const char *key, size_t n)
{
    member(key);
    char digits[DIGITSMAX];
    const char *d = decimal(n, digits + sizeof digits);
    put(d, static_cast<size_t>(digits + sizeof digits - d));
    return *this;
}

jsonline &jsonline::flag(const char *key, bool b)
{
    member(key);
    if (b)
        put("true", 4);
    else
        put("false", 5);
    return *this;
}

jsonline &jsonline::null(const char *key)
{
    member(key);
    put("null", 4);
    return *this;
}

jsonline &jsonline::array(const char *key)
{
    member(key);
    open(*this, '[');
    return *this;
}

jsonline &jsonline::item(const char *p, size_t n)
{
    next();
    putbytes(*this, p, n);
    return *this;
}

jsonline &jsonline::object(void)
{
    next();
    open(*this, '{');
    return *this;
}

jsonline &jsonline::close(void)
{
    put(closer[depth]);
    depth--;
    return *this;
}

void jsonline::end(void)
{
    put("}\n", 2);
    spill();
}
