// The result files: RELSHIP.DOC with the entry's relationship codes, one
// class file per class code, and topo's scan that fills the class files.
//
// A run's result files are one value, a resultset: topo keeps one, and
// topolook -w makes one per name. Every result file is created afresh and
// written in binary mode with explicit CR LF line ends, so the bytes are
// the same on every platform; the bytes of each kind of line are made in
// one place (relline(), classlines()).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "files/files.h"

enum {
    NAMEMAX = 15,   ///< room for a result file name and its terminator
    WHYMAX = 80,    ///< room for the reason of a failure
    /// Room for the lines of one hit: the subclass line (the subclass and
    /// the name, each a line's bytes at most) and the name line.
    HITMAX = 3 * LINEMAX + 16,
};

/// The relationship file's name.
extern const char relname[];

/// Says that a result file could not be made ("Can't Open") or written
/// ("Can't Write"): path as the user is to know it, and the reason.
typedef void (*failtell)(const char *what, const char *path, const char *why);

/// A result file that could not be made or written, as it was said.
struct resultfail {
    const char *what;
    std::string path;
    char why[WHYMAX];
};

/// The result files of one answer: where they are made, the class file of
/// each code-table entry, the first error of each, and the failures said,
/// to say again. resultinit() first; then makefiles(), the writes, and
/// closeout().
struct resultset {
    std::string dir;     ///< where the files are made: "" the working folder, else ending in '/'
    std::string shown;   ///< that folder as messages name it: the same, or the folder a new one will replace
    FILE *dict;          ///< the dictionary being read: never made a result file
    failtell tell;       ///< says each failure as it happens
    /// When not null: called when an open fails because no more files can
    /// be open (EMFILE); closes files of the caller's for a while and
    /// returns true when it closed any, so that the open is tried again.
    bool (*crowded)(void *ctx);
    void *ctx;
    /// When not null: the folder the files are made in, held, so that
    /// each is made, and opened again after a while closed, through its
    /// handle and never by a path (dir then only names it).
    const heldfolder *in;
    /// Each file reaches the disk before it is counted closed.
    bool durable;
    /// Every write to a class file is a whole block of its writer's (topo's
    /// scan gathers 32 KiB): the file's stream keeps no buffer, so that a
    /// block goes to the system in one write, not cut at the buffer's 4 KiB.
    bool whole;
    int last;            ///< the code table's entries 0 to last
    char name[NCODES][NAMEMAX];   ///< the file of each entry: RELSHIP.DOC for a relationship code
    FILE *fp[NCODES];    ///< the class file of entry i, while open; null otherwise
    bool made[NCODES];   ///< the class file of entry i was made (it may be closed for now)
    int err[NCODES];     ///< the errno of its first failed write or close, or 0
    std::vector<resultfail> failures;
};

/// Makes rs an empty set of files to be made in dir ("" or a folder with a
/// '/' at its end), said as shown, never the file of dict.
void resultinit(resultset *rs, const char *dir, const char *shown, FILE *dict, failtell tell);

/// True for a name of a file that topo makes: RELSHIP.DOC, or a class file
/// (the base name of a class, one digit, ".DOC"), as the file system
/// compares names (samename()).
bool isresultname(const char *name);

/// The result file each code of table (entries 0 to last) fills, into
/// names: RELSHIP.DOC for a relationship code; for a class code the name
/// of its class (NOCLASS for a code that begins with 0) and a serial digit
/// that counts the codes of that class before it in the table, so that no
/// name is made twice.
void namefiles(const code_entry *table, int last, char (*names)[NAMEMAX]);

/// The line of RELSHIP.DOC for a relationship code, into out (CODEMAX + 3
/// bytes): the code and CR LF. Returns its length.
size_t relline(char *out, const char *code);

/// The place name of a hit, n bytes at name, into out (n bytes): in
/// capitals (a-z to A-Z, every other byte as it is) when capitals is set.
inline void hitname(char *out, const char *name, size_t n, bool capitals)
{
    memcpy(out, name, n);
    if (capitals)
        for (size_t k = 0; k < n; k++)
            if (islow(static_cast<unsigned char>(out[k])))
                out[k] = static_cast<char>(out[k] - 'a' + 'A');
}

