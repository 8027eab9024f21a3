// topolook's printers: each takes the records of a run's answer (records.h)
// and writes them in one form: TAB lines, JSON lines, or nothing at all.
// The options choose one (makeprinter()); the steps hand it every record
// and never ask which it is.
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
#include "look/sink.h"

/// Standard output, gathered and written in blocks.
struct output {
    FILE *to = stdout;     ///< where it goes: standard output, or a test's file
    std::string text;
    std::string whole;     ///< where line() puts a line together
    bool tty = false;      ///< control bytes of a field shown as stand-ins
    bool closed = false;   ///< standard output was closed when the program started
    bool failed = false;   ///< a write failed
    int err = 0;           ///< its errno, kept from the write itself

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

/// The one printer of a run.
class printer {
public:
    virtual ~printer() {}
    virtual void code(const coderec &r) = 0;
    virtual void kin(const kinrec &r) = 0;
    virtual void dir(const dirrec &r) = 0;
    virtual void unanswered(const missrec &r) = 0;
    /// The scan of the asks of b, its hits put here. Returns 0, or
    /// READERROR.
    virtual int scan(batch &b) = 0;
    /// Every answer's record has come: for a printer that says what it
    /// gathered of them (the count), in the order of the asks of b.
    virtual void done(const batch &) {}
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
    static constexpr bool lines = true;
    /// Lines to o; what is not answered said to said.
    explicit tabprinter(output *o, FILE *said = stderr) : out(o), msgs(said) {}
    void code(const coderec &r) override;
    void kin(const kinrec &r) override;
    void dir(const dirrec &r) override;
    void unanswered(const missrec &r) override;
    int scan(batch &b) override { return scanwith(b, *this); }

    bool wants(const ask &) const { return true; }
    void aim(hitto &t);
    void put(const hitto &t, const hitrec &r)
    {
        if (r.mark.sub) {
            char text[HITMAX];
            const size_t n = subtext(text, r.mark.sub, r.mark.sublen, r.shown, r.placelen);
            out->line(heads.data() + t.head, t.headlen, text, n);
        }
        out->line(heads.data() + t.head, t.headlen, r.shown, r.placelen);
    }

private:
    output *out;
    FILE *msgs;
    std::string heads;     // each target's head, escaped once before the scan
};

/// JSON lines on standard output, one object for each line of the TAB
/// answer and for each name or code not answered, from which every byte
/// of the TAB lines can be had back (json.cc).
class jsonprinter : public printer {
public:
    static constexpr bool lines = true;
    /// asks: the asks are codes (--code); listing: -c, the codes of each
    /// entry.
    jsonprinter(output *o, bool asks, bool listing)
        : out(o), bycode(asks), askkey(asks ? "code" : "name"), listcodes(listing) {}
    void code(const coderec &r) override;
    void kin(const kinrec &r) override;
    void dir(const dirrec &r) override;
    void unanswered(const missrec &r) override;
    int scan(batch &b) override { return scanwith(b, *this); }
    bool utf8() const override { return true; }

    bool wants(const ask &) const { return true; }
    void aim(hitto &) {}
    void put(const hitto &t, const hitrec &r);

private:
    output *out;
    bool bycode;
    const char *askkey;   // what an ask is called: "name" or "code"
    bool listcodes;
};

/// How many lines each file topo writes for an ask has, instead of the
/// lines: NAME<TAB>FILE<TAB>N (a subclass hit is two lines), RELSHIP.DOC
/// first, then each class file in the order of the entry's codes; with
/// --code, CODE<TAB>FILE<TAB>N; with --json, an object a line. Said once
/// every hit is counted, in the order given; what is not answered as the
/// TAB printer says it.
class countprinter : public printer {
public:
    static constexpr bool lines = true;
    countprinter(output *o, bool asks, bool asjson) : out(o), bycode(asks), json(asjson), tab(o) {}
    void code(const coderec &r) override;
    void kin(const kinrec &) override {}
    void dir(const dirrec &) override {}
    void unanswered(const missrec &r) override;
    int scan(batch &b) override { return scanwith(b, *this); }
    void done(const batch &b) override;
    bool utf8() const override { return json || conutf8(); }

    bool wants(const ask &) const { return true; }
    void aim(hitto &t);
    void put(const hitto &t, const hitrec &r) { counts[t.head] += r.mark.sub ? 2 : 1; }

private:
    void line(const std::string &asked, const char *file, size_t n);

    output *out;
    bool bycode, json;
    tabprinter tab;
    std::vector<size_t> counts;                 // by target: the lines of its file
    std::vector<std::pair<int, size_t>> where;  // (ask * NCODES + entry, its count), in the order aimed
    std::vector<std::pair<const std::string *, size_t>> relship;   // RELSHIP.DOC's lines, by ask
};

/// Nothing but the folders -w wrote, listed as the TAB printer lists
/// them (scripts that ask -q -w read where the folders went): the exit
/// status says the rest.
class quietprinter : public printer {
public:
    static constexpr bool lines = false;
    explicit quietprinter(output *o) : tab(o) {}
    void code(const coderec &) override {}
    void kin(const kinrec &) override {}
    void dir(const dirrec &r) override { tab.dir(r); }
    void unanswered(const missrec &) override {}
    int scan(batch &b) override { return scanwith(b, *this); }

    bool wants(const ask &) const { return true; }
    void aim(hitto &) {}
    void put(const hitto &, const hitrec &) {}

private:
    tabprinter tab;
};
