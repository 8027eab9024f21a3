// A run's asks not answered: why, found by one more pass over the
// dictionary, and said as records to the run's printer.
#pragma once

#include <string>
#include <vector>

#include "look/asks.h"
#include "look/printers.h"
#include "look/records.h"

struct linewalk;

/// A name that was not answered, and what one more pass over the
/// dictionary finds to say why.
struct miss {
    std::string name;    ///< as looked up
    std::string key;     ///< name and '*'
    int looked;          ///< its lookup's result: NOTFOUND, NOTCODED or ENDOFFILE

    size_t stopline = 0;       ///< where its lookup stops (NOTCODED: its entry)
    std::string stoptext;      ///< that line's name, or the line when it has no '*'
    /// NOTFOUND: the lines below stopline that are its entry, each with
    /// its text (as the sort compares it) and whether it has codes.
    struct entry {
        size_t line;
        std::string text;
        bool coded;
    };
    std::vector<entry> entered;
    size_t beforeline = 0;     ///< the entry before the place it would stand
    std::string beforename;
    size_t afterline = 0;      ///< the entry at that place, the stop line
    std::string aftername;
    std::vector<nearname> nearest;   ///< the nearest names found, nearest first, three at most
    /// The first entry whose name is this one once both are in Unicode's
    /// composed form (NFC): its line (0 for none), and whether its own
    /// form is the composed one. It is suggested first.
    size_t otherline = 0;
    std::string othername;
    bool othercomposed = false;
};

enum { NEARMAX = 3 };   ///< suggestions at most

/// How explain() finds the names near a name asked: NEARPAIRS compares
/// every line's name with every name asked, the plain form and the
/// reference; NEARINDEX looks each line's name up in an index of the forms
/// of the names asked with bytes taken out; NEARAUTO the index from
/// INDEXFROM names on, where it costs less. Both find the same.
enum { NEARAUTO, NEARPAIRS, NEARINDEX, INDEXFROM = 24 };

/// The pass that explains: reads fp from its position, every line, and
/// fills in every miss of misses, which are in byte order of their keys,
/// each key once. Suggestions are names the lookup finds (no line before
/// them stops it, and they have codes) that can be given as a NAME (none
/// ends in a CR, which would be dropped) of at most WORDMAX bytes within
/// nearlimit() of the name, nearest first, ties in line order. Reads
/// through the walker w. Returns 0, or READERROR.
int explain(FILE *fp, const std::vector<miss *> &misses, linewalk *w, int method = NEARAUTO);

/// The explanation of m, without the program's name in front and without a
/// line end, the names quoted as quotebytes() quotes them (with utf8, as it
/// shows UTF-8); dictname is the dictionary as the user named it, for the
/// cure.
std::string explanation(const miss &m, const char *dictname, bool utf8 = false);


/// Why each ask of b not found or not coded was not: into (*why)[k] for
/// ask k, why already as long as the asks, the entries of the other asks
/// left as they are. One pass from the dictionary's start, the misses in
/// byte order of their keys. Returns 0, READERROR, or ENDOFFILE when the
/// dictionary changed meanwhile; nothing is said.
int explainmisses(batch &b, std::vector<miss> *why);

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
