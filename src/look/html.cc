// The printers of pages, and the escaping of what goes into them.
#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "look/html.h"
#include "results/results.h"

// Escapes dictionary bytes for pages and turns an ask's records into HTML or into the bytes of one
// result file. The page printer gathers codes, targets, hits and relatives in its members and
// writes them at the end in done(); a miss is written at once. Its hits name their target by the
// order in which aim() was called, so every target must be announced before its hits. The file
// printer keeps no lines: each record that belongs to its file goes straight to the output.
void htmltext(const char *p, size_t n, std::string *out)
{
    std::string shown;
    // Escaping comes second, so whatever pathbytes() writes is escaped too. The bytes of a longer
    // UTF-8 character are all 0x80 or above, so none matches a case below.
    pathbytes(p, n, &shown, true);
    for (const char c : shown) {
        switch (c) {
        case '&':
            *out += "&amp;";
            break;
        case '<':
            *out += "&lt;";
            break;
        case '>':
            *out += "&gt;";
            break;
        case '"':
            *out += "&quot;";
            break;
        case '\'':
            *out += "&#39;";
            break;
        default:
            *out += c;
        }
    }
}

void urlbytes(const char *p, size_t n, std::string *out)
{
    static const char hex[] = "0123456789ABCDEF";
    for (size_t k = 0; k < n; k++) {
        // Unsigned, since a negative char would index hex out of its bounds: byte E9 gives digits
        // 14 and 9, "%E9".
        const unsigned char c = static_cast<unsigned char>(p[k]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            *out += static_cast<char>(c);
        } else {
            *out += '%';
            *out += hex[c >> 4];
            *out += hex[c & 15];
        }
    }
}

// On false, out keeps what was decoded before the bad '%', so the caller must not use it as the
// answer.
bool urldecode(const std::string &s, bool plus, std::string *out)
{
    auto hex = [](char ch) {
        return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    };
    out->clear();
    for (size_t k = 0; k < s.size(); k++) {
        if (s[k] == '%') {
            // Both digits must exist: "%4" has size 2 and fails at k = 0, "%41" has size 3 and
            // passes.
            if (k + 2 >= s.size())
                return false;
            const int hi = hex(s[k + 1]), lo = hex(s[k + 2]);
            if (hi < 0 || lo < 0)
                return false;
            *out += static_cast<char>(hi * 16 + lo);
            // Skips the two digits; the loop's own step passes the '%'.
            k += 2;
        } else if (plus && s[k] == '+') {
            *out += ' ';
        } else {
            *out += s[k];
        }
    }
    return true;
}


namespace {

// <a href="/KIND/BYTES">BYTES</a>, the bytes as text.
void link(const char *kind, const char *p, size_t n, std::string *out)
{
    *out += "<a href=\"/";
    *out += kind;
    *out += '/';
    urlbytes(p, n, out);
    *out += "\">";
    htmltext(p, n, out);
    *out += "</a>";
}

void link(const char *kind, const std::string &s, std::string *out)
{
    link(kind, s.data(), s.size(), out);
}

} // namespace

void htmlprinter::code(const coderec &r)
{
    relasked = r.asked;
    rels.push_back(r.code);
}

void htmlprinter::kin(const kinrec &r)
{
    // By its place in the whole order: a window's entries come alone,
    // each with its rank and the count of them all.
    kins = r.total;
    // Set from the total, even when this entry is outside the window: with 1000 rows a page, a
    // total of 1001 means more after page 0.
    beyond |= r.total > from + kinrows_most;
    const size_t at = r.rank;
    if (at < from || at >= from + kinrows_most)
        return;
    const kinentry &k = r.kin;
    kinrows += "<tr><td class=\"n\">" + std::to_string(k.count) + "</td><td>";
    link("name", k.place, &kinrows);
    kinrows += "</td><td>";
    // Splits at each '/': "A/BC" links A from 0, then BC from 2, and ends when c becomes 5. With
    // <=, an empty string still makes one empty link.
    for (size_t c = 0; c <= k.codes.size();) {
        size_t slash = k.codes.find('/', c);
        if (slash == std::string::npos)
            slash = k.codes.size();
        if (c)
            kinrows += ' ';
        link("code", k.codes.data() + c, slash - c, &kinrows);
        c = slash + 1;
    }
    kinrows += "</td></tr>\n";
}

void htmlprinter::aim(const aimrec &r)
{
    target t;
    t.asked = r.asked;
    t.file = r.file;
    t.code = r.code;
    t.order = r.order;
    // The index this target gets here is the one its hits come with.
    targets.push_back(std::move(t));
}

