// The result files: RELSHIP.DOC with the entry's relationship codes, one
// class file per class code, and the scan that fills the class files.
//
// Every result file is created afresh in the working directory and written
// in binary mode with explicit CR LF line ends, so the bytes are the same
// on every platform.
#pragma once

#include <cstdio>

#include "dictionary/dictionary.h"

enum { NAMEMAX = 15 };   ///< room for a result file name and its terminator

/// Class file slot i belongs to code-table entry i; it is null for a
/// relationship code and for a file that could not be created.
extern FILE *outfp[NCODES];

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
