// --related: the entries of the dictionary that share class codes with a
// name's entry, found in one scan.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "look/records.h"

struct code_entry;
struct linewalk;

/// A name of --related: its key and its entry's codes as the scan takes
/// them (cutcodes()); kin is filled in.
struct kinask {
    std::string key;             ///< name and '*'
    const code_entry *table;     ///< entries 0 to last
    int last;
    std::vector<kinentry> kin;   ///< the entries where two or more of its class codes
                                 ///< stand, but its own (the first line that begins
                                 ///< with key), most codes first, ties in line order
};

/// Fills in the kin of every ask of asks in one scan of fp from its start,
/// through the walker w: a code stands in a line where topo's scan finds
/// it, each code counted once a line. Memory grows with the entries kept,
/// not with the dictionary. With lines, each entry's line is counted.
/// Returns 0, or READERROR.
int kinscan(FILE *fp, std::vector<kinask *> &asks, linewalk *w, bool lines = false);

/// The same for one ask, a line at a time with nextline() and strstr():
/// the plain form, the reference kinscan() must agree with.
int kinplain(FILE *fp, kinask *ask);
