// The checker's own: the state of a pass over the dictionary and the
// steps that share it. findings.cc says and holds back the findings,
// stops.cc models where each lookup stops, lines.cc holds the rules of one
// line, check.cc drives the passes. Not for use outside src/check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/check.h"
#include "dictionary/dictionary.h"
#include "vector/bits.h"

namespace checking {

// How a pass reads the dictionary.
enum passmode {
    COUNT,     // the first pass: counts, holds its findings back, keeps what it can
    COLLECT,   // only where the lookups stop, when the first pass kept neither list
    PRINT,     // says every finding, in line order
};

// A line larger than every line before it: the only kind of line where a
// lookup can stop short of its entry (see reach()).
struct record {
    uint64_t head;      // its first 8 bytes as one number, for a quick compare
    std::string text;   // as topo reads it
    size_t line;
    size_t blocked;     // the entries whose lookup stops here, not by the same name
    size_t first, last; // the first and the last of them
};

// What a pass knows of the lookups that stop early. Two ways to know it,
// and the one that takes less memory is used: the keys of the entries that
// cannot be found (few in a nearly sorted file), resolved at the line that
// does not sort below each as the lines go by; or the record lines (few in
// a shuffled file), in which each such entry's stop is looked up at once.
// The first pass keeps both while each is within SLACK of the other's
// count, so a sorted file keeps nothing beyond a few lines.
const size_t SLACK = 64;

// Findings the first pass holds back, since a later stop line may have to
// be said before them; past this many bytes it stops holding, and a
// printing pass says them all.
const size_t HELDMAX = 1 << 16;

struct checkstate {
    passmode mode;
    const char *name;
    findingsink out;
    checkcount *count;
    linewalk *walk;   // the caller's
    bool all;        // also say every entry that cannot be found
    bool quick;      // tell the usual entry's fields from the masks
    size_t line;     // the line being checked, from 1

    // The largest line so far, as topo reads it: a lookup stops at the
    // first line that does not sort below its key, so an entry whose key
    // this line does not sort below can never be reached. maxline points
    // into the walker's buffer, or at kept, where it is copied before the
    // walker moves the bytes it points at.
    const char *maxline;
    size_t maxlen;
    bool any;
    char kept[LINEMAX + 1 + OVERREAD];

    lineend firstend;   // the first line end of the file, to tell a mix
    size_t firstendline;
    bool mixsaid;

    size_t nrecords, nbad;   // record lines, entries that cannot be found
    bool keepkeys, keeprecords;
    std::multimap<std::string, size_t> keys;   // key of each entry that cannot be found, and its line
    std::vector<record> records;
    struct stop {
        size_t line;
        bool same;   // that line has the same name
    };
    std::map<size_t, stop> stops;   // resolved keys, by their entry's line, for saying them
    std::map<size_t, record> groups; // resolved keys, by their stop line: blocked, first, last

    // With the records: the entries whose lookup stops at a line of the
    // same name, and where, so the printing pass needs no search for the
    // others; while there are at most SLACK more of them than records.
    std::vector<std::pair<size_t, size_t>> sames;
    bool keepsames;
    size_t nextsame;   // in the printing pass: the next of them
    size_t nextrecord; // in the printing pass: the next record

    // The composed form (NFC) of each name so far that may have another
    // form (mayrecompose()): the first such name of each and its line, to
    // tell two names that look the same. Made anew each pass.
    std::unordered_map<std::string, std::pair<std::string, size_t>> forms;

    std::string held;   // the first pass's findings
    bool heldover;      // more than HELDMAX of them: not held
};

// One line as the checker looks at it: its bytes as the walker handed them
// out, and where in it the few bytes stand that ask for a closer look.
struct lineview {
    const char *p;     // the line; len bytes, cut of them as topo reads it
    size_t len, cut, whole;
    lineend end;
    linebits b;
    const char *star, *laststar;   // the first and the last '*', or null
    size_t keylen;                 // the name and its '*', 0 without '*'
};

// The findings (findings.cc).

const size_t SHOWMAX = 40;   ///< bytes of a line a finding quotes at most

/// Bytes as a quoted text in a finding: at most SHOWMAX of them, "..."
/// after the quote when there is more (more than n when more is set).
/// Anything but printable ASCII is shown as an escape, so a finding never
/// sends a control sequence to the terminal.
std::string quote(const char *p, size_t n, bool more = false);

/// Says a finding at the line being checked, "NAME:LINE: error: ..." or
/// "...: warning: ...", and counts it; the first pass holds its findings
/// back (up to HELDMAX bytes), since a later stop line may have to be said
/// before them, and a collecting pass says nothing.
void finding(checkstate &st, bool error, const char *fmt, ...) TOPO_PRINTF(3, 4);

// The model of where the lookups stop (stops.cc).

/// Reachability, by the largest line so far: returns true for an entry that
/// cannot be found. Keeps the record lines and the keys while they are kept,
/// and, with the records, where each such entry's lookup stops.
bool reach(checkstate &st, const lineview &v);

/// In the printing pass, with the keys: the lookups that stop at this line.
void stophere(checkstate &st, const lineview &v);

/// In the printing pass: where the lookup for the entry of this line stops.
checkstate::stop stopof(checkstate &st, const lineview &v);

/// In the printing pass, at a line where lookups stop: how many entries
/// cannot be found because of it, the first and the last.
void saystop(checkstate &st, const lineview &v);

// The rules of one line (lines.cc).

/// Looks at the line the walker handed out: the line scan.
void viewline(lineview &v, const linewalk &w);

/// Only what the lookups need of the line: its name.
void viewname(lineview &v, const linewalk &w);

/// What the bytes of the line do to topo's reading of it.
void checkbytes(checkstate &st, const lineview &v);

/// What topo makes of the line as an entry: whether it is one, whether the
/// lookup reaches it, its codes and its name.
void checkentry(checkstate &st, const lineview &v, bool unreachable);

/// LF and CR LF mixed: said once.
void checkend(checkstate &st, const lineview &v);

} // namespace checking
