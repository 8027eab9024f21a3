// The run: title, prompt loop, the processing phases in their fixed order,
// the closing summary and the final pause.
#pragma once

#include <cstdio>

#include "dictionary/dictionary.h"

/// Reads one typed line from in into word (room for WORDMAX + 2 bytes: the
/// name, the '*' appended later, the terminator). The line end, LF or CR LF,
/// is not kept. Returns 0 for a name of at most WORDMAX characters, 1 for a
/// longer line, which is read to its end and dropped so that none of it
/// becomes the next input, and -1 at the end of input with nothing typed.
int readname(FILE *in, char *word);

/// Drives one whole run and returns the exit status, which is always 0.
int runtopo(void);

/// Says again, on the last screen, every result file that could not be made
/// or written; then closes the dictionary and every class file still open,
/// and prints how many closed cleanly and the closing hint. Returns 0.
int closeall(void);

enum {
    PAUSES = 5,      ///< waits in the final pause
    PAUSEMS = 4200,  ///< the length of each, in milliseconds
};

/// The final pause: PAUSES waits of PAUSEMS each, 21 seconds in all.
void waitend(void);

/// The title block: thirteen lines of 52 characters, each ending in CR LF.
extern const char *const titleblock[13];
