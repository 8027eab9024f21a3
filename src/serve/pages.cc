// toposerve's pages.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "console/console.h"
#include "look/html.h"
#include "look/json.h"
#include "serve/pages.h"

namespace {

// Returns what htmltext() appends, so that escaped text can stand within a concatenation.
std::string esc(const std::string &s)
{
    std::string h;
    htmltext(s, &h);
    return h;
}

std::string num(size_t n)
{
    // Thousands apart, as a reader counts them.
    std::string d = std::to_string(n), s;
    for (size_t k = 0; k < d.size(); k++) {
        // A comma goes before a digit when the digits left, it included, are a multiple of three:
        // 1234567 has six left at k = 1 and three at k = 4, giving 1,234,567. Testing k keeps
        // 123456 from beginning with a comma.
        if (k && (d.size() - k) % 3 == 0)
            s += ',';
        s += d[k];
    }
    return s;
}

// The code is encoded twice over, by the rules of each place: percent-encoded in the address and
// HTML-escaped in the text shown.
std::string codelink(const std::string &code)
{
    std::string s = "<a href=\"/code/";
    urlbytes(code, &s);
    return s + "\">" + esc(code) + "</a>";
}

// A bar chart in SVG, one bar a row, its label a link where href is
// given: no script, no style attribute (the pages' policy allows neither).
struct bar {
    std::string label, href;
    size_t n;
};

// Scales the bars to the largest n among them and draws them in the order given. Titles and labels
// are escaped here, so callers pass them unescaped.
std::string chart(const std::string &title, const std::vector<bar> &bars)
{
    if (bars.empty())
        return "";
    // Starts at 1, not 0, so that bars that are all zero do not divide by zero below.
    size_t most = 1;
    for (const bar &b : bars)
        most = std::max(most, b.n);
    // In pixels: labels take the first 160, bars at most 420, and the 90 added to the width leaves
    // room for the figure after the longest bar. Twelve bars make a chart 670 wide and 22 * 12 + 4
    // = 268 high.
    const int row = 22, labelw = 160, barw = 420;
    std::string s = "<figure class=\"chart\"><figcaption>" + esc(title) + "</figcaption>\n<svg role=\"img\" width=\"" +
                    std::to_string(labelw + barw + 90) + "\" height=\"" + std::to_string(row * bars.size() + 4) +
                    "\" viewBox=\"0 0 " + std::to_string(labelw + barw + 90) + " " +
                    std::to_string(row * bars.size() + 4) + "\">\n";
    for (size_t k = 0; k < bars.size(); k++) {
        const bar &b = bars[k];
        const std::string y = std::to_string(row * k + 2);
        // The largest bar gets all 420 pixels. A count of 3 beside one of 6000 scales to 3 * 420 /
        // 6000 = 0, so it is raised to 1 to stay visible.
        const size_t w = std::max<size_t>(1, b.n * barw / most);
        // The label ends 6 pixels left of the bar. The y of SVG text is its baseline, hence 16
        // down the row where the bar begins at 2.
        std::string label = "<text x=\"" + std::to_string(labelw - 6) + "\" y=\"" + std::to_string(row * k + 16) +
                            "\" text-anchor=\"end\">" + esc(b.label) + "</text>";
        // The href goes in unescaped, so the caller must have encoded it, as largest() does with
        // urlbytes().
        if (!b.href.empty())
            label = "<a href=\"" + b.href + "\">" + label + "</a>";
        s += label + "<rect x=\"" + std::to_string(labelw) + "\" y=\"" + y + "\" width=\"" + std::to_string(w) +
             "\" height=\"" + std::to_string(row - 6) + "\" fill=\"#3b6ea8\"/><text x=\"" +
             std::to_string(labelw + w + 6) + "\" y=\"" + std::to_string(row * k + 16) + "\">" + num(b.n) + "</text>\n";
    }
    return s + "</svg></figure>\n";
}

// The largest codes, most entries first, ties in byte order.
std::vector<bar> largest(const std::vector<censusbar> &bars, size_t most)
{
    // Pointers are sorted, so the caller's vector keeps its order and no strings are moved about.
    // They hold only while bars is unchanged.
    std::vector<const censusbar *> by;
    for (const censusbar &b : bars)
        by.push_back(&b);
    // Stable, so codes with equal entries keep the order they came in; the order of ties thus
    // rests on the order of bars.
    std::stable_sort(by.begin(), by.end(), [](const censusbar *x, const censusbar *y) { return x->entries > y->entries; });
    std::vector<bar> out;
    for (size_t k = 0; k < by.size() && k < most; k++) {
        std::string href = "/code/";
        urlbytes(by[k]->code, &href);
        std::string label;
        // Makes the code's bytes showable but does not escape them for HTML; chart() does that
        // later.
        pathbytes(by[k]->code.data(), by[k]->code.size(), &label, true);
        out.push_back({label, href, by[k]->entries});
    }
    return out;
}

// Only a count of exactly 1 takes the singular, so an empty dictionary reads "0 lines, 0 entries,
// 0 codes".
std::string figures(const checkcount &count, size_t codes)
{
    return "<p class=\"figures\">" + num(count.lines) + (count.lines == 1 ? " line, " : " lines, ") + num(count.entries) +
           (count.entries == 1 ? " entry, " : " entries, ") + num(codes) + (codes == 1 ? " code" : " codes") + "</p>\n";
}

} // namespace

