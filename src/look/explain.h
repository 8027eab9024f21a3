// A run's asks not answered: why, found by one more pass over the
// dictionary, and said as records to the run's printer.
#pragma once

#include <string>
#include <vector>

#include "look/asks.h"
#include "look/look.h"

class printer;

/// Why each ask of b not found or not coded was not, into why (one entry
/// for each ask):
/// one pass from the dictionary's start. Returns 0, READERROR, or
/// ENDOFFILE when the dictionary changed meanwhile; nothing is said.
int explainmisses(batch &b, std::vector<miss> *why);

/// A class code suggested for a code no entry holds: one that entries
/// hold, within one edit of it, and how many entries hold it, counted as
/// the census counts them (once an entry).
struct codenear {
    std::string code;
    size_t entries;
};

enum { CODENEARMAX = 3 };   ///< codes suggested at most

/// For each --code ask that no entry holds, into near (one list for each
/// ask): the class codes within one edit of it that stand in the
/// dictionary, most entries first, ties in byte order, CODENEARMAX at
/// most. One pass from the dictionary's start, made only when some code
/// has no entry. Returns 0, READERROR, or ENDOFFILE when the dictionary
/// changed meanwhile; nothing is said.
int suggestcodes(batch &b, std::vector<std::vector<codenear>> *near);

/// Each ask not answered, or answered without lines, as a record to p, in
/// the order given; why as explainmisses() left it, codes as
/// suggestcodes() did.
void tellmisses(const batch &b, const std::vector<miss> &why, const std::vector<std::vector<codenear>> &codes,
                printer &p);
