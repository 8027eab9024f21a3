// topocheck: what in a dictionary makes topo answer otherwise than the file
// says, found in one pass (two when some entry cannot be reached), and a
// sort that gives a dictionary the order the lookup needs.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct linewalk;

struct checkcount {
    size_t lines;      ///< lines as topo reads them
    size_t entries;    ///< lines with a '*'
    size_t errors;     ///< findings that change what topo answers
    size_t warnings;   ///< findings that are likely a slip
    bool outoforder;   ///< some line sorts above entries after it
    size_t said;       ///< error findings written: fewer than errors where a line that hides
                       ///< entries says them together
};

/// Checks the dictionary fp, named name in the findings, and writes one
/// line per finding to out, "NAME:LINE: error: ..." or "NAME:LINE:
/// warning: ...", in line order. An entry that cannot be found because a
/// line before it sorts above it is said at that line, together with the
/// others it hides; with all, each such entry is said at its own line too.
/// Every such entry counts as an error, the line that hides them does not.
/// Reads fp through the walker w, topo's own, from its current position, and
/// again from its start (rewind) when some entry cannot be found or its
/// findings are too many to hold back; memory stays within the smaller of
/// the count of such entries and the count of lines above all before
/// them. Returns 0, or READERROR when fp could not be read; the counts are
/// then incomplete. With quick false, every entry's code fields are walked
/// one by one: the reference that the quick look at the usual entry must
/// agree with, for the tests.
int checkdict(FILE *fp, const char *name, FILE *out, checkcount *count, linewalk *w, bool all = false,
              bool quick = true);

/// Where the findings of a check go, one at a time, in the order said:
/// each one's text, without its line end.
struct findingsink {
    void (*put)(void *ctx, const char *text, size_t n);
    void *ctx;
};

/// checkdict() with each finding handed to to rather than written.
int checkdict(FILE *fp, const char *name, findingsink to, checkcount *count, linewalk *w, bool all = false,
              bool quick = true);

/// Writes the summary line of a check to out, with the cure when entries
/// are out of order.
void checksummary(const char *name, const checkcount *count, FILE *out);

/// The census of the codes of the dictionary fp, read through the walker
/// w from its current position: for each distinct code, in unsigned byte
/// order, a line CODE<TAB>KIND<TAB>FILE<TAB>ENTRIES<TAB>FIRST to out, where
/// a code is a code field of an entry as the lookup splits it, cut as topo
/// prepares it and counted once an entry; KIND is class or relationship,
/// FILE the file an entry with that code alone fills, FIRST the line of
/// its first entry. CODE is escaped as topolook's fields are, with tty as
/// a terminal's. Then to err, as findings "NAME:LINE: warning: ...", each
/// class code of one entry one edit from a class code of ten entries or
/// more (the most common such code named), in line order. Memory grows
/// with the number of distinct codes only. Fills count's lines, entries
/// and warnings; returns 0, or READERROR when fp could not be read.
int census(FILE *fp, const char *name, FILE *out, FILE *err, checkcount *count, linewalk *w, bool tty);

/// One code of the census: its bytes, its kind, the file an entry with it
/// alone fills, its entries, its first entry's line, and the warning said
/// of it (its text without the line end), or null.
struct censusrow {
    const std::string &code;
    bool isclass;
    const char *file;
    size_t entries;
    size_t first;
    const std::string *warning;
};

/// Where the census goes: each code's row, in byte order, then each
/// warning, in line order.
struct censussink {
    void (*row)(void *ctx, const censusrow &r);
    void (*warning)(void *ctx, const std::string &text);
    void *ctx;
};

/// census() with its rows and warnings handed to to.
int census(FILE *fp, const char *name, censussink to, checkcount *count, linewalk *w);

/// The codes the census counts for the entry line of n bytes whose name
/// and '*' are its first keylen bytes, each once, in order: the code
/// fields as takecodes() takes them, cut by cutcodes(), empty ones left
/// out. entrycodes() is the census's own, in place; entrycodesplain() the
/// plain form through the code table, the reference it must agree with.
void entrycodes(const char *line, size_t n, size_t keylen, std::vector<std::string> *codes);
void entrycodesplain(const char *line, size_t n, size_t keylen, std::vector<std::string> *codes);

/// Sorts the n bytes of a dictionary at text for the lookup and writes them
/// to out: lines in unsigned byte order of their text without the line
/// end, equal lines in their first order, each line with its own bytes and
/// its own line end. A last line without a line end gets the first line's
/// (and loses a CR at its very end, which topo does not read either).
/// Returns false when writing fails.
bool sortdict(const char *text, size_t n, FILE *out);
