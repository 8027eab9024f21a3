// topolook's records as pages: the printers a server's pages are made by,
// beside the TAB and JSON ones (printers.h), and the escaping every byte
// of the dictionary goes through on its way into a page.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "look/printers.h"

/// Appends the n bytes at p to out as text of a page: shown by the rule of
/// messages (pathbytes(), UTF-8 as it is where it is shown, every other
/// byte outside printable ASCII as \xHH), then '&', '<', '>', '"' and '\''
/// as character references, so that no byte of the dictionary is ever
/// markup, in an element or in an attribute's quotes.
void htmltext(const char *p, size_t n, std::string *out);
inline void htmltext(const std::string &s, std::string *out) { htmltext(s.data(), s.size(), out); }

/// Appends the n bytes at p to out percent-encoded, every byte but the
/// unreserved ones (A-Z, a-z, 0-9, '-', '.', '_', '~'): a path segment or
/// a query's value that stands for exactly those bytes.
void urlbytes(const char *p, size_t n, std::string *out);
inline void urlbytes(const std::string &s, std::string *out) { urlbytes(s.data(), s.size(), out); }

/// The bytes a path segment or a query's value stands for, into out: each
/// %XX one byte; false for a '%' without two hexadecimal digits after it.
/// With plus, a '+' is a blank (a form's query). urlbytes() of any bytes
/// reads back as them.
bool urldecode(const std::string &s, bool plus, std::string *out);

enum { PAGELINES = 1000 };   ///< the lines of each file a page shows at most

/// The answer of an ask as a part of a page, written once every record
/// has come (done(), or unanswered() after it): a name's relationship
/// codes and, for each class code, its file, how many lines the file has
/// and those of them the page shows (page from 0: the lines from
/// page * PAGELINES on, PAGELINES at most), each place a link to its
/// name's page and each code to its class's; with --related, the entries
/// that share class codes with it, paged as well; a name or code not
/// answered, its explanation and the names or codes suggested, as links.
/// Lines beyond the page are counted, not kept.
class htmlprinter : public printer {
public:
    static constexpr bool writes = true;
    /// bycode: the asks are codes; page: which page of each file; kinmost:
    /// the relatives a page shows at most (a name's page shows the
    /// closest few).
    htmlprinter(output *o, bool bycode, size_t page, size_t kinmost = PAGELINES)
        : out(o), codes(bycode), from(page * PAGELINES), kinrows_most(kinmost) {}
    void code(const coderec &r) override;
    void kin(const kinrec &r) override;
    void folder(const folderrec &) override {}
    void unanswered(const missrec &r) override;
    int scan(hitsource &s) override { return s.into(*this); }
    void done(void) override;
    bool utf8() const override { return true; }

    void aim(const aimrec &r);
    void hit(size_t target, const hitrec &r);

    /// Whether some file, or the relatives, had lines beyond this page.
    bool more() const { return beyond; }

private:
    struct target {
        std::string asked, file, code;
        int order;
        size_t lines = 0;   // all of them
        std::string shown;  // those the page shows, as list items
    };
    void keep(std::string *to, size_t *lines, bool sub, const hitrec &r);
    output *out;
    bool codes;
    size_t from;
    size_t kinrows_most;
    bool beyond = false;
    std::vector<target> targets;
    std::vector<std::string> rels;   // the asked name's relationship codes
    std::string relasked;
    size_t kins = 0;
    std::string kinrows;
};

/// One result file of one ask, byte for byte as topo writes it: RELSHIP.DOC
/// (its relationship codes, from code()) or the class file named (its
/// hits), CR LF after each line.
class fileprinter : public printer {
public:
    static constexpr bool writes = true;
    fileprinter(output *o, const std::string &name) : out(o), file(name) {}
    void code(const coderec &r) override;
    void kin(const kinrec &) override {}
    void folder(const folderrec &) override {}
    void unanswered(const missrec &) override {}
    int scan(hitsource &s) override { return s.into(*this); }

    void aim(const aimrec &r) { wanted.push_back(file == r.file); }
    void hit(size_t target, const hitrec &r);

private:
    output *out;
    std::string file;
    std::vector<bool> wanted;   // by target
};
