// The result files: RELSHIP.DOC with the entry's relationship codes, one
// class file per class code, and the scan that fills the class files.
//
// Every result file is created afresh in the working directory and written
// in binary mode with explicit CR LF line ends, so the bytes are the same
// on every platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"

enum { NAMEMAX = 15 };   ///< room for a result file name and its terminator

/// Class file slot i belongs to code-table entry i; it is null for a
/// relationship code and for a file that could not be created.
extern FILE *outfp[NCODES];

/// The relationship file's name.
extern const char relname[];

/// The result file each code of table (entries 0 to last) fills, into
/// names: RELSHIP.DOC for a relationship code; for a class code the name
/// of its class (NOCLASS for a code that begins with 0) and a serial digit
/// that counts the codes of that class before it in the table, so that no
/// name is made twice.
void namefiles(const code_entry *table, int last, char (*names)[NAMEMAX]);

/// Flags the relationship codes with RELFLAG, writes them to RELSHIP.DOC,
/// and creates one empty class file per class code. Rewinds dictfp for the
/// scan. Returns nonzero, after "\n Can't Open \"RELSHIP.DOC\"" and its
/// reason, when the relationship file cannot be created; no class file is
/// made then. Result files are made as createresult() makes them: only
/// regular files of the working folder are written, and a link in the way
/// is replaced, so the dictionary (or anything else) is never written
/// through one; a name that is the dictionary itself (TOPO.DIC a link to
/// it) is refused with its reason.
int makefiles(FILE *dictfp);

/// Creates the file name for writing into slot i, or says "\n Can't Open
/// \"name\"" with the reason on a line of its own and leaves the slot empty.
void openout(const char *name, int i);

/// A write to slot i failed: keeps errno as the reason to give when the
/// file is closed, unless an earlier write already failed.
void writefailed(int i);

/// Reads dictfp to its end and, for each line and each class code the line
/// contains, shows the hit and writes the line's place name to the code's
/// class file. Returns 0, or READERROR when dict could not be read to its
/// end. Reads through a line walker and passes over the lines that cannot
/// hold a hit.
int scandict(FILE *dictfp);

/// The same scan a line at a time: the plain form, kept as the reference
/// that scandict() must always agree with.
int scanplain(FILE *dictfp);

/// The codes a scan looks for, any number of them, none empty: what the
/// walk needs to pass over the lines that cannot hold one, and the codes
/// by their first byte. matchclear(), matchadd() for each code (the text
/// stays the caller's), then matchdone().
struct codematch {
    pairset pairs;                   ///< where a code's first two bytes stand
    std::vector<const char *> text;  ///< the codes, each once, in the order added
    std::vector<size_t> len;
    /// Up to SMALLSET codes: bit i of startbits[b] for each code i that
    /// begins with b. More: the codes by their first byte, order[start[b],
    /// start[b + 1]).
    uint64_t startbits[256];
    std::vector<int> order;
    unsigned start[257];
};

enum { SMALLSET = 64 };   ///< codes a scan keeps in one word of bits

void matchclear(codematch *m);
/// Adds a code, once (the caller keeps them apart), and returns its index.
int matchadd(codematch *m, const char *code);
void matchdone(codematch *m);

/// A line in which codes of a scan stand, as the scan hands it to a sink.
struct hitline {
    const codematch *m;
    const char *text;     ///< the line as cut, NUL-terminated
    size_t len;           ///< its length
    size_t namelen;       ///< the place name: the bytes before its last '*'
    const size_t *first;  ///< first[i]: where code i first stands, if has(i)
    uint64_t bits;        ///< a small set: bit i for each code i in the line
    const uint32_t *seen; ///< a larger one: seen[i] == stamp, and the codes
    uint32_t stamp;       ///< in the line are found[0, nfound), in no order
    const int *found;
    int nfound;
    bool has(int i) const { return seen ? seen[i] == stamp : (bits >> i) & 1; }
};

/// Where the hits of a scan go: the scan finds, the sink shows or writes.
struct scansink {
    /// A line in which at least one code stands.
    virtual void matched(const hitline &l) = 0;
    virtual ~scansink() = default;
};

/// The marks of the hit of code i in line l: the name in capitals (an
/// apostrophe after the code), and the subclass (a dash and a letter after
/// it): sublen bytes at sub, from the code to the next '/', or null.
struct hitmark {
    bool capitals;
    const char *sub;
    size_t sublen;
};
hitmark markof(const hitline &l, int i);

/// Reads dictfp from its position to its end and hands each line that
/// holds a code of m and has a place name (a '*') to sink, with the first
/// occurrence of each code in it: the hits the plain scan finds with one
/// strstr() per code. onblock, when not null, is called after each read.
/// Returns 0, or READERROR when the file could not be read to its end.
int scanmatch(FILE *dictfp, const codematch &m, scansink &sink, void (*onblock)(void) = nullptr);

/// Shows one hit of entry i and writes it to slot i: the subclass line
/// first when subflag is '-', then the place name. A relationship code
/// writes nothing. Clears the screen afterwards.
void putentry(const char *word, char subflag, const char *sub, int i);

/// Says again the name of every result file that could not be made or
/// written so far, each with its reason, as it was said the first time.
void sayfailures(void);

/// Closes every class file still open and returns how many closed cleanly.
/// A file whose writes or close failed is named in "\n Can't Write \"%s\""
/// with the reason of its first failure, and not counted.
int closeout(void);
