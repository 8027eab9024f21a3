// topolook's printers: each takes the records of a run's answer (records.h)
// and writes them in one form: TAB lines, JSON lines, counts, or nothing at
// all. The options choose one (makeprinter()); the steps hand it every
// record and never ask which it is. A printer knows records alone: the
// scan reaches it through a hitsource (sink.h), which hands it each hit.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "look/records.h"

/// Standard output, gathered and written in blocks.
struct output {
    FILE *to = stdout;     ///< where it goes: standard output, or a test's file
    std::string text;
    std::string whole;     ///< where line() puts a line together
    bool tty = false;      ///< control bytes of a field shown as stand-ins
    bool closed = false;   ///< standard output was closed when the program started
    bool failed = false;   ///< a write failed
    int err = 0;           ///< its errno, kept from the write itself
    /// Where a block goes instead of to, when set (a server's answer):
    /// false when it could not be sent, which fails the output as a write
    /// does.
    bool (*send)(void *ctx, const char *p, size_t n) = nullptr;
    void *sendctx = nullptr;

    /// Room for a block and the line that fills it, once: grown step by
    /// step, the block would be copied and its pages touched anew each time.
    void reserve(void);

    /// Writes what is gathered when it fills a block, or with all whatever
    /// there is. Inline, as line() is: a scan may write a line for every
    /// line it reads.
    void flush(bool all)
    {
        if (text.empty() || (!all && text.size() < (1 << 16)))
            return;
        write();
    }

    /// Writes what is gathered, and empties it.
    void write(void);

    /// Everything out, the stream's own buffer too.
    void sync(void);

    /// Keeps the first failure's errno (EIO where there is none).
    void fail(int e);

    /// A line of fields, each escaped, separated by TABs.
    void row(std::initializer_list<std::pair<const char *, size_t>> fields);

    /// NAME<TAB>FIELD, or NAME<TAB>FILE<TAB>TEXT with file. Put together
    /// in place.
    void line(const std::string &name, const char *file, const char *p, size_t n);

    /// A line whose fields but the last are escaped and joined already,
    /// with the TAB after them, in the headlen bytes at head. Put together
    /// whole and appended once: a scan may write one for every line it
    /// reads.
    void line(const char *head, size_t headlen, const char *p, size_t n)
    {
        const size_t most = headlen + STANDINMAX * n + 1;
        if (whole.size() < most)
            whole.resize(most);
        char *const d = &whole[0];
        memcpy(d, head, headlen);
        size_t k = headlen + fieldcopy(p, n, tty, d + headlen);
        d[k++] = '\n';
        text.append(d, k);
        flush(false);
    }
};

class tabprinter;
class jsonprinter;
class csvprinter;
class countprinter;
class quietprinter;
class htmlprinter;
class fileprinter;

/// The form of the lines a printer writes.
enum class form { tab, json, csv };

enum class lookmode;

/// What runs a scan into a printer of each kind, so that each hit is a
/// call to that printer's own, not through a pointer: sink.h has the one
/// the steps use. Returns 0, or READERROR.
class hitsource {
public:
    virtual ~hitsource() {}
    virtual int into(tabprinter &p) = 0;
    virtual int into(jsonprinter &p) = 0;
    virtual int into(csvprinter &p) = 0;
    virtual int into(countprinter &p) = 0;
    virtual int into(quietprinter &p) = 0;
    virtual int into(htmlprinter &p) = 0;
    virtual int into(fileprinter &p) = 0;
};

/// The one printer of a run. The hits of a scan come through its kind's
/// own calls, beside the virtual ones:
///   static constexpr bool writes;   whether it writes hits at all (the
///                                   quiet printer only needs to know a
///                                   line holds the code)
///   void aim(const aimrec &);       the next target: what it keeps of it
///   void hit(size_t target, const hitrec &);   one hit of target
class printer {
public:
    virtual ~printer() {}
    virtual void code(const coderec &r) = 0;
    virtual void kin(const kinrec &r) = 0;
    virtual void folder(const folderrec &r) = 0;
    virtual void unanswered(const missrec &r) = 0;
    /// The scan, its hits put here by s. Returns 0, or READERROR.
    virtual int scan(hitsource &s) = 0;
    /// Each ask answered, once the scan is done, in the order given: for a
    /// printer that says what it gathered of them (the count).
    virtual void answered(const answerrec &) {}
    /// Every record has come.
    virtual void done(void) {}
    /// Whether the names in its explanations show UTF-8 as it is (see
    /// quotebytes()): on standard error as the locale says, in JSON always,
    /// so that --json does not depend on the locale.
    virtual bool utf8() const { return conutf8(); }
};

/// TAB lines on standard output: NAME<TAB>FILE<TAB>TEXT, a field's TAB,
/// CR, LF and backslash escaped (and on a terminal its controls shown as
/// stand-ins); names not answered said on standard error.
class tabprinter : public printer {
public:
    static constexpr bool writes = true;
    /// Lines to o; what is not answered said to said.
    explicit tabprinter(output *o, FILE *said = stderr) : out(o), msgs(said) {}
    void code(const coderec &r) override;
    void kin(const kinrec &r) override;
    void folder(const folderrec &r) override;
    void unanswered(const missrec &r) override;
    int scan(hitsource &s) override { return s.into(*this); }

    void aim(const aimrec &r);
    void hit(size_t target, const hitrec &r)
    {
        const head &h = heads[target];
        if (r.mark.sub) {
            char text[HITMAX];
            const size_t n = subtext(text, r.mark.sub, r.mark.sublen, r.shown, r.placelen);
            out->line(headtext.data() + h.at, h.len, text, n);
        }
        out->line(headtext.data() + h.at, h.len, r.shown, r.placelen);
    }

private:
    struct head {
        size_t at, len;   // NAME<TAB>FILE<TAB>, escaped, in headtext
    };
    output *out;
    FILE *msgs;
    std::string headtext;      // each target's head, escaped once before the scan
    std::vector<head> heads;   // by target
};

