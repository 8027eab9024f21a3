// topolook's options: what the command line asks for, which options go
// together, the steps a run takes for them, and the one printer its
// answer goes to. The steps say every decision a run's steps take from
// the options; only this file's makeprinter() asks which output was
// chosen.
#pragma once

#include <memory>
#include <string>
#include <vector>

class printer;
struct output;

/// What each argument is.
enum class lookmode {
    names,     ///< each name's answer, or with -c its codes
    bycode,    ///< --code: a class by its code
    related,   ///< --related: the entries closest to each name
};

struct options {
    const char *dict = "TOPO.DIC";
    lookmode mode = lookmode::names;
    bool codes = false;    ///< -c
    bool quiet = false;    ///< -q
    bool json = false;     ///< --json
    bool csv = false;      ///< --csv
    bool wholename = false;   ///< --whole-name: a name longer than topo's prompt takes looked up whole
    bool count = false;    ///< -n: how many lines each file has, not the lines
    const char *dir = nullptr;        ///< -w DIR
    std::vector<std::string> names;   ///< as given, a final CR dropped and cut at a NUL
    std::vector<size_t> nameat;       ///< the word of the command line each name is
    /// Each option of the usage's table as the user typed it, and where,
    /// by its bit (options.cc): a usage error names them so.
    struct typedopt {
        size_t at = 0;
        std::string as;
    };
    enum { TYPEDMAX = 9 };   ///< the options of the table, one bit each (options.cc)
    typedopt typed[TYPEDMAX];
    bool fromstdin = false;           ///< - : names, or codes, from standard input
    bool entries = false;             ///< each entry found kept as read (a page shows it); no option sets it
    /// --related through a window (a server's; no option sets it): each
    /// name's entries from the kinfrom-th on, kinmost at most, handed out
    /// as they are found, never all kept (kinbycount()).
    bool kinwindow = false;
    size_t kinfrom = 0, kinmost = 0;
};

/// The steps of a run, as its options decide them.
struct steps {
    bool keepcodes;   ///< each name's codes are kept (all but -q alone)
    bool listcodes;   ///< its codes, or RELSHIP.DOC's lines, go to the printer
    bool scan;        ///< the dictionary is scanned for the class codes
    bool lines;       ///< the records carry line numbers
    bool explain;     ///< a name not answered is explained, a code suggested
    bool bycode;      ///< each ask is a code, its class listed (--code)
    bool kin;         ///< each name's entry is compared with every other (--related)
    bool classcodes;  ///< the codes listed are every code, not RELSHIP.DOC's alone (-c)
    bool writerel;    ///< a name's folder gets RELSHIP.DOC (all but --code)
};

/// Reads the command line into o. Returns -1 when the run goes on, or the
/// exit status once help, the version or a usage error has been said.
int parseoptions(int argc, char **argv, options *o);

/// The steps for o, a command line parseoptions() took.
steps stepsof(const options &o);

/// The printer o chose, writing to out: TAB lines, JSON lines, CSV rows,
/// counts, or nothing.
std::unique_ptr<printer> makeprinter(const options &o, output *out);

/// On a platform that hands names in a code page (conrecodes()), a
/// dictionary in UTF-8 is asked in UTF-8: the names of the command line
/// taken again as UTF-8, and the messages made by the UTF-8 rules.
void namesinutf8(options *o, int argc, char **argv);

/// Says a usage error: what, then the usage. Returns 2, its exit status.
int badusage(const std::string &what);
