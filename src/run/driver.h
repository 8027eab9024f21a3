// The run: title, prompt loop, the processing phases in their fixed order,
// the closing summary and the final pause.
#pragma once

#include <cstdio>

#include "dictionary/dictionary.h"
#include "results/results.h"

/// One run of topo: the dictionary, the typed name, the code table of the
/// entry found, the result files, and the one line walker every pass over
/// the dictionary reads through. Its main owns it (on the heap: the walker
/// is large) and hands it to runtopo().
struct toporun {
    FILE *dict = nullptr;
    char word[WORDMAX + 2] = {};
    code_entry codes[NCODES] = {};
    int last = -1;
    resultset results;
    linewalk walk;
    bool changed = false;   ///< the dictionary changed between the lookup and the end of the scan
};

/// Reads one typed line from in into word (room for WORDMAX + 2 bytes: the
/// name, the '*' appended later, the terminator). The line end, LF or CR LF,
/// is not kept. Returns 0 for a name of at most WORDMAX characters, 1 for a
/// longer line, which is read to its end and dropped so that none of it
/// becomes the next input, and -1 at the end of input with nothing typed.
int readname(FILE *in, char *word);

/// readname() of a line already read, its n bytes at p without the LF.
int takename(const char *p, size_t n, char *word);

/// What the prompt says of a lookup's result r: 0 for FOUND; 1 after "\n
/// WORD NOT FOUND" or "\n WORD NOT CODED"; ENDOFFILE or READERROR as they
/// are, without a word.
int sayfound(int r);

/// How topo says a result file that could not be made or written: the
/// name, and the reason on a line of its own.
void tellfail(const char *what, const char *path, const char *why);

/// Looks key up as lookup() does, through the walker w, into table, for
/// the prompt: returns 0 when the entry is found and has codes; 1 after
/// "\n WORD NOT FOUND" or "\n WORD NOT CODED"; ENDOFFILE or READERROR
/// without a word, the table then unchanged.
int findword(FILE *fp, const char *key, int keylen, code_entry *table, int *last, linewalk *w);

/// Prepares the codes of table (entries 0 to *last) as cutcodes() does and
/// lists them on standard output: each code without its marks with its
/// flag, then each code kept once.
void prepcodes(code_entry *table, int *last);

/// Drives the whole run r and returns the exit status, which is always 0.
int runtopo(toporun *r);

/// Says again, on the last screen, every result file of r that could not
/// be made or written; then closes the dictionary and every class file
/// still open, and prints how many closed cleanly and the closing hint.
/// Returns 0.
int closeall(toporun *r);

enum {
    PAUSES = 5,      ///< waits in the final pause
    PAUSEMS = 4200,  ///< the length of each, in milliseconds
};

/// The final pause: PAUSES waits of PAUSEMS each, 21 seconds in all.
void waitend(void);

/// The title block: thirteen lines of 52 characters, each ending in CR LF.
extern const char *const titleblock[13];
