// topolook's printers, and the output block the TAB and JSON ones write.
#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "look/json.h"
#include "look/options.h"
#include "look/printers.h"

// Gives the words that jsonmiss() writes as the "result" member. The switch has no default label,
// so a compiler that checks enum switches can point out a value left without words; found leaves
// the switch and is answered after it.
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
    case result::nokin:
        return "no relative";
    }
    return "found";
}

// A record is appended whole before flush() is asked, so the text can run past a block of 64 KiB;
// the extra four LINEBUF take that overrun without moving the string. A longer record only makes
// it grow.
void output::reserve(void)
{
    text.reserve((1 << 16) + 4 * size_t{LINEBUF});
}

// Hands the block to the sender, or else to the stream. The text is cleared whatever happened, so
// after a failure the run can go on without the block growing.
void output::write(void)
{
    if (send) {
        // Once anything has failed the sender is not called again; the block is dropped.
        if (!failed && !send(sendctx, text.data(), text.size()))
            fail(EPIPE);
    } else if (closed) {
        fail(EBADF);   // what was written would go nowhere
    } else if (fwrite(text.data(), 1, text.size(), to) != text.size()) {
        fail(errno);
    }
    text.clear();
}

// Pushes out what is held, through the stream's own buffer too. A sender has no stream to flush.
// ferror() also catches an error left by an earlier write, where errno may say nothing of use.
void output::sync(void)
{
    flush(true);
    if (!send && (fflush(to) != 0 || ferror(to)))
        fail(errno);
}

void output::fail(int e)
{
    // The first failure is the one kept, since later ones often only follow from it. An errno of 0
    // becomes EIO, so that err always names an error once failed is set.
    if (!failed) {
        failed = true;
        err = e != 0 ? e : EIO;
    }
}

void output::row(std::initializer_list<std::pair<const char *, size_t>> fields)
{
    // Empty before the first field and a TAB from then on, so two fields a and b give a, TAB, b,
    // line end.
    const char *sep = "";
    for (const auto &f : fields) {
        text += sep;
        field(f.first, f.second, tty, &text);
        sep = "\t";
    }
    text += '\n';
    flush(false);
}

// Writes a line straight into the block, without strings in between. A null file leaves out its
// column together with its TAB, as tabfolder() needs.
void output::line(const std::string &name, const char *file, const char *p, size_t n)
{
    const size_t filelen = file ? strlen(file) : 0;
    const size_t at = text.size();
    // Room for the worst case: STANDINMAX bytes for each byte of the name and the text, the file
    // name as it is, and 3 for two TABs and the line end. With a name of 3 bytes, a file name of
    // 11 and a text of 5 that is 8 * STANDINMAX + 14.
    text.resize(at + STANDINMAX * (name.size() + n) + filelen + 3);
    // Taken after the resize, which may move the string. Nothing may be appended to text until the
    // line is finished, or start and d would point into freed memory.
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
    // Cuts off the part of the worst case that was not used.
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
    const kinentry &k = r.kin;
    // Kept in a variable because row() is given pointers only; the digits must live until it
    // returns.
    const std::string n = std::to_string(k.count);
    out->row({{r.asked.data(), r.asked.size()}, {n.data(), n.size()},
              {k.place.data(), k.place.size()}, {k.codes.data(), k.codes.size()}});
}

namespace {

// The lines each form writes, for the printers that share them.

void tabfolder(output *out, const folderrec &r)
{
    out->line(r.asked, nullptr, r.path.data(), r.path.size());
}

void tabmiss(output *out, FILE *msgs, const missrec &r)
{
    out->sync();   // the answer so far first, so the two streams keep their order
    fprintf(msgs, "topolook: %s\n", r.explanation.c_str());
}

// The object for an ask not answered. Near names and near codes go into the one array, which is
// there even when empty, so a reader finds the same keys each time.
void jsonmiss(output *out, const char *askkey, const missrec &r)
{
    const char *name = resultname(r.why);
    jsonline j(&out->text);
    j.bytes(askkey, r.asked).bytes("result", name, strlen(name)).bytes("explanation", r.explanation);
    j.array("suggestions");
    for (const nearname &n : r.nearest)
        j.object().bytes("name", n.name).number("line", n.line).close();
    for (const codenear &c : r.codes)
        j.object().bytes("code", c.code).number("entries", c.entries).close();
    j.close();
    // Lines count from 1, so 0 stands for no line and is written as null.
    if (r.line)
        j.number("line", r.line);
    else
        j.null("line");
    j.end();
    out->flush(false);
}

} // namespace

