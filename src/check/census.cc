// topocheck --codes: the census of a dictionary's codes, and the codes that
// stand alone one edit away from a common one.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/check.h"
#include "console/console.h"
#include "dictionary/dictionary.h"
#include "results/results.h"

namespace {

// What the census knows of one code: the entries it stands in, and the
// line of the first.
struct tally {
    std::string code;
    size_t entries = 0;
    size_t first = 0;
    size_t last = 0;   // the line of the last entry counted: each entry once
    std::string text;  // the first entry's line as topo reads it
};

// The codes met so far, found by their bytes through a table of open
// addressing: a million entries of a few codes each cost a lookup per
// code, and a tree or a string made per code would cost more than the
// read of the whole file.
struct codetable {
    std::vector<tally> codes;
    std::vector<uint32_t> slots = std::vector<uint32_t>(1024, 0);   // index + 1, or 0 for none

    static uint64_t hash(const char *p, size_t n)
    {
        uint64_t h = 1469598103934665603ull;
        for (size_t k = 0; k < n; k++)
            h = (h ^ static_cast<unsigned char>(p[k])) * 1099511628211ull;
        return h ^ (h >> 29);
    }

    tally &at(const char *p, size_t n)
    {
        size_t mask = slots.size() - 1;
        for (size_t k = hash(p, n) & mask;; k = (k + 1) & mask) {
            const uint32_t s = slots[k];
            if (s == 0) {
                codes.push_back(tally{std::string(p, n), 0, 0, 0, std::string()});
                slots[k] = static_cast<uint32_t>(codes.size());
                if (codes.size() * 2 > slots.size())
                    grow();
                return codes.back();
            }
            tally &t = codes[s - 1];
            if (t.code.size() == n && memcmp(t.code.data(), p, n) == 0)
                return t;
        }
    }

    void grow(void)
    {
        std::vector<uint32_t> more(slots.size() * 2, 0);
        const size_t mask = more.size() - 1;
        for (size_t i = 0; i < codes.size(); i++) {
            size_t k = hash(codes[i].code.data(), codes[i].code.size()) & mask;
            while (more[k])
                k = (k + 1) & mask;
            more[k] = static_cast<uint32_t>(i + 1);
        }
        slots.swap(more);
    }
};

// A code that stands alone is taken for a slip of one that stands in at
// least COMMONMIN entries and RATIO times as many.
const size_t COMMONMIN = 10, RATIO = 10;

std::string quoted(const std::string &s)
{
    std::string q = "\"";
    quotebytes(s.data(), s.size(), &q, conutf8());
    return q + '"';
}

// Each form of s with one byte taken out, and s itself: two codes one edit
// apart (a byte put in, taken out, changed, or two side by side swapped)
// always share one, so the common codes are found by their forms rather
// than by comparing every lone code with every common one.
template <class F>
void eachform(const std::string &s, F f)
{
    f(s);
    for (size_t k = 0; k < s.size(); k++)
        if (k == 0 || s[k] != s[k - 1])   // the same form once
            f(s.substr(0, k) + s.substr(k + 1));
}

} // namespace

void entrycodes(const char *line, size_t n, size_t keylen, std::vector<std::string> *codes)
{
    codes->clear();
    eachentrycode(line, n, keylen, [&](const char *p, size_t len) {
        std::string c(p, len);
        if (std::find(codes->begin(), codes->end(), c) == codes->end())
            codes->push_back(c);
    });
}

void entrycodesplain(const char *line, size_t n, size_t keylen, std::vector<std::string> *codes)
{
    codes->clear();
    code_entry table[NCODES];
    int last = -1;
    if (takecodes(line, n, keylen, table, &last) != FOUND)
        return;
    cutcodes(table, &last);
    for (int i = 0; i <= last; i++)
        if (table[i].text[0])
            codes->push_back(table[i].text);
}

int census(FILE *fp, const char *name, FILE *out, FILE *err, checkcount *count, linewalk *w, bool tty)
{
    // Each row a TAB line to out as it comes; the warnings, after them all,
    // to err.
    struct lines {
        FILE *out, *err;
        bool tty;
        std::string line;
    } to = {out, err, tty, {}};
    censussink sink = {[](void *ctx, const censusrow &r) {
                           lines &l = *static_cast<lines *>(ctx);
                           l.line.clear();
                           field(r.code.data(), r.code.size(), l.tty, &l.line);
                           l.line += r.isclass ? "\tclass\t" : "\trelationship\t";
                           l.line += r.file;
                           l.line += "\t" + std::to_string(r.entries) + "\t" + std::to_string(r.first) + "\n";
                           fputs(l.line.c_str(), l.out);
                       },
                       [](void *ctx, const std::string &text) {
                           lines &l = *static_cast<lines *>(ctx);
                           fputs(text.c_str(), l.err);
                           putc('\n', l.err);
                       },
                       &to};
    return census(fp, name, sink, count, w);
}