void htmlprinter::hit(size_t at, const hitrec &r)
{
    target &t = targets[at];
    // A subheading is a line of its own before the place, so one hit can count as two lines, and a
    // page may end between them.
    if (r.mark.sub) {
        char text[HITMAX];
        const size_t n = subtext(text, r.mark.sub, r.mark.sublen, r.shown, r.placelen);
        if (t.lines >= from && t.lines < from + PAGELINES) {
            t.shown += "<li class=\"sub\">";
            htmltext(text, n, &t.shown);
            t.shown += "</li>\n";
        }
        // Lines are counted whether shown or not. The old count is tested: on page 0 the 1000th
        // line tests 999 and is shown, the 1001st tests 1000 and sets beyond.
        beyond |= t.lines++ >= from + PAGELINES;
    }
    if (t.lines >= from && t.lines < from + PAGELINES) {
        // The place as the class file has it, a link to its own page.
        t.shown += "<li><a href=\"/name/";
        // The link carries the place's own bytes, while the text is the shown form of the same
        // length.
        urlbytes(r.place, r.placelen, &t.shown);
        t.shown += "\">";
        htmltext(r.shown, r.placelen, &t.shown);
        t.shown += "</a></li>\n";
    }
    beyond |= t.lines++ >= from + PAGELINES;
}

void htmlprinter::done(void)
{
    std::string &o = out->text;
    if (!codes && (!targets.empty() || !rels.empty())) {
        // The asked name comes from a code record or, without one, from the first target; the
        // condition above ensures one of them exists.
        const std::string &asked = rels.empty() ? targets[0].asked : relasked;
        o += "<section id=\"relationship\"><h2>RELSHIP.DOC</h2>\n";
        if (rels.empty()) {
            o += "<p>No relationship code: topo writes RELSHIP.DOC empty.</p>\n";
        } else {
            o += "<ul class=\"codes\">\n";
            for (const std::string &c : rels) {
                o += "<li>";
                link("code", c, &o);
                o += "</li>\n";
            }
            o += "</ul>\n";
        }
        o += "<p><a class=\"file\" download href=\"/files/";
        urlbytes(asked, &o);
        o += "/RELSHIP.DOC\">RELSHIP.DOC</a></p></section>\n";
    }
    // Sorted only now, because hits address targets by arrival index; targets of equal order stay
    // as they arrived.
    std::stable_sort(targets.begin(), targets.end(), [](const target &x, const target &y) { return x.order < y.order; });
    for (const target &t : targets) {
        o += "<section class=\"class\"><h2>";
        link("code", t.code, &o);
        o += " <span class=\"file\">" + t.file + "</span></h2>\n<p class=\"count\">";
        o += std::to_string(t.lines) + (t.lines == 1 ? " line" : " lines");
        if (!codes) {
            o += " &middot; <a class=\"file\" download href=\"/files/";
            urlbytes(t.asked, &o);
            o += '/' + t.file + "\">" + t.file + "</a>";
        }
        o += "</p>\n";
        // A page past the end of a file shows its line count and no list. Numbering follows the
        // file's lines: page 2 starts at 2001.
        if (!t.shown.empty())
            o += "<ol class=\"names\" start=\"" + std::to_string(from + 1) + "\">\n" + t.shown + "</ol>\n";
        o += "</section>\n";
    }
    if (kins > 0) {
        o += "<section id=\"relatives\"><p class=\"count\">" + std::to_string(kins) +
             (kins == 1 ? " entry shares" : " entries share") +
             " two or more class codes with it</p>\n<table><thead><tr><th>shared</th><th>place</th><th>codes shared</th></tr></thead><tbody>\n" +
             kinrows + "</tbody></table></section>\n";
    }
    out->flush(false);
}

void htmlprinter::unanswered(const missrec &r)
{
    std::string &o = out->text;
    o += "<section class=\"miss\"><p class=\"why\">";
    htmltext(r.explanation, &o);
    o += "</p>\n";
    if (!r.nearest.empty() || !r.codes.empty()) {
        o += "<p>Meant:</p><ul class=\"suggestions\">\n";
        for (const nearname &n : r.nearest) {
            o += "<li>";
            link("name", n.name, &o);
            o += " <span class=\"line\">line " + std::to_string(n.line) + "</span></li>\n";
        }
        for (const codenear &c : r.codes) {
            o += "<li>";
            link("code", c.code, &o);
            o += " <span class=\"line\">" + std::to_string(c.entries) + (c.entries == 1 ? " entry" : " entries") +
                 "</span></li>\n";
        }
        o += "</ul>\n";
    }
    o += "</section>\n";
    out->flush(false);
}

void fileprinter::code(const coderec &r)
{
    // Class records are no relationship codes, and any other file than RELSHIP.DOC has no use for
    // codes.
    if (r.isclass || file != relname)
        return;
    char line[CODEMAX + 3];
    out->text.append(line, relline(line, r.code));
    out->flush(false);
}

void fileprinter::hit(size_t target, const hitrec &r)
{
    // One flag per target, pushed by aim() in the same order, picks the hits of the file asked
    // for.
    if (!wanted[target])
        return;
    char line[LINEBUF + 3], text[HITMAX];
    const size_t len = nameline(line, r.shown, r.placelen, false);   // shown is in capitals already where it must be
    // classlines() fills text and returns its length, which append() then copies, so the bytes
    // need no terminator.
    out->text.append(text, classlines(text, line, len, r.mark.sub, r.mark.sublen));
    out->flush(false);
}
