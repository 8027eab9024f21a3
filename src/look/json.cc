// JSON lines for programs that read topolook's answer.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "look/json.h"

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
    for (size_t k = 0; k < n; k += 3) {
        const unsigned v = u[k] << 16 | (k + 1 < n ? u[k + 1] << 8 : 0) | (k + 2 < n ? u[k + 2] : 0);
        *out += digits[v >> 18 & 63];
        *out += digits[v >> 12 & 63];
        *out += k + 1 < n ? digits[v >> 6 & 63] : '=';
        *out += k + 2 < n ? digits[v & 63] : '=';
    }
}

void jsonbytes(const char *p, size_t n, std::string *out)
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

jsonline::jsonline(std::string *o) : out(o), depth(0)
{
    *out += '{';
    closer[0] = '}';
    first[0] = true;
}

namespace {

// What comes before the next member or item: ", " after the first.
void next(jsonline &j)
{
    if (!j.first[j.depth])
        *j.out += ", ";
    j.first[j.depth] = false;
}

void putkey(jsonline &j, const char *key)
{
    next(j);
    *j.out += '"';
    *j.out += key;
    *j.out += "\": ";
}

void open(jsonline &j, char bracket)
{
    *j.out += bracket;
    j.depth++;
    j.closer[j.depth] = bracket == '[' ? ']' : '}';
    j.first[j.depth] = true;
}

} // namespace

jsonline &jsonline::bytes(const char *key, const char *p, size_t n)
{
    putkey(*this, key);
    jsonbytes(p, n, out);
    return *this;
}

jsonline &jsonline::number(const char *key, size_t n)
{
    putkey(*this, key);
    *out += std::to_string(n);
    return *this;
}

jsonline &jsonline::flag(const char *key, bool b)
{
    putkey(*this, key);
    *out += b ? "true" : "false";
    return *this;
}

jsonline &jsonline::null(const char *key)
{
    putkey(*this, key);
    *out += "null";
    return *this;
}

jsonline &jsonline::array(const char *key)
{
    putkey(*this, key);
    open(*this, '[');
    return *this;
}

jsonline &jsonline::item(const char *p, size_t n)
{
    next(*this);
    jsonbytes(p, n, out);
    return *this;
}

jsonline &jsonline::object(void)
{
    next(*this);
    open(*this, '{');
    return *this;
}

jsonline &jsonline::close(void)
{
    *out += closer[depth];
    depth--;
    return *this;
}

void jsonline::end(void)
{
    *out += "}\n";
}