int census(FILE *fp, const char *name, censussink to, checkcount *count, linewalk *w)
{
    *count = checkcount{};
    codetable seen;
    walkstart(w, fp);
    while (walknext(w)) {
        count->lines++;
        const char *star = static_cast<const char *>(memchr(w->line, '*', w->cut));
        if (!star)
            continue;
        count->entries++;
        const size_t line = count->lines;
        eachentrycode(w->line, w->cut, static_cast<size_t>(star - w->line) + 1, [&](const char *p, size_t n) {
            tally &t = seen.at(p, n);
            if (t.last == line)
                return;   // each code once an entry
            t.last = line;
            if (t.entries++ == 0) {
                t.first = line;
                t.text.assign(w->line, w->cut);
            }
        });
    }
    if (walkfailed(w))
        return READERROR;
    // In byte order, for the lines and for the lookups below.
    std::map<std::string, tally> codes;
    for (tally &t : seen.codes)
        codes.emplace(std::move(t.code), t);
    seen = codetable();

    // The common class codes by their forms; then each lone one's forms
    // looked up, the candidates measured exactly.
    std::unordered_map<std::string, std::vector<const std::string *>> common;
    for (const auto &c : codes)
        if (c.second.entries >= COMMONMIN && isclasscode(c.first.c_str()))
            eachform(c.first, [&](const std::string &form) { common[form].push_back(&c.first); });
    std::vector<std::pair<size_t, std::string>> warnings;   // by line
    std::unordered_map<std::string, size_t> warned;         // each warned code's warning
    for (const auto &c : codes) {
        if (c.second.entries != 1 || !isclasscode(c.first.c_str()) || common.empty())
            continue;
        // Each common code one edit away that the scan would not find in
        // the entry's line anyway (as 2cd stands in 2cdx): most entries
        // first, then in byte order; three at most.
        std::vector<const std::string *> near;
        const std::string &text = c.second.text;
        eachform(c.first, [&](const std::string &form) {
            auto at = common.find(form);
            if (at == common.end())
                return;
            for (const std::string *other : at->second) {
                const size_t n = codes[*other].entries;
                if (n < RATIO * c.second.entries || *other == c.first ||
                    std::find(near.begin(), near.end(), other) != near.end())
                    continue;
                if (distance(c.first.data(), c.first.size(), other->data(), other->size(), 1) > 1)
                    continue;
                if (std::search(text.begin(), text.end(), other->begin(), other->end()) != text.end())
                    continue;
                near.push_back(other);
            }
        });
        if (near.empty())
            continue;
        std::sort(near.begin(), near.end(), [&](const std::string *x, const std::string *y) {
            const size_t nx = codes[*x].entries, ny = codes[*y].entries;
            return nx != ny ? nx > ny : *x < *y;
        });
        if (near.size() > 3)
            near.resize(3);
        std::string said = name + (":" + std::to_string(c.second.first)) + ": warning: code " + quoted(c.first) +
                           " stands only here; ";
        for (size_t k = 0; k < near.size(); k++)
            said += (k ? ", " : "") + quoted(*near[k]) + (k ? " in " : " stands in ") +
                    std::to_string(codes[*near[k]].entries) + (k ? "" : " entries");
        warnings.push_back({c.second.first, said + ": mistyped?"});
        warned[c.first] = warnings.size() - 1;
    }
    for (const auto &c : codes) {
        code_entry one[1] = {};
        snprintf(one[0].text, sizeof one[0].text, "%s", c.first.c_str());
        char file[1][NAMEMAX];
        namefiles(one, 0, file);
        auto at = warned.find(c.first);
        to.row(to.ctx, {c.first, isclasscode(c.first.c_str()), file[0], c.second.entries, c.second.first,
                        at == warned.end() ? nullptr : &warnings[at->second].second});
    }
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    for (const auto &wn : warnings)
        to.warning(to.ctx, wn.second);
    count->warnings = warnings.size();
    return 0;
}
