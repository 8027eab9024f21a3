// What topolook's answer is made of: one record for each thing it says,
// handed by the run's steps to the one printer its options chose
// (printers.h). A record points at bytes its maker keeps; a printer uses
// them during the call only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "look/asks.h"
#include "look/explain.h"
#include "look/look.h"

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
    const relative &kin;
};

/// A name's result folder of -w, written and swapped in.
struct dirrec {
    const std::string &asked;
    const std::string &dir;
};

/// A name or code not answered, or answered without lines.
struct missrec {
    const std::string &asked;
    result why;
    const std::string &explanation;            ///< the sentence said
    const std::vector<miss::near> &nearest;    ///< names suggested, nearest first
    const std::vector<codenear> &codes;        ///< --code: codes suggested, most entries first
    size_t line;                               ///< where its lookup stopped; 0 for none
};

/// What the result of a missrec is called in the answer.
const char *resultname(result r);