// Leaves <main> and <body> open for pagefoot() to close, so the two must enclose each page's body.
// An empty title, as the front page has, leaves "toposerve" alone in the browser's title.
std::string pagehead(const std::string &title, const std::string &dict)
{
    std::string shown = saidpath(dict);
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           (title.empty() ? "" : esc(title) + " &mdash; ") + "toposerve</title>"
           "<link rel=\"stylesheet\" href=\"/static/topo.css\"><script src=\"/static/topo.js\" defer></script></head>\n"
           "<body><header><a class=\"home\" href=\"/\">toposerve</a> <span class=\"dict\">" +
           esc(shown) +
           "</span>\n<form action=\"/search\" method=\"get\" role=\"search\"><input id=\"q\" name=\"q\" "
           "autocomplete=\"off\" placeholder=\"a place name\" aria-label=\"place name\"> <button>Look up</button>"
           "<ul id=\"suggestions\" hidden></ul></form>\n"
           "<nav><a href=\"/codes\">Codes</a> <a href=\"/check\">Check</a></nav></header>\n<main>\n";
}

std::string pagefoot(void)
{
    return "</main></body></html>\n";
}

// Adds the entries up by class for the table and the first chart, then charts the largest single
// codes of the classes. Relationship codes count only in the figures at the top.
std::string indexpage(const checkcount &count, const std::vector<censusbar> &bars)
{
    // A class by its file's base: SUBSTIT of SUBSTIT0.DOC and SUBSTIT1.DOC.
    std::map<std::string, size_t> classes;
    for (const censusbar &b : bars) {
        if (!b.isclass)
            continue;
        // Drops the last five bytes, the digit and ".DOC": SUBSTIT0.DOC, of 12 bytes, leaves
        // SUBSTIT. A name of five bytes or fewer gives an empty base, where the subtraction alone
        // could wrap round.
        std::string base = b.file.substr(0, b.file.size() > 5 ? b.file.size() - 5 : 0);
        // A base not met before starts at zero, and the map keeps the classes in byte order for
        // both the table and the chart.
        classes[base] += b.entries;
    }
    std::string s = "<h1>The dictionary</h1>\n" + figures(count, bars.size());
    s += "<table class=\"classes\"><thead><tr><th>class</th><th>entries</th></tr></thead><tbody>\n";
    std::vector<bar> cbars;
    for (const auto &c : classes) {
        s += "<tr><td>" + esc(c.first) + "</td><td class=\"n\">" + num(c.second) + "</td></tr>\n";
        // The empty href leaves the label without a link.
        cbars.push_back({c.first, "", c.second});
    }
    s += "</tbody></table>\n<p class=\"note\">An entry counts once for each code it holds of a class.</p>\n";
    s += chart("Entries of each class", cbars);
    // The classes are picked out before largest() cuts to 12; otherwise relationship codes could
    // take some of the places.
    std::vector<censusbar> classbars;
    for (const censusbar &b : bars)
        if (b.isclass)
            classbars.push_back(b);
    s += chart("The largest class codes", largest(classbars, 12));
    return s;
}

void censusjson(const censusrow &r, std::string *out)
{
    jsonline j(out);
    // The 5 and 12 are the lengths of "class" and "relationship", and must change with the words.
    j.bytes("code", r.code).bytes("kind", r.isclass ? "class" : "relationship", r.isclass ? 5 : 12);
    j.bytes("file", r.file, strlen(r.file)).number("entries", r.entries).number("first", r.first);
    j.end();
}

void censushtml(const censusrow &r, std::string *out)
{
    *out += "<tr><td>" + codelink(r.code) + "</td><td>" + (r.isclass ? "class" : "relationship") + "</td><td>" +
            r.file + "</td><td class=\"n\">" + num(r.entries) + "</td><td class=\"n\">" + std::to_string(r.first) +
            "</td><td class=\"warning\">";
    // A null warning leaves the cell empty. The mark searched for is 11 bytes long, hence at + 11;
    // a warning without it is shown whole.
    if (r.warning) {
        // Without the file and line, which the row says.
        const size_t at = r.warning->find(": warning: ");
        *out += esc(at == std::string::npos ? *r.warning : r.warning->substr(at + 11));
    }
    *out += "</td></tr>\n";
}

