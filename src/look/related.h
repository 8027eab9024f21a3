// --related: the entries of the dictionary that share class codes with a
// name's entry, found in one scan.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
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
    /// A pass of one count (kinbycount()): only > 0 hands the entries of
    /// exactly that many codes to emit, in line order, but the first skip
    /// of them and past keep of them, instead of keeping them in kin;
    /// only < 0 counts them alone. Either way counts[n] is how many
    /// entries share n codes.
    int only = 0;
    size_t skip = 0, keep = 0;
    void (*emit)(void *ctx, const kinentry &k) = nullptr;
    void *ctx = nullptr;
    size_t counts[NCODES + 1] = {};
};

/// Fills in the kin of every ask of asks in one scan of fp from its start,
/// through the walker w: a code stands in a line where topo's scan finds
/// it, each code counted once a line. Memory grows with the entries kept,
/// not with the dictionary. With lines, each entry's line is counted.
/// Returns 0, or READERROR.
int kinscan(FILE *fp, std::vector<kinask *> &asks, linewalk *w, bool lines = false);

/// The entries of ask's kin in their order (most codes first, ties in line
/// order), from the from-th on, most of them at most, each handed to
/// emit(ctx, entry, rank, total) as it is found, with rank its place in
/// the whole order and total how many there are; none is kept, so memory stays the same however many there are.
/// One pass counts them, one more for each count the window reaches.
/// Returns how many there are in all, or READERROR (as a negative).
long long kinbycount(FILE *fp, kinask *ask, linewalk *w, bool lines, size_t from, size_t most,
                     void (*emit)(void *ctx, const kinentry &k, size_t rank, size_t total), void *ctx);

/// The same for one ask, a line at a time with nextline() and strstr():
/// the plain form, the reference kinscan() must agree with.
int kinplain(FILE *fp, kinask *ask);
