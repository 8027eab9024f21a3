// What topolook's answer is made of: one record for each thing it says,
// handed by the run's steps to the one printer its options chose
// (printers.h). A record points at bytes its maker keeps; a printer uses
// them during the call only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "results/results.h"

/// What an ask was answered: found, or why it has no lines.
enum class result {
    found,        ///< answered (with --related, two class codes or more)
    notfound,     ///< no entry of its name
    notcoded,     ///< its entry has no codes
    toolong,      ///< longer than a typed name can be
    noentry,      ///< --code: no entry holds the code
    relcode,      ///< --code: a relationship code, which no class file lists
    fewclasses,   ///< --related: found, with fewer than two class codes
    notacode,     ///< --code: a line of standard input that cannot be asked as a code
    nokin,        ///< --related: found, and no entry shares two class codes with it
};

/// One entry that shares class codes with a name asked for (--related).
struct kinentry {
    int count;            ///< the class codes shared
    size_t line;          ///< its line, 1-based (0 from kinscan() without lines)
    std::string place;    ///< its place name: the bytes before its last '*'
    std::string codes;    ///< the codes shared, in the name's order, joined by '/'
};

/// A name suggested for a name not found: how far it is, its line, itself.
struct nearname {
    int d;
    size_t line;
    std::string name;
};

/// A class code suggested for a code no entry holds: one that entries
/// hold, within one edit of it, and how many entries hold it, counted as
/// the census counts them (once an entry).
struct codenear {
    std::string code;
    size_t entries;
};

/// A code of an entry and the file it fills (-c), or, without -c, a line
/// of RELSHIP.DOC: a relationship code of the entry.
struct coderec {
    const std::string &asked;   ///< the name asked
    const char *file;
    const char *code;
    bool isclass;
    size_t line;                ///< the entry's line, where lines are counted
};

/// A hit: the lines of a class file for one place that holds a code. A
/// subclass hit is two lines, "SUB - PLACE" and "PLACE".
struct hitrec {
    const std::string &asked;   ///< the name or the code asked
    const char *file;           ///< the class file
    const char *code;           ///< the class code
    const char *place;          ///< the place name as the dictionary has it
    const char *shown;          ///< as the class file has it: in capitals where marked
    size_t placelen;            ///< of both
    hitmark mark;
    size_t line;                ///< the place's line, where lines are counted
};

/// An entry that shares class codes with a name of --related.
struct kinrec {
    const std::string &asked;
    const kinentry &kin;
    size_t rank;    ///< its place in the order of the ask's entries, from 0
    size_t total;   ///< the ask's entries in all
};

/// Where the hits of one class code of one ask will go, said to a printer
/// before the scan, one after another: the n-th aimed is target n of its
/// hits.
struct aimrec {
    const std::string &asked;   ///< the name or the code asked
    const char *file;           ///< the class file
    int order;                  ///< the ask's place times NCODES, plus the code's entry
    const char *code;           ///< the class code
};

/// An ask answered, once the scan is done: its codes and the files they
/// fill, in the order of its entry, for a printer that says what it
/// gathered of its answer (the count).
struct answerrec {
    const std::string &asked;
    int order;                        ///< the ask's place times NCODES: entry i's target is order + i
    const code_entry *table;          ///< its codes 0 to last
    int last;
    const char (*files)[NAMEMAX];     ///< the file of each
};

/// A name's result folder of -w, written and swapped in.
struct folderrec {
    const std::string &asked;
    const std::string &path;   ///< DIR/NAME
};

/// A name or code not answered, or answered without lines.
struct missrec {
    const std::string &asked;
    result why;
    const std::string &explanation;            ///< the sentence said
    const std::vector<nearname> &nearest;      ///< names suggested, nearest first
    const std::vector<codenear> &codes;        ///< --code: codes suggested, most entries first
    size_t line;                               ///< where its lookup stopped; 0 for none
};

/// What the result of a missrec is called in the answer.
const char *resultname(result r);