// Takes rows as finished HTML from censushtml() and puts them in unescaped. There is one bar for
// each code, so the size of bars is the count of codes.
std::string censuspage(const checkcount &count, const std::vector<censusbar> &bars, const std::string &rows)
{
    return "<h1>Codes</h1>\n" + figures(count, bars.size()) + chart("The largest codes", largest(bars, 12)) +
           "<table class=\"codes\"><thead><tr><th>code</th><th>kind</th><th>file</th><th>entries</th><th>first</th>"
           "<th>warning</th></tr></thead><tbody>\n" +
           rows + "</tbody></table>\n";
}

size_t findingline(const std::string &finding, const std::string &name)
{
    // Skips the name and its colon when the finding begins with them: with the name TOPO.DIC,
    // "TOPO.DIC:42: warning: ..." is read from byte 9 and gives 42. Otherwise the digits are
    // looked for at the very start, and none there gives 0.
    size_t at = finding.compare(0, name.size() + 1, name + ":") == 0 ? name.size() + 1 : 0, line = 0;
    // Stopping once line reaches SIZE_MAX / 10 keeps the multiplication and the added digit from
    // overflowing.
    while (at < finding.size() && finding[at] >= '0' && finding[at] <= '9' && line < SIZE_MAX / 10)
        line = line * 10 + static_cast<size_t>(finding[at++] - '0');
    return line;
}

// Splits the finding into line, kind and text, a cell for each, escaping the pieces only after the
// split so that the search for colons sees the bytes as they came.
void findinghtml(const std::string &finding, const std::string &name, const std::string *text, std::string *out)
{
    // The same test as in findingline(); the two must agree on where the number begins.
    size_t at = finding.compare(0, name.size() + 1, name + ":") == 0 ? name.size() + 1 : 0;
    const size_t line = findingline(finding, name);
    // Passes over the digits without the bound findingline() has, so that a number too long for it
    // does not spill into the kind.
    while (at < finding.size() && finding[at] >= '0' && finding[at] <= '9')
        at++;
    if (finding.compare(at, 2, ": ") == 0)
        at += 2;
    // The first ": " from here ends the kind, so later ones stay in the text: "error: a: b" gives
    // the kind "error" and the text "a: b". Without one the kind is empty and the whole rest is
    // the text, styled as a warning.
    const size_t colon = finding.find(": ", at);
    const std::string kind = colon == std::string::npos ? "" : finding.substr(at, colon - at);
    const std::string said = colon == std::string::npos ? finding.substr(at) : finding.substr(colon + 2);
    *out += "<tr><td class=\"n\">" + std::to_string(line) + "</td><td class=\"" + (kind == "error" ? "error" : "warning") +
            "\">" + esc(kind) + "</td><td>" + esc(said) + "</td><td><code>" + (text ? esc(*text) : "") +
            "</code></td></tr>\n";
}

// The rows are finished HTML for this page alone, while said counts the findings of all pages, and
// the summary comes from count. The per given must be the one by which the caller chose the rows,
// or the pager's links would not match them.
std::string checkpage(const checkcount &count, const std::string &rows, size_t said, size_t page, size_t per,
                      const std::string &dict)
{
    std::string s = "<h1>Check</h1>\n<p class=\"figures\">" + num(count.lines) + " lines, " + num(count.entries) +
                    " entries, " + num(count.errors) + (count.errors == 1 ? " error, " : " errors, ") +
                    num(count.warnings) + (count.warnings == 1 ? " warning" : " warnings") + "</p>\n";
    if (count.outoforder)
        s += "<p class=\"cure\">Some lines are out of order: <code>topocheck --sort " + esc(saidpath(dict)) +
             "</code> sorts it.</p>\n";
    // Tests the findings in all, not this page's, so a page past the last shows an empty table
    // rather than this message.
    if (said == 0)
        return s + "<p>Nothing to say.</p>\n";
    s += "<table class=\"findings\"><thead><tr><th>line</th><th>kind</th><th>finding</th><th>the line</th></tr></thead>"
         "<tbody>\n" + rows +
         "</tbody></table>\n";
    if (said > per) {
        // Rounds the number of pages up: 250 findings at 100 a page make (250 + 99) / 100 = 3.
        s += "<nav class=\"pager\">Page " + std::to_string(page + 1) + " of " + std::to_string((said + per - 1) / per);
        // Pages count from 0 here but from 1 in the address, so the page before is page and the
        // one after is page + 2: from page 1, shown as 2, the links go to 1 and 3.
        if (page > 0)
            s += " &middot; <a rel=\"prev\" href=\"/check?page=" + std::to_string(page) + "\">previous</a>";
        // True only if a finding lies beyond this page: with 200 findings at 100 a page, page 1 is
        // the last, as 200 < 200 fails.
        if ((page + 1) * per < said)
            s += " &middot; <a rel=\"next\" href=\"/check?page=" + std::to_string(page + 2) + "\">next</a>";
        s += "</nav>\n";
    }
    return s;
}

