// topolook's printers, and the output block the TAB and JSON ones write.
#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "look/printers.h"

// Turns the records of a run into lines of text, gathered in one shared block and handed to stdio
// once it holds 65536 bytes. For the TAB and count printers aim() must come before the put() calls
// of a target, because it stores the offset or index that put() uses. The TAB and JSON printers
// write each hit as it comes, while the count printer only adds up and writes its totals in
// done(). A failed write stops nothing here: the first error is kept in the output, to be read
// after sync().
const char *resultname(result r)
{
    switch (r) {
    case result::found:
        break;
    case result::notfound:
        return "not found";
    case result::notcoded:
        return "not coded";
    case result::toolong:
        return "too long";
    case result::noentry:
        return "no entry";
    case result::relcode:
        return "relationship code";
    case result::fewclasses:
        return "too few class codes";
    case result::notacode:
        return "not a code";
    }
    return "found";
}

// flush() leaves at most 65535 bytes waiting, so the block plus one long line decides the size.
void output::reserve(void)
{
    text.reserve((1 << 16) + 4 * size_t{LINEBUF});
}

void output::write(void)
{
    if (closed) {
        fail(EBADF);   // what was written would go nowhere
    } else if (fwrite(text.data(), 1, text.size(), to) != text.size()) {
        fail(errno);
    }
    // Emptied after a failure too, so that a run whose output is broken does not gather text
    // without end.
    text.clear();
}

void output::sync(void)
{
    flush(true);
    // ferror() also reports an error from an earlier write; fail() then keeps the errno stored at
    // that time.
    if (fflush(to) != 0 || ferror(to))
        fail(errno);
}

void output::fail(int e)
{
    if (!failed) {
        failed = true;
        // An errno of 0 becomes EIO, so err is never 0 once failed is set.
        err = e != 0 ? e : EIO;
    }
}

void output::row(std::initializer_list<std::pair<const char *, size_t>> fields)
{
    const char *sep = "";
    for (const auto &f : fields) {
        text += sep;
        field(f.first, f.second, tty, &text);
        sep = "\t";
    }
    text += '\n';
    flush(false);
}

void output::line(const std::string &name, const char *file, const char *p, size_t n)
{
    const size_t filelen = file ? strlen(file) : 0;
    const size_t at = text.size();
    // Grown first to the worst case, every byte of name and text taking STANDINMAX bytes, with 3
    // more for two TABs and the newline. file is copied unescaped, so it counts once.
    text.resize(at + STANDINMAX * (name.size() + n) + filelen + 3);
    // Taken only after the resize, which may move the block.
    char *const start = &text[at];
    char *d = start + fieldinto(name.data(), name.size(), tty, start);
    *d++ = '\t';
    if (file) {
        memcpy(d, file, filelen);
        d += filelen;
        *d++ = '\t';
    }
    d += fieldinto(p, n, tty, d);
    *d++ = '\n';
    // Cuts the unused room off: a name of 4 bytes, a file of 5 and a text of 10, none escaped,
    // leave 4+1+5+1+10+1 = 22 bytes.
    text.resize(at + static_cast<size_t>(d - start));
    flush(false);
}

// The TAB printer.

void tabprinter::code(const coderec &r)
{
    out->line(r.asked, r.file, r.code, strlen(r.code));
}

void tabprinter::kin(const kinrec &r)
{
    const relative &k = r.kin;
    const std::string n = std::to_string(k.count);
    out->row({{r.asked.data(), r.asked.size()}, {n.data(), n.size()},
              {k.place.data(), k.place.size()}, {k.codes.data(), k.codes.size()}});
}

void tabprinter::dir(const dirrec &r)
{
    out->line(r.asked, nullptr, r.dir.data(), r.dir.size());
}

void tabprinter::unanswered(const missrec &r)
{
    out->sync();   // the answer so far first, so the two streams keep their order
    fprintf(msgs, "topolook: %s\n", r.explanation.c_str());
}

void tabprinter::aim(hitto &t)
{
    const ask &a = *t.a;
    // An offset, not a pointer, since heads may move as later targets are added.
    t.head = heads.size();
    field(a.name.data(), a.name.size(), out->tty, &heads);
    heads += '\t';
    heads += a.got->files[t.slot];
    heads += '\t';
    // Counts the final TAB too, so put() has only the text and the newline to add.
    t.headlen = heads.size() - t.head;
}

// The JSON printer: every object's keys in the order the TAB line has its
// fields, then what the TAB line leaves to be worked out.

void jsonprinter::code(const coderec &r)
{
    jsonline j(&out->text);
    j.bytes(askkey, r.asked).bytes("file", r.file, strlen(r.file));
    const size_t codelen = strlen(r.code);
    if (listcodes) {
        j.bytes("code", r.code, codelen).bytes("kind", r.isclass ? "class" : "relationship", r.isclass ? 5 : 12);
    } else {
        // RELSHIP.DOC's line of the entry: its place is the name.
        j.bytes("kind", "relationship", 12).bytes("code", r.code, codelen).bytes("place", r.asked);
        j.bytes("text", r.code, codelen).flag("capitals", false).null("subclass").number("line", r.line);
    }
    j.end();
    out->flush(false);
}

