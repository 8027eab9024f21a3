// JSON lines for programs that read topolook's answer: the one writer of
// its objects and byte strings.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

/// JSON lines: one object a line, its keys in the order written. Byte
/// strings go as JSON strings where they are well-formed UTF-8, else as
/// {"bytes": "<base64>"}, so every byte can be had back. A string never
/// holds a control character as it is (C0, DEL and C1 are escaped), so
/// a line shown on a terminal moves nothing on it.
struct jsonline {
    std::string *out;
    /// The objects and arrays open, the line's own object first: the
    /// bracket that closes each, and whether it has a member yet.
    enum { DEPTHMAX = 4, BUFMAX = 512 };
    char closer[DEPTHMAX];
    bool first[DEPTHMAX];
    int depth;
    /// The line is put together here and appended to out in one piece:
    /// at end(), when it fills, or when the jsonline goes (a head built to
    /// be used by later lines is never ended).
    char buf[BUFMAX];
    size_t len;
    explicit jsonline(std::string *o);
    /// The line's object begun with opened: its "{" and the members a
    /// jsonline wrote before it ended them (a head made once and used for
    /// many lines, its text taken as it is).
    jsonline(std::string *o, const std::string &opened);
    ~jsonline() { spill(); }
    jsonline(const jsonline &) = delete;
    jsonline &operator=(const jsonline &) = delete;
    jsonline &bytes(const char *key, const char *p, size_t n)
    {
        member(key);
        value(p, n);
        return *this;
    }
    jsonline &bytes(const char *key, const std::string &s) { return bytes(key, s.data(), s.size()); }
    jsonline &number(const char *key, size_t n);
    jsonline &flag(const char *key, bool b);
    jsonline &null(const char *key);
    /// Opens an array as the value of key; its items follow, then close().
    jsonline &array(const char *key);
    /// A byte string as the next item of the array open.
    jsonline &item(const char *p, size_t n);
    /// Opens an object as the next item of the array open; its members
    /// follow, then close().
    jsonline &object(void);
    /// Closes the array or object opened last.
    jsonline &close(void);
    /// Ends the object and its line.
    void end(void);

    /// What comes before the next member or item: ", " after the first.
    void next(void)
    {
        if (!first[depth])
            put(", ", 2);
        first[depth] = false;
    }
    /// The next member's key, quoted, and ": ". Inline, so that a key
    /// written as a literal has its length known where it is used.
    void member(const char *key)
    {
        next();
        put('"');
        put(key, strlen(key));
        put("\": ", 3);
    }
    /// A byte string as a value, as jsonbytes() writes it.
    void value(const char *p, size_t n);

    /// Adds n bytes to the line.
    void put(const char *p, size_t n)
    {
        if (len + n > BUFMAX) {
            spill();
            if (n > BUFMAX) {
                out->append(p, n);
                return;
            }
        }
        memcpy(buf + len, p, n);
        len += n;
    }
    void put(char c) { put(&c, 1); }
    /// Appends what the line holds so far to out.
    void spill(void)
    {
        if (len) {
            out->append(buf, len);
            len = 0;
        }
    }
};

enum { DIGITSMAX = 20 };   ///< the digits of the largest size_t

/// Writes n in decimal so that it ends right before end, and returns
/// where it begins: at most DIGITSMAX bytes before end.
inline char *decimal(size_t n, char *end)
{
    do {
        *--end = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    return end;
}

/// Whether the n bytes at p are written as they are between quotes:
/// printable ASCII but the quote and the backslash.
bool jsonplain(const char *p, size_t n);

/// Appends the n bytes at p to out as jsonline writes a byte string: a
/// field of printable ASCII alone (no quote, no backslash) copied whole,
/// any other by jsonbytesplain().
void jsonbytes(const char *p, size_t n, std::string *out);

/// The same a byte at a time: the plain form, the reference jsonbytes()
/// must always agree with.
void jsonbytesplain(const char *p, size_t n, std::string *out);

/// True when the n bytes at p are well-formed UTF-8: no overlong form, no
/// surrogate, nothing above U+10FFFF.
bool isutf8(const char *p, size_t n);

/// Appends the n bytes at p to out in base64 (RFC 4648, with padding).
void base64(const char *p, size_t n, std::string *out);