void tabprinter::folder(const folderrec &r)
{
    tabfolder(out, r);
}

void tabprinter::unanswered(const missrec &r)
{
    tabmiss(out, msgs, r);
}

// Makes the start of a target's lines, name, file and both TABs, once instead of at each hit.
void tabprinter::aim(const aimrec &r)
{
    const size_t at = headtext.size();
    field(r.asked.data(), r.asked.size(), out->tty, &headtext);
    headtext += '\t';
    headtext += r.file;
    headtext += '\t';
    // An offset and a length, not a pointer, because headtext may move as later targets are added.
    // A first target "ab" with file "X.DOC" gives offset 0 and length 9.
    heads.push_back({at, headtext.size() - at});
}

// The JSON printer: every object's keys in the order the TAB line has its
// fields, then what the TAB line leaves to be worked out.

void jsonprinter::code(const coderec &r)
{
    jsonline j(&out->text);
    j.bytes(askkey, r.asked).bytes("file", r.file, strlen(r.file));
    const size_t codelen = strlen(r.code);
    // The lengths 5 and 12 are those of "class" and "relationship". The other branch writes the
    // keys in the order of a name's hit, as aim() and hitplain() put them, so a reader can treat
    // both alike.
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
    const kinentry &k = r.kin;
    jsonline j(&out->text);
    j.bytes(askkey, r.asked).number("count", static_cast<size_t>(k.count)).bytes("place", k.place);
    j.array("codes");
    // Splits the joined codes at each '/'. For "A/BC" the first item is bytes 0 to 1, then at is
    // 2, no slash is found, the item runs to 4, and at becomes 5, past the size. With <= an empty
    // string still gives one empty item.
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

void jsonprinter::folder(const folderrec &r)
{
    jsonline j(&out->text);
    j.bytes(askkey, r.asked).bytes("dir", r.path).end();
    out->flush(false);
}

void jsonprinter::unanswered(const missrec &r)
{
    jsonmiss(out, askkey, r);
}

// Builds the members that are the same for each hit of a target, once for the hit itself and once
// for its subclass line. end() is not called, so each object stays open for hitplain() or
// hitwhole() to finish.
void jsonprinter::aim(const aimrec &r)
{
    heads h;
    const size_t filelen = strlen(r.file), codelen = strlen(r.code);
    for (int sub = 0; sub < 2; sub++) {
        std::string &to = sub ? h.sub : h.hit;
        jsonline j(&to);
        j.bytes(askkey, r.asked).bytes("file", r.file, filelen);
        if (!isclasscode(r.code))
            j.bytes("kind", "relationship", 12);   // --code's relationship code: its entries
        else
            j.bytes("kind", sub ? "subclass" : "class", sub ? 8 : 5);
        // With --code the name asked is the code, already written under askkey.
        if (!bycode)
            j.bytes("code", r.code, codelen);
    }
    opened.push_back(std::move(h));
}

// The quick way to write a hit: the finished line is copied together in one piece. On false
// nothing has been written, so the hit can still go through hitplain(). It writes a null subclass
// without looking at r.mark.sub, so it suits only hits that have none.
bool jsonprinter::hitwhole(size_t target, const hitrec &r)
{
    const std::string &h = opened[target].hit;
    const size_t n = r.placelen;
    // The bytes are copied between quotes with no escaping, so both strings must pass jsonplain().
    // When shown and place are the same pointer, one check does for both.
    if (h.size() <= 1 || !jsonplain(r.place, n) || (r.shown != r.place && !jsonplain(r.shown, n)))
        return false;
    // The members after the head, as hitplain() writes them: the place,
    // the text, capitals, no subclass, the line; one write of each.
    static const char place[] = ", \"place\": \"", text[] = "\", \"text\": \"";
    static const char tail[] = "\", \"capitals\": false, \"subclass\": null, \"line\": ";
    static const char tailcaps[] = "\", \"capitals\": true, \"subclass\": null, \"line\": ";
    char digits[DIGITSMAX];
    const char *d = decimal(r.line, digits + sizeof digits);
    const size_t ndigits = static_cast<size_t>(digits + sizeof digits - d);
    const char *t = r.mark.capitals ? tailcaps : tail;
    const size_t tlen = r.mark.capitals ? sizeof tailcaps - 1 : sizeof tail - 1;
    std::string &o = out->text;
    const size_t at = o.size();
    o.resize(at + h.size() + sizeof place - 1 + n + sizeof text - 1 + n + tlen + ndigits + 2);
    char *w = &o[at];
    memcpy(w, h.data(), h.size());
    w += h.size();
    memcpy(w, place, sizeof place - 1);
    w += sizeof place - 1;
    memcpy(w, r.place, n);
    w += n;
    memcpy(w, text, sizeof text - 1);
    w += sizeof text - 1;
    memcpy(w, r.shown, n);
    w += n;
    memcpy(w, t, tlen);
    w += tlen;
    memcpy(w, d, ndigits);
    w += ndigits;
    w[0] = '}';
    w[1] = '\n';
    out->flush(false);
    return true;
}

void jsonprinter::hitplain(size_t target, const hitrec &r)
{
    const heads &h = opened[target];
    char subline[HITMAX];
    const size_t sublen = r.mark.sub ? subtext(subline, r.mark.sub, r.mark.sublen, r.shown, r.placelen) : 0;
    // A subclass hit is two objects, the subclass line first and then the hit; without a subclass
    // the loop runs once, for the hit.
    for (int sub = r.mark.sub ? 1 : 0; sub >= 0; sub--) {
        jsonline j(&out->text, sub ? h.sub : h.hit);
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

// The CSV printer.

void csvfield(const char *p, size_t n, bool tty, std::string *out)
{
    std::string shownbytes;
    if (tty) {
        shownbytes.resize(STANDINMAX * n);
        shownbytes.resize(standin(p, n, &shownbytes[0]));
        p = shownbytes.data();
        n = shownbytes.size();
    }
    bool quote = false;
    for (size_t i = 0; i < n && !quote; i++)
        quote = p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n';
    if (!quote) {
        out->append(p, n);
        return;
    }
    *out += '"';
    // Inside quotes a quote is doubled: a"b,c becomes "a""b,c".
    for (size_t i = 0; i < n; i++) {
        if (p[i] == '"')
            *out += '"';
        *out += p[i];
    }
    *out += '"';
}

// Picks the header row. Folders come first because with -w the rows are those of folder(),
// whatever else was asked; listing matters only for names.
csvprinter::csvprinter(output *o, lookmode mode, bool listing, bool folders, FILE *said) : out(o), msgs(said)
{
    const bool bycode = mode == lookmode::bycode;
    if (folders)
        columns = bycode ? "code,folder\r\n" : "name,folder\r\n";
    else if (mode == lookmode::related)
        columns = "name,shared,place,codes\r\n";
    else if (bycode)
        columns = "code,file,text\r\n";
    else
        columns = listing ? "name,file,code\r\n" : "name,file,text\r\n";
}

void csvprinter::header(void)
{
    // Both row() and hit() call this before they write, so it must do its work only once.
    if (headed)
        return;
    headed = true;
    out->text += columns;
    out->flush(false);
}

void csvprinter::row(std::initializer_list<std::pair<const char *, size_t>> fields)
{
    header();
    const char *sep = "";
    for (const auto &f : fields) {
        out->text += sep;
        csvfield(f.first, f.second, out->tty, &out->text);
        sep = ",";
    }
    out->text += "\r\n";
    out->flush(false);
}

void csvprinter::code(const coderec &r)
{
    row({{r.asked.data(), r.asked.size()}, {r.file, strlen(r.file)}, {r.code, strlen(r.code)}});
}

void csvprinter::kin(const kinrec &r)
{
    const kinentry &k = r.kin;
    const std::string n = std::to_string(k.count);
    row({{r.asked.data(), r.asked.size()}, {n.data(), n.size()}, {k.place.data(), k.place.size()},
         {k.codes.data(), k.codes.size()}});
}

void csvprinter::folder(const folderrec &r)
{
    row({{r.asked.data(), r.asked.size()}, {r.path.data(), r.path.size()}});
}

void csvprinter::unanswered(const missrec &r)
{
    tabmiss(out, msgs, r);
}

// The name and the file are quoted here, once, and hit() has only the text left to quote. A name
// a,b with file X.DOC gives "a,b",X.DOC, with the last comma in place. heads is indexed by target,
// so it keeps the order of the aim() calls.
void csvprinter::aim(const aimrec &r)
{
    std::string h;
    csvfield(r.asked.data(), r.asked.size(), out->tty, &h);
    h += ',';
    csvfield(r.file, strlen(r.file), out->tty, &h);
    h += ',';
    heads.push_back(std::move(h));
}

void csvprinter::hit(size_t target, const hitrec &r)
{
    header();
    const std::string &h = heads[target];
    // The subclass row goes before the hit's own, the order hitplain() keeps too.
    if (r.mark.sub) {
        char text[HITMAX];
        const size_t n = subtext(text, r.mark.sub, r.mark.sublen, r.shown, r.placelen);
        out->text += h;
        csvfield(text, n, out->tty, &out->text);
        out->text += "\r\n";
    }
    out->text += h;
    csvfield(r.shown, r.placelen, out->tty, &out->text);
    out->text += "\r\n";
    out->flush(false);
}

// The count printer.

void countprinter::code(const coderec &r)
{
    // Only RELSHIP.DOC's lines come as code records: one a relationship
    // code. They come ask after ask.
    if (relship.empty() || relship.back().first != &r.asked)
        relship.push_back({&r.asked, 0});
    // An ask is known by the address of its string, not its bytes, so the same name asked twice is
    // counted apart. The string must stay where it is until answered() compares the address.
    relship.back().second++;
}

void countprinter::unanswered(const missrec &r)
{
    if (json)
        jsonmiss(out, bycode ? "code" : "name", r);
    else
        tabmiss(out, msgs, r);
}

// Each target gets a counter at its own index, and where pairs the target's order with that index.
// Sorting where later leaves the counters in place, so target numbers stay good.
void countprinter::aim(const aimrec &r)
{
    where.push_back({r.order, counts.size()});
    counts.push_back(0);
}

void countprinter::line(const std::string &asked, const char *file, size_t n)
{
    const std::string count = std::to_string(n);
    if (json) {
        jsonline j(&out->text);
        j.bytes(bycode ? "code" : "name", asked).bytes("file", file, strlen(file)).number("count", n).end();
        out->flush(false);
    } else if (csv) {
        header();
        csvfield(asked.data(), asked.size(), out->tty, &out->text);
        out->text += ',';
        csvfield(file, strlen(file), out->tty, &out->text);
        (out->text += ',') += count;
        out->text += "\r\n";
        out->flush(false);
    } else {
        out->line(asked, file, count.data(), count.size());
    }
}

// Writes the counts of one ask: RELSHIP.DOC first unless codes were asked, then each class code in
// the entry's order. A file without lines gets its line too, with 0.
void countprinter::answered(const answerrec &r)
{
    // Sorted at the first answer and not again, so every aim() must have come before it; the
    // search below relies on the order.
    if (!sorted) {
        std::sort(where.begin(), where.end());
        sorted = true;
    }
    if (!bycode) {
        // RELSHIP.DOC's code records came ask after ask, in this order.
        size_t rel = 0;
        // The index moves on only when the record belongs to this ask. An ask without relationship
        // codes has no record, keeps 0, and leaves the next record for its own ask; answers must
        // therefore come in the order the code records did.
        if (nextrel < relship.size() && relship[nextrel].first == &r.asked)
            rel = relship[nextrel++].second;
        line(r.asked, relname, rel);
    }
    // last is the index of the last code, itself included; -1 would mean no codes.
    for (int i = 0; i <= r.last; i++) {
        if (!bycode && !isclasscode(r.table[i].text))
            continue;   // RELSHIP.DOC's, said above
        const int order = r.order + i;
        // Index 0 is the smallest, so this lands on the first pair with that order, if there is
        // one. With where holding (4,0), (5,2), (7,1), order 5 finds (5,2) and takes counts[2];
        // order 6 lands on (7,1), which does not match, and counts as 0.
        auto at = std::lower_bound(where.begin(), where.end(), std::make_pair(order, size_t{0}));
        line(r.asked, r.files[i], at != where.end() && at->first == order ? counts[at->second] : 0);
    }
}

// Gives a CSV answer without any rows its header row; in the other forms header() does nothing.
void countprinter::done(void)
{
    header();
}

void countprinter::header(void)
{
    // CSV's header row, once: before the first row, or alone at the end.
    if (csv && !headed) {
        out->text += bycode ? "code,file,lines\r\n" : "name,file,lines\r\n";
        headed = true;
    }
}

// Under -q the folders made by -w are still listed. TAB lines are the only form needed, since -q
// goes with neither --json nor --csv.
void quietprinter::folder(const folderrec &r)
{
    tabfolder(out, r);
}
