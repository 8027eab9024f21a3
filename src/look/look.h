// topolook: topo's answer for scripts and batches. The lookup, the code
// preparation, the file naming and the scan are topo's own; what is here
// is what topolook adds: the names of its folders, its output fields, and
// the explanation of a name that is not found.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct linewalk;

/// The folder of its own that -w gives the name of n bytes: the bytes a-z
/// and 0-9 as they are, a blank as it is unless first or last, a hyphen as
/// it is unless first (no folder looks like an option), every other
/// byte as %XX in capital hexadecimal; the empty name is "%", and a name
/// the Windows file system keeps for a device (con, prn, aux, nul, com1 to
/// com9, lpt1 to lpt9) gets its first byte as %XX. So no two names share a
/// folder, none reaches outside the folder it is made in, and names that
/// differ only in capitals differ where the file system folds them.
std::string foldername(const char *name, size_t n);

/// A name that was not answered, and what one more pass over the
/// dictionary finds to say why.
struct miss {
    std::string name;    ///< as looked up
    std::string key;     ///< name and '*'
    int result;          ///< NOTFOUND, NOTCODED or ENDOFFILE

    size_t stopline = 0;       ///< where its lookup stops (NOTCODED: its entry)
    std::string stoptext;      ///< that line's name, or the line when it has no '*'
    /// NOTFOUND: the lines below stopline that are its entry, each with
    /// its text (as the sort compares it) and whether it has codes.
    struct entry {
        size_t line;
        std::string text;
        bool coded;
    };
    std::vector<entry> entered;
    size_t beforeline = 0;     ///< the entry before the place it would stand
    std::string beforename;
    size_t afterline = 0;      ///< the entry at that place, the stop line
    std::string aftername;
    struct near {
        int d;
        size_t line;
        std::string name;
    };
    std::vector<near> nearest;   ///< the nearest names found, nearest first, three at most
};

enum { NEARMAX = 3 };   ///< suggestions at most

/// How explain() finds the names near a name asked: NEARPAIRS compares
/// every line's name with every name asked, the plain form and the
/// reference; NEARINDEX looks each line's name up in an index of the forms
/// of the names asked with bytes taken out; NEARAUTO the index from
/// INDEXFROM names on, where it costs less. Both find the same.
enum { NEARAUTO, NEARPAIRS, NEARINDEX, INDEXFROM = 24 };

/// The pass that explains: reads fp from its position, every line, and
/// fills in every miss of misses, which are in byte order of their keys,
/// each key once. Suggestions are names the lookup finds (no line before
/// them stops it, and they have codes) that can be given as a NAME (none
/// ends in a CR, which would be dropped) of at most WORDMAX bytes within
/// nearlimit() of the name, nearest first, ties in line order. Reads
/// through the walker w. Returns 0, or READERROR.
int explain(FILE *fp, const std::vector<miss *> &misses, linewalk *w, int method = NEARAUTO);

/// The explanation of m, without the program's name in front and without a
/// line end, the names quoted as quotebytes() quotes them (with utf8, as it
/// shows UTF-8); dictname is the dictionary as the user named it, for the
/// cure.
std::string explanation(const miss &m, const char *dictname, bool utf8 = false);

struct code_entry;

/// One entry that shares class codes with a name asked for (--related).
struct relative {
    int count;            ///< the class codes shared
    size_t line;          ///< its line, 1-based (0 from related() without lines)
    std::string place;    ///< its place name: the bytes before its last '*'
    std::string codes;    ///< the codes shared, in the name's order, joined by '/'
};

/// A name of --related: its key and its entry's codes as the scan takes
/// them (cutcodes()); kin is filled in.
struct relask {
    std::string key;             ///< name and '*'
    const code_entry *table;     ///< entries 0 to last
    int last;
    std::vector<relative> kin;   ///< the entries where two or more of its class codes
                                 ///< stand, but its own (the first line that begins
                                 ///< with key), most codes first, ties in line order
};

/// Fills in the kin of every ask of asks in one scan of fp from its start,
/// through the walker w: a code stands in a line where topo's scan finds
/// it, each code counted once a line. Memory grows with the entries kept,
/// not with the dictionary. With lines, each entry's line is counted.
/// Returns 0, or READERROR.
int related(FILE *fp, std::vector<relask *> &asks, linewalk *w, bool lines = false);

/// The same for one ask, a line at a time with nextline() and strstr():
/// the plain form, the reference related() must agree with.
int relatedplain(FILE *fp, relask *ask);

/// JSON lines: one object a line, its keys in the order written. Byte
/// strings go as JSON strings where they are well-formed UTF-8, else as
/// {"bytes": "<base64>"}, so every byte can be had back. A string never
/// holds a control character as it is (C0, DEL and C1 are escaped), so
/// a line shown on a terminal moves nothing on it.
struct jsonline {
    std::string *out;
    /// The objects and arrays open, the line's own object first: the
    /// bracket that closes each, and whether it has a member yet.
    enum { DEPTHMAX = 4 };
    char closer[DEPTHMAX];
    bool first[DEPTHMAX];
    int depth;
    explicit jsonline(std::string *o);
    jsonline &bytes(const char *key, const char *p, size_t n);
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
};

/// Appends the n bytes at p to out as jsonline writes a byte string.
void jsonbytes(const char *p, size_t n, std::string *out);

/// True when the n bytes at p are well-formed UTF-8: no overlong form, no
/// surrogate, nothing above U+10FFFF.
bool isutf8(const char *p, size_t n);

/// Appends the n bytes at p to out in base64 (RFC 4648, with padding).
void base64(const char *p, size_t n, std::string *out);