// The script reads the key "name" from each line, so the two must change together.
void completejson(const std::string &name, std::string *out)
{
    jsonline j(out);
    j.bytes("name", name);
    j.end();
}

// The raw string ends at the first closing parenthesis followed by a double quote, so the CSS must
// not hold that pair. Its selectors must match the class names and ids that the pages write.
const char *stylesheet(void)
{
    return R"(body { font: 16px/1.45 system-ui, sans-serif; margin: 0; color: #1d1d1f; background: #fbfbf8; }
header { display: flex; flex-wrap: wrap; gap: 1em; align-items: center; padding: .6em 1.2em; background: #e9eef3; border-bottom: 1px solid #c9d3dd; }
header .home { font-weight: 700; text-decoration: none; color: #1d3c5e; }
header .dict { color: #555; font-family: ui-monospace, monospace; }
header form { position: relative; }
header input { width: 18em; font: inherit; padding: .2em .4em; }
header nav a { margin-left: .8em; }
#suggestions { position: absolute; z-index: 2; list-style: none; margin: 0; padding: 0; background: #fff; border: 1px solid #aab; width: 18em; }
#suggestions li a { display: block; padding: .15em .5em; text-decoration: none; color: #1d3c5e; }
#suggestions li a:hover, #suggestions li a:focus { background: #dde7f0; }
main { padding: 0 1.2em 2em; max-width: 60em; }
code, .file, ol.names { font-family: ui-monospace, monospace; }
ol.names { columns: 3 14em; }
li.sub { color: #666; }
.count, .figures, .line, .note { color: #555; }
table { border-collapse: collapse; }
td, th { padding: .15em .6em; border-bottom: 1px solid #dde; text-align: left; vertical-align: top; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.error { color: #a40000; }
.warning { color: #8a5a00; }
.miss .why { font-weight: 600; }
.chart text { font-size: 13px; fill: #1d1d1f; }
.pager { margin: 1em 0; }
)";
}

// Each input raises asked, and a reply is dropped unless its number is still the latest, so a slow
// answer to an older prefix cannot replace a newer list. A name comes as a string or as an object
// with base64 bytes; bytesOf() turns both into bytes for the link. Names are set by textContent,
// so they are not parsed as HTML. The raw string's ending limits the text here as it does in the
// style sheet.
const char *script(void)
{
    // Suggestions as one types: the names the completion offers, each a
    // link to its page; a name's bytes are percent-encoded for the link
    // and shown as the pages show them.
    return R"('use strict';
(function () {
  const q = document.getElementById('q');
  const list = document.getElementById('suggestions');
  if (!q || !list) return;
  function bytesOf(v) {
    if (typeof v === 'string') return new TextEncoder().encode(v);
    return Uint8Array.from(atob(v.bytes), function (c) { return c.charCodeAt(0); });
  }
  function hex(c) { return c.toString(16).padStart(2, '0'); }
  function href(bytes) {
    let s = '/name/';
    for (const c of bytes) {
      const ch = String.fromCharCode(c);
      s += /[A-Za-z0-9\-._~]/.test(ch) ? ch : '%' + hex(c).toUpperCase();
    }
    return s;
  }
  function shown(v) {
    if (typeof v === 'string')
      return v.replace(/[\u0000-\u001f\u007f-\u009f]/g, function (c) { return '\\x' + hex(c.charCodeAt(0)); });
    let s = '';
    for (const c of bytesOf(v)) s += c >= 0x20 && c < 0x7f ? String.fromCharCode(c) : '\\x' + hex(c);
    return s;
  }
  let asked = 0;
  q.addEventListener('input', function () {
    const mine = ++asked;
    const prefix = q.value;
    if (prefix === '') { list.hidden = true; list.replaceChildren(); return; }
    fetch('/api/complete?prefix=' + encodeURIComponent(prefix)).then(function (r) {
      return r.ok ? r.text() : '';
    }).then(function (text) {
      if (mine !== asked) return;
      list.replaceChildren();
      for (const line of text.split('\n')) {
        if (!line) continue;
        const name = JSON.parse(line).name;
        const a = document.createElement('a');
        a.href = href(bytesOf(name));
        a.textContent = shown(name);
        const li = document.createElement('li');
        li.appendChild(a);
        list.appendChild(li);
      }
      list.hidden = list.childElementCount === 0;
    });
  });
})();
)";
}