void jsonprinter::kin(const kinrec &r)
{
    const relative &k = r.kin;
    jsonline j(&out->text);
    j.bytes(askkey, r.asked).number("count", static_cast<size_t>(k.count)).bytes("place", k.place);
    j.array("codes");
    // With <= the last piece is still taken, and an empty string gives one empty item. For "A/B",
    // at goes 0, 2, 4: items A and B, then 4 > 3 ends the loop.
    for (size_t at = 0; at <= k.codes.size();) {
        size_t slash = k.codes.find('/', at);
        if (slash == std::string::npos)
            slash = k.codes.size();
        j.item(k.codes.data() + at, slash - at);
        at = slash + 1;
    }
    j.close().number("line", k.line).end();
    out->flush(false);
}

void jsonprinter::dir(const dirrec &r)
{
    jsonline j(&out->text);
    j.bytes(askkey, r.asked).bytes("dir", r.dir).end();
    out->flush(false);
}

void jsonprinter::unanswered(const missrec &r)
{
    const char *name = resultname(r.why);
    jsonline j(&out->text);
    j.bytes(askkey, r.asked).bytes("result", name, strlen(name)).bytes("explanation", r.explanation);
    j.array("suggestions");
    for (const miss::near &n : r.nearest)
        j.object().bytes("name", n.name).number("line", n.line).close();
    for (const codenear &c : r.codes)
        j.object().bytes("code", c.code).number("entries", c.entries).close();
    j.close();
    if (r.line)
        j.number("line", r.line);
    else
        j.null("line");
    j.end();
    out->flush(false);
}

void jsonprinter::put(const hitto &, const hitrec &r)
{
    
    const size_t filelen = strlen(r.file);
    char subline[HITMAX];
    const size_t sublen = r.mark.sub ? subtext(subline, r.mark.sub, r.mark.sublen, r.shown, r.placelen) : 0;
    // A subclass hit runs twice, sub 1 and then 0, giving its "SUB - PLACE" object before the
    // plain one, the order the TAB printer uses. Any other hit runs once, and subline is not read.
    for (int sub = r.mark.sub ? 1 : 0; sub >= 0; sub--) {
        jsonline j(&out->text);
        j.bytes(askkey, r.asked).bytes("file", r.file, filelen);
        j.bytes("kind", sub ? "subclass" : "class", sub ? 8 : 5);
        if (!bycode)
            j.bytes("code", r.code, strlen(r.code));
        if (sub)
            j.bytes("place", r.place, r.placelen).bytes("text", subline, sublen);
        else
            j.bytes("place", r.place, r.placelen).bytes("text", r.shown, r.placelen);
        j.flag("capitals", r.mark.capitals);
        if (sub)
            j.bytes("subclass", r.mark.sub, r.mark.sublen);
        else
            j.null("subclass");
        j.number("line", r.line);
        j.end();
        out->flush(false);
    }
}

// The count printer.

void countprinter::code(const coderec &r)
{
    // Only RELSHIP.DOC's lines come as code records: one a relationship
    // code. They come ask after ask.
    if (relship.empty() || relship.back().first != &r.asked)
        relship.push_back({&r.asked, 0});
    // Asks are told apart by the address of their name, not its text, so a name given twice keeps
    // two counts. The asks must therefore not move between here and done().
    relship.back().second++;
}

void countprinter::unanswered(const missrec &r)
{
    if (json) {
        jsonprinter(out, bycode, false).unanswered(r);
        return;
    }
    tab.unanswered(r);
}

void countprinter::aim(hitto &t)
{
    // head is here an index into counts, where the TAB printer keeps a byte offset.
    t.head = counts.size();
    counts.push_back(0);
    where.push_back({t.who, t.head});
}

void countprinter::line(const std::string &asked, const char *file, size_t n)
{
    const std::string count = std::to_string(n);
    if (json) {
        jsonline j(&out->text);
        j.bytes(bycode ? "code" : "name", asked).bytes("file", file, strlen(file)).number("count", n).end();
        out->flush(false);
    } else {
        out->line(asked, file, count.data(), count.size());
    }
}

void countprinter::done(const batch &b)
{
    // Sorted by who, so that each count can be found by binary search below.
    std::sort(where.begin(), where.end());
    size_t next = 0;   // of relship, whose asks come in the order given
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        if (!a.answered() || !a.got)
            continue;
        if (!bycode) {
            size_t rel = 0;
            // Only asks with a relationship code have an entry, so next moves on a match alone.
            // With entries for the first and third of three asks, the second gets 0 and the third
            // still finds its own.
            if (next < relship.size() && relship[next].first == &a.name)
                rel = relship[next++].second;
            line(a.name, relname, rel);
        }
        for (int i = 0; i <= a.last; i++) {
            if (!isclasscode(a.got->table[i].text))
                continue;
            // The same number aim() stored from t.who: ask 2, entry 3 gives 2 * NCODES + 3.
            const int who = static_cast<int>(k) * NCODES + i;
            // Paired with 0, the lowest index, the search stops at the first count of who. A file
            // that was never aimed at is still listed, with 0.
            auto at = std::lower_bound(where.begin(), where.end(), std::make_pair(who, size_t{0}));
            line(a.name, a.got->files[i], at != where.end() && at->first == who ? counts[at->second] : 0);
        }
    }
}
