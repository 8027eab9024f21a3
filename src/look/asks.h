// topolook's asks: the names (with --code, the codes) a run is given, read
// from the command line and standard input, each looked up once, and what
// each was answered.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "files/files.h"
#include "look/options.h"
#include "look/records.h"
#include "look/related.h"
#include "results/results.h"

/// The codes of a name and the file each fills: made only where they are
/// kept (not with -q alone), apart from the names, since every page a run
/// touches first costs it a fault and a batch of names should cost little
/// more than its pass.
struct answer {
    code_entry table[NCODES];
    char files[NCODES][NAMEMAX];
};

/// One name (with --code, one code) asked for, and its answer.
struct ask {
    std::string name;   ///< as looked up: a final CR dropped, cut at a NUL
    std::string key;    ///< name and '*'
    result res = result::notfound;
    int looked = NOTFOUND;         ///< lookup()'s own result, for the explanation
    int last = -1;                 ///< codes 0 to last, once found (not with -q alone)
    std::unique_ptr<answer> got;   ///< its codes, once found, unless -q alone
    bool hit = false;              ///< --code: some line holds it
    bool rel = false;              ///< --code: a relationship code, its entries listed
    int classes = 0;               ///< --related: its class codes
    kinask kins;                   ///< --related: its codes, and the entries found
    size_t kinfound = 0;           ///< --related: how many entries were listed
    size_t line = 0;               ///< with line numbers: where its lookup stopped
    std::string entry;             ///< with options::entries, its entry's line as cut
    std::string said;              ///< notacode: what is said of it after the code
    size_t inputline = 0;          ///< notacode: its line of standard input
    /// Found (with --related, also with too few class codes).
    bool answered() const { return res == result::found || res == result::fewclasses; }
    /// Not found or not coded by its lookup: explained.
    bool unknown() const { return res == result::notfound || res == result::notcoded; }
};

/// What decides the exit status: some ask not answered, and trouble.
struct outcome {
    bool missed = false;
    bool trouble = false;
    bool quiet = false;   ///< trouble kept in said, not said on standard error (a server's)
    std::string said;     ///< the last trouble, "what: why"
    int status() const { return trouble ? 2 : missed ? 1 : 0; }
    /// Says trouble on standard error, "topolook: what: why" (unless
    /// quiet), and remembers it.
    void fail(const std::string &what, const char *why);
};

/// A run's asks and the dictionary they are looked up in.
struct batch {
    const options &o;
    const steps &s;
    outcome &t;
    FILE *dict = nullptr;
    linewalk walk;
    std::vector<ask> asks;
    filestamp before;   ///< the dictionary when the lookups began
    bool stamped = false;

    batch(const options &opts, const steps &st, outcome &said) : o(opts), s(st), t(said) {}
    ~batch()
    {
        if (dict)
            fclose(dict);
    }
    batch(const batch &) = delete;
    batch &operator=(const batch &) = delete;
};

/// A name or code as topo takes a typed one: a NUL ends it, and without
/// one a final CR (the end of a CR LF line) is dropped.
std::string asname(const char *p, size_t n);

/// A code asked (--code) cut as a code field of an entry is: its first
/// CODEMAX bytes, then its marks (at its last '-', then at its last
/// apostrophe). False, with why (what is said after the code), for a code
/// that is empty once cut or that holds a '/', which no code field can.
bool ascode(std::string *code, std::string *why);

/// Opens the dictionary of b: a regular file, or standard input copied
/// once. False, said, when it cannot be read.
bool opendict(batch &b);

/// The asks of b: the names (or codes) of the command line, then those of
/// standard input, each once, in the order first given. Returns -1 when
/// the run goes on, or the exit status of a usage error or of standard
/// input not read, said.
int readasks(batch &b);

/// The lookups of every name, in one pass, in byte order of their keys;
/// with --code, each code as the only code of an entry. Their codes cut
/// and their files named. False when the dictionary could not be read.
bool lookups(batch &b);

/// True when the dictionary is not as it was when the lookups began: an
/// answer read from it may be wrong.
bool changed(const batch &b);

/// What a run says when the dictionary changed while it was read.
extern const char changedwhy[];


/// --related: the entries that share class codes with each name found
/// with two or more, in one scan from the dictionary's start. Returns 0,
/// or READERROR.
int findkin(batch &b);

/// --code after the scan: a code that no line holds has no entry.
void nohits(batch &b);