/// The name line of a class file for a hit of the place name of n bytes at
/// name, into out (n + 3 bytes): " NAME" and CR LF, NAME as hitname()
/// gives it. Returns its length. Made once per dictionary line, for all
/// its hits.
inline size_t nameline(char *out, const char *name, size_t n, bool capitals)
{
    out[0] = ' ';
    hitname(out + 1, name, n, capitals);
    memcpy(out + 1 + n, "\r\n", 2);
    return n + 3;
}

/// The text of a subclass hit, "SUB - NAME", into out (sublen + n + 3
/// bytes): the subclass, sublen bytes at sub, and the place name, n bytes
/// at name as hitname() gives it. Returns its length. A class file has it
/// as a line of its own, topolook's answer as a line's text.
inline size_t subtext(char *out, const char *sub, size_t sublen, const char *name, size_t n)
{
    memcpy(out, sub, sublen);
    memcpy(out + sublen, " - ", 3);
    memcpy(out + sublen + 3, name, n);
    return sublen + 3 + n;
}

/// The lines of a class file for one hit, into out (HITMAX bytes at the
/// most): with a subclass (sublen bytes at sub, not null) " " and its
/// subtext() and CR LF, then the name line, len bytes at line as
/// nameline() made it. Returns their length.
inline size_t classlines(char *out, const char *line, size_t len, const char *sub, size_t sublen)
{
    char *p = out;
    if (sub) {
        *p++ = ' ';
        p += subtext(p, sub, sublen, line + 1, len - 3);   // the name line's name
        memcpy(p, "\r\n", 2);
        p += 2;
    }
    memcpy(p, line, len);
    return static_cast<size_t>(p + len - out);
}

/// Flags the relationship codes of table (entries 0 to last) with RELFLAG,
/// writes them to RELSHIP.DOC, and creates one empty class file per class
/// code. Returns nonzero, after telling "Can't Open" for RELSHIP.DOC, when
/// the relationship file cannot be created; no class file is made then.
/// Result files are made as createresult() makes them: only regular files
/// are written, and a link in the way is replaced, so the dictionary (or
/// anything else) is never written through one; a name that is the
/// dictionary itself (TOPO.DIC a link to it) is refused with its reason.
int makefiles(resultset *rs, code_entry *table, int last);

/// The class files of makefiles() alone, without RELSHIP.DOC: for a
/// class listed by its code.
void makeclassfiles(resultset *rs, code_entry *table, int last);
/// Creates the file name for writing as the class file of entry i, or
/// tells "Can't Open" with the reason and leaves the entry without one.
void openout(resultset *rs, const char *name, int i);

/// A write to the class file of entry i failed: keeps errno as the reason
/// to give when the file is closed, unless an earlier one failed already.
void writefailed(resultset *rs, int i);

/// Writes n bytes to the class file of entry i: to its stream, opened
/// again at its end first when it was closed for now (resultpark()).
/// Nothing when entry i has no class file or its file failed already; a
/// file that cannot be opened again is told as "Can't Write" at once and
/// written no more.
void resultwrite(resultset *rs, int i, const char *p, size_t n);

/// Closes the class files open now, for a while: they are opened again
/// at their end when written next. Returns how many it closed.
int resultpark(resultset *rs);

/// Says again every result file of rs that could not be made or written
/// so far, each with its reason, as it was said the first time.
void sayfailures(const resultset *rs);

/// Closes every class file still open and returns how many closed cleanly.
/// A file whose writes or close failed is told as "Can't Write" with the
/// reason of its first failure, and not counted; so is one that did not
/// reach the disk, when rs is durable.
int closeout(resultset *rs);

/// Reads dictfp to its end through the walker w and, for each line and
/// each class code of table (entries 0 to last) the line contains, shows
/// the hit and writes the line's place name to the code's class file in
/// rs. Returns 0, or READERROR when the dictionary could not be read to
/// its end. Passes over the lines that cannot hold a hit.
int scandict(FILE *dictfp, const code_entry *table, int last, resultset *rs, linewalk *w);

/// The same scan a line at a time: the plain form, kept as the reference
/// that scandict() must always agree with.
int scanplain(FILE *dictfp, const code_entry *table, int last, resultset *rs);

/// Shows one hit of entry i of table and writes it to its class file: the
/// subclass line first when subflag is '-', then the place name. A
/// relationship code writes nothing. Clears the screen afterwards.
void putentry(resultset *rs, const code_entry *table, const char *word, char subflag, const char *sub, int i);