/// JSON lines on standard output, one object for each line of the TAB
/// answer and for each name or code not answered, from which every byte
/// of the TAB lines can be had back (json.h).
class jsonprinter : public printer {
public:
    static constexpr bool writes = true;
    /// asks: the asks are codes (--code); listing: -c, the codes of each
    /// entry.
    jsonprinter(output *o, bool asks, bool listing)
        : out(o), bycode(asks), askkey(asks ? "code" : "name"), listcodes(listing) {}
    void code(const coderec &r) override;
    void kin(const kinrec &r) override;
    void folder(const folderrec &r) override;
    void unanswered(const missrec &r) override;
    int scan(hitsource &s) override { return s.into(*this); }
    bool utf8() const override { return true; }

    void aim(const aimrec &r);
    /// A hit's objects: a hit that is no subclass hit and whose place and
    /// text are plain bytes (jsonplain()) put together in one piece, each
    /// other one by hitplain().
    void hit(size_t target, const hitrec &r)
    {
        if (r.mark.sub || !hitwhole(target, r))
            hitplain(target, r);
    }
    /// The same, member by member through a jsonline: the plain form, the
    /// reference hit() must always agree with.
    void hitplain(size_t target, const hitrec &r);

private:
    bool hitwhole(size_t target, const hitrec &r);
    output *out;
    bool bycode;
    const char *askkey;   // what an ask is called: "name" or "code"
    bool listcodes;
    /// By target: the opening members of its objects, the same for every
    /// hit (the ask, the file, the kind and the code), made once.
    struct heads {
        std::string hit, sub;   // a hit's object, a subclass line's
    };
    std::vector<heads> opened;
};

/// CSV on standard output (RFC 4180): the TAB printer's lines as rows of
/// the same fields, CR LF after each, a header row naming the columns
/// first; a field that holds a comma, a quote, a CR or an LF in quotes,
/// its quotes doubled; every other byte as it is, but on a terminal, where
/// a field's bytes are shown by standin() first. Names not answered said
/// on standard error, as the TAB printer says them.
class csvprinter : public printer {
public:
    static constexpr bool writes = true;
    /// mode and listing (-c) and folders (-w) choose the columns.
    csvprinter(output *o, lookmode mode, bool listing, bool folders, FILE *said = stderr);
    void code(const coderec &r) override;
    void kin(const kinrec &r) override;
    void folder(const folderrec &r) override;
    void unanswered(const missrec &r) override;
    int scan(hitsource &s) override { return s.into(*this); }
    void done(void) override { header(); }

    void aim(const aimrec &r);
    void hit(size_t target, const hitrec &r);

    /// The header row, once, before the first row.
    void header(void);
    /// A row of the given fields.
    void row(std::initializer_list<std::pair<const char *, size_t>> fields);

private:
    output *out;
    FILE *msgs;
    const char *columns;   // the header row, CR LF included
    bool headed = false;
    std::vector<std::string> heads;   // by target: its first two fields, made once
};

/// Appends the n bytes at p to out as a CSV field: in quotes, its quotes
/// doubled, when it holds a comma, a quote, a CR or an LF; with tty, its
/// bytes shown by standin() first.
void csvfield(const char *p, size_t n, bool tty, std::string *out);

/// How many lines each file topo writes for an ask has, instead of the
/// lines: NAME<TAB>FILE<TAB>N (a subclass hit is two lines), RELSHIP.DOC
/// first, then each class file in the order of the entry's codes; with
/// --code, CODE<TAB>FILE<TAB>N; with --json, an object a line; with
/// --csv, rows. Said once every hit is counted, in the order given; what
/// is not answered as the TAB printer or, with --json, the JSON printer
/// says it.
class countprinter : public printer {
public:
    static constexpr bool writes = true;
    countprinter(output *o, bool asks, form f, FILE *said = stderr)
        : out(o), msgs(said), bycode(asks), json(f == form::json), csv(f == form::csv) {}
    void code(const coderec &r) override;
    void kin(const kinrec &) override {}
    void folder(const folderrec &) override {}
    void unanswered(const missrec &r) override;
    int scan(hitsource &s) override { return s.into(*this); }
    void answered(const answerrec &r) override;
    bool utf8() const override { return json || conutf8(); }
    void done(void) override;

    void aim(const aimrec &r);
    void hit(size_t target, const hitrec &r) { counts[target] += r.mark.sub ? 2 : 1; }

private:
    void line(const std::string &asked, const char *file, size_t n);
    void header(void);

    output *out;
    FILE *msgs;
    bool bycode, json, csv;
    bool headed = false;
    std::vector<size_t> counts;                 // by target: the lines of its file
    std::vector<std::pair<int, size_t>> where;  // (its order, its target), sorted once the scan is done
    bool sorted = false;
    std::vector<std::pair<const std::string *, size_t>> relship;   // RELSHIP.DOC's lines, by ask
    size_t nextrel = 0;                         // the first of relship not said
};

/// Nothing but the folders -w wrote, listed as the TAB printer lists
/// them (scripts that ask -q -w read where the folders went): the exit
/// status says the rest.
class quietprinter : public printer {
public:
    static constexpr bool writes = false;
    explicit quietprinter(output *o) : out(o) {}
    void code(const coderec &) override {}
    void kin(const kinrec &) override {}
    void folder(const folderrec &r) override;
    void unanswered(const missrec &) override {}
    int scan(hitsource &s) override { return s.into(*this); }

    void aim(const aimrec &) {}
    void hit(size_t, const hitrec &) {}

private:
    output *out;
};
