// The explanation of a name not answered: one more pass over the
// dictionary finds where its lookup stops, the entries of its name, and
// the names near it; and a run's asks not answered as records.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "console/console.h"
#include "dictionary/dictionary.h"
#include "look/explain.h"
#include "look/printers.h"
#include "unicode/compose.h"
#include "vector/bits.h"

namespace {

// The name of an entry line (the bytes before its first '*'), or the line
// itself, as a message quotes it: 40 bytes at most, never the first bytes
// of a UTF-8 character without the rest.
std::string nameof(const char *line, size_t cut)
{
    const char *star = static_cast<const char *>(memchr(line, '*', cut));
    const size_t n = star ? static_cast<size_t>(star - line) : cut;
    return std::string(line, utf8cut(line, n, 40));
}

// Keeps the nearest NEARMAX names: a new one goes after those as near as
// it, which came before it in the file.
void offer(miss &m, int d, size_t line, const char *name, size_t n)
{
    auto &v = m.nearest;
    if (line == m.otherline && d >= 0)
        return;   // suggested first already, as the other form
    if (v.size() == NEARMAX && v.back().d <= d)
        return;
    auto at = std::upper_bound(v.begin(), v.end(), d, [](int x, const nearname &e) { return x < e.d; });
    v.insert(at, nearname{d, line, std::string(name, n)});
    if (v.size() > NEARMAX)
        v.pop_back();
}

} // namespace

namespace {

// Calls f(h) with the hash of every form of the n bytes at s (at most
// LINEMAX) with up to k (0 to 2) of them taken out: a polynomial
// hash modulo 2^64 with the form's length, spread. A form costs a few
// operations, not its length: with byte i taken out, the hash of the
// bytes before j grows a byte at a time, and the bytes after j are a
// suffix whose hash is worked out once.
template <class F>
void eachform(const char *s, size_t n, int k, F f)
{
    const uint64_t mul = 0x100000001b3ULL;
    uint64_t pre[LINEBUF + 1], suf[LINEBUF + 1], pw[LINEBUF + 1];
    pre[0] = 0;
    pw[0] = 1;
    for (size_t i = 0; i < n; i++) {
        pre[i + 1] = pre[i] * mul + static_cast<unsigned char>(s[i]) + 1;
        pw[i + 1] = pw[i] * mul;
    }
    suf[n] = 0;
    for (size_t i = n; i-- > 0;)
        suf[i] = (static_cast<unsigned char>(s[i]) + uint64_t{1}) * pw[n - 1 - i] + suf[i + 1];
    // The form's length in, then one multiply by an odd constant (2^64
    // over the golden ratio), which carries every bit of it up into
    // the top bits that choose a bucket, its byte and its bit.
    auto seal = [](uint64_t h, size_t len) { return (h ^ uint64_t{len} << 56) * 0x9e3779b97f4a7c15ULL; };
    f(seal(pre[n], n));
    if (k < 1)
        return;
    for (size_t i = 0; i < n; i++) {
        f(seal(pre[i] * pw[n - 1 - i] + suf[i + 1], n - 1));
        if (k < 2)
            continue;
        // q: the hash of the bytes before j, byte i taken out.
        uint64_t q = pre[i];
        for (size_t j = i + 1; j < n; j++) {
            f(seal(q * pw[n - 1 - j] + suf[j + 1], n - 2));
            q = q * mul + static_cast<unsigned char>(s[j]) + 1;
        }
    }
}

// The symmetric-deletion index of the names asked: every form of each with
// up to its nearlimit() bytes taken out, by a hash of the form. Two names
// within k edits (a byte put in, taken out, changed, or two side by side
// swapped) share a form with at most k bytes taken out of each, since each
// edit costs at most one deletion on either side; so every name within
// reach of an asked one is among the candidates that some form with up to
// two bytes taken out of it finds, and the exact distance decides. A hash
// that collides only adds a candidate.
//
// The index is most of the memory of a large batch of names not found,
// so it is four bytes a form: the forms stand in buckets by the top bits
// of their hash, a bucket's in one run, each as a byte more of its hash
// and the name's number (NAMESMAX at most: a larger batch has an index
// for each NAMESMAX names). Two passes over the names' forms, one to count
// each bucket's and one to place them, leave no larger list to sort.
class nearindex {
public:
    enum : size_t { NAMESMAX = size_t{1} << 24 };

    /// The index of asked[from, to), to - from at most NAMESMAX.
    nearindex(const std::vector<miss *> &asked, size_t from, size_t to) : names(asked), base(from), seen(to - from, 0)
    {
        size_t total = 0;
        for (size_t k = from; k < to; k++) {
            const std::string &a = asked[k]->name;
            eachform(a.data(), a.size(), nearlimit(a.size()), [&](uint64_t) { total++; });
        }
        // About four forms a bucket, and sixteen bits a form, so that the
        // bits (at most 4 MB) stay in the cache and few forms of a line
        // that no name has pass them.
        shift = 64 - 10;
        while ((size_t{1} << (64 - shift)) * 4 < total && shift > 64 - 30)
            shift--;
        size_t bits = 1 << 16;
        while (bits < 16 * total && bits < (size_t{1} << 25))
            bits *= 2;
        bitmask = bits - 1;
        present.assign(bits / 64, 0);
        start.assign((size_t{1} << (64 - shift)) + 1, 0);
        for (size_t k = from; k < to; k++) {
            const std::string &a = asked[k]->name;
            eachform(a.data(), a.size(), nearlimit(a.size()), [&](uint64_t h) {
                start[(h >> shift) + 1]++;
                const size_t bit = bitof(h);
                present[bit / 64] |= uint64_t{1} << (bit % 64);
            });
        }
        for (size_t i = 1; i < start.size(); i++)
            start[i] += start[i - 1];
        std::vector<uint32_t> at(start.begin(), start.end() - 1);
        forms.assign(total, 0);
        for (size_t k = from; k < to; k++) {
            const std::string &a = asked[k]->name;
            const uint32_t who = static_cast<uint32_t>(k - from);
            eachform(a.data(), a.size(), nearlimit(a.size()),
                     [&](uint64_t h) { forms[at[h >> shift]++] = entryof(h, who); });
        }
    }

    /// Calls near(m), once, for each name m asked that may be within reach
    /// of the name of n bytes at b, on the given line.
    template <class F>
    void candidates(const char *b, size_t n, size_t line, F near)
    {
        // A large batch's buckets are far larger than the cache: the forms
        // the bits say may be there are asked for at once, so that the
        // waits for memory overlap, and looked up after.
        size_t kept = 0;
        eachform(b, n, 2, [&](uint64_t h) {
            const size_t bit = bitof(h);
            if (present[bit / 64] >> (bit % 64) & 1) {
                prefetch(&forms[start[h >> shift]]);
                probe[kept++] = h;
            }
        });
        for (size_t p = 0; p < kept; p++) {
            const uint64_t h = probe[p];
            const uint32_t mark = entryof(h, 0);
            for (size_t i = start[h >> shift], end = start[(h >> shift) + 1]; i < end; i++) {
                if ((forms[i] & ~WHO) != mark)
                    continue;
                const uint32_t k = forms[i] & WHO;
                const size_t len = names[base + k]->name.size();
                if (seen[k] == line || (len > n ? len - n : n - len) > 2)
                    continue;
                seen[k] = line;
                near(names[base + k]);
            }
        }
    }

private:
    enum : uint32_t { WHO = (uint32_t{1} << 24) - 1 };

    // A form's bit: bits of its hash from the 21st on, which the multiply
    // has mixed well; a shift by a constant, since every form of every
    // line asks it.
    size_t bitof(uint64_t h) const
    {
        return static_cast<size_t>(h >> 20) & bitmask;
    }

    // A form as a bucket keeps it: the byte of its hash below the bucket's
    // bits, and the name's number.
    uint32_t entryof(uint64_t h, uint32_t who) const
    {
        return static_cast<uint32_t>(h >> (shift - 8) & 0xff) << 24 | who;
    }

    const std::vector<miss *> &names;
    size_t base;                   // the first of names this index holds
    std::vector<size_t> seen;      // the line each name was last offered on
    unsigned shift;                // a form's bucket: the top 64 - shift bits of its hash
    std::vector<uint32_t> start;   // where each bucket's forms begin in forms
    std::vector<uint32_t> forms;   // entryof() each form, by bucket
    std::vector<uint64_t> present;   // a bit set for each form some name has
    size_t bitmask;
    uint64_t probe[1 + (WORDMAX + 2) * (WORDMAX + 3) / 2];   // a line's forms: with none, one or two bytes out
};

} // namespace

int explain(FILE *fp, const std::vector<miss *> &misses, linewalk *walk, int method)
{
    linewalk &w = *walk;
    // The names that can still be entered below their stop line, and the
    // names to find suggestions for, by their length.
    std::unordered_map<std::string_view, miss *> byname;
    std::vector<miss *> bylength[WORDMAX + 1];
    std::vector<miss *> asked;
    // The names not found by their composed form (NFC), where it may be
    // another name's: an entry written in another form is told of first.
    std::unordered_map<std::string, std::vector<miss *>> byform;
    const std::vector<miss *> noforms;
    for (miss *m : misses) {
        std::string nfc;
        if (m->looked != NOTCODED && mayrecompose(m->name.data(), m->name.size()) &&
            composed(m->name.data(), m->name.size(), &nfc))
            byform[nfc].push_back(m);
        if (m->looked == NOTFOUND)
            byname.emplace(m->name, m);
        if (m->looked != NOTCODED && m->name.size() <= size_t{WORDMAX}) {
            bylength[m->name.size()].push_back(m);
            asked.push_back(m);
        }
    }
    // Each line's name against every name asked costs a pass for every few
    // dozen names; past that, the index of their deleted forms finds the
    // few worth the exact distance, whatever their number.
    std::vector<std::unique_ptr<nearindex>> index;
    if (method == NEARINDEX || (method == NEARAUTO && asked.size() >= size_t{INDEXFROM}))
        for (size_t from = 0; from < asked.size(); from += nearindex::NAMESMAX)
            index.emplace_back(new nearindex(asked, from, std::min(asked.size(), from + nearindex::NAMESMAX)));
    // The largest line so far: an entry whose key it does not sort below
    // is never reached by the lookup (see topocheck).
    std::string largest;
    bool any = false;
    size_t line = 0, lastentry = 0, k = 0;
    std::string lastname;
    walkstart(&w, fp);
    while (walknext(&w)) {
        line++;
        const char *text = w.line;
        const size_t cut = w.cut;
        const char *star = static_cast<const char *>(memchr(text, '*', cut));
        const size_t keylen = star ? static_cast<size_t>(star - text) + 1 : 0;
        // The lookups that stop here: as in lookupmany(), each key from
        // the one before on.
        for (; k < misses.size(); k++) {
            miss &m = *misses[k];
            if (keycmp(text, cut, m.key.data(), static_cast<int>(m.key.size())) < 0)
                break;
            m.stopline = line;
            m.stoptext = nameof(text, cut);
            m.beforeline = lastentry;
            m.beforename = lastname;
            if (star) {
                m.afterline = line;
                m.aftername = m.stoptext;
            }
        }
        if (star) {
            auto at = byname.empty() ? byname.end() : byname.find(std::string_view(text, keylen - 1));
            if (at != byname.end() && at->second->stopline != 0) {
                size_t flen;
                at->second->entered.push_back(
                    {line, std::string(text, std::min(w.whole, w.len)), codefields(text, cut, keylen, &flen) != nullptr});
            }
            std::string nfc;
            if (!byform.empty() && mayrecompose(text, keylen - 1) && composed(text, keylen - 1, &nfc)) {
                auto same = byform.find(nfc);
                // Offered before this line's own distance is, which
                // offer() then passes over.
                for (miss *m : same == byform.end() ? noforms : same->second) {
                    if (m->otherline != 0 || (m->name.size() == keylen - 1 && memcmp(m->name.data(), text, keylen - 1) == 0))
                        continue;
                    m->otherline = line;
                    m->othername.assign(text, keylen - 1);
                    m->othercomposed = nfc == m->othername;
                    offer(*m, -1, line, text, keylen - 1);
                }
            }
            const bool reached = !any || keycmp(largest.data(), largest.size(), text, static_cast<int>(keylen)) < 0;
            size_t flen;
            // Only a name that, given as a NAME, is looked up as it
            // stands: a final CR would be dropped (a LF or a NUL cannot be
            // in a line's name).
            const bool typable = keylen < 2 || text[keylen - 2] != '\r';
            if (reached && typable && keylen - 1 <= size_t{WORDMAX} && codefields(text, cut, keylen, &flen)) {
                const size_t n = keylen - 1;
                auto near = [&](miss *m) {
                    const size_t len = m->name.size();
                    const int limit = nearlimit(len);
                    const int d = distance(m->name.data(), len, text, n, limit);
                    if (d <= limit)
                        offer(*m, d, line, text, n);
                };
                if (!index.empty()) {
                    for (auto &part : index)
                        part->candidates(text, n, line, near);
                } else {
                    for (size_t len = n > 2 ? n - 2 : 0; len <= n + 2 && len <= size_t{WORDMAX}; len++)
                        for (miss *m : bylength[len])
                            near(m);
                }
            }
            lastentry = line;
            lastname = nameof(text, cut);
        }
        if (!any || bytecmp(text, cut, largest.data(), largest.size()) > 0) {
            largest.assign(text, cut);
            any = true;
        }
    }
    // Past the end: every line sorts below these.
    for (; k < misses.size(); k++) {
        misses[k]->beforeline = lastentry;
        misses[k]->beforename = lastname;
    }
    return walkfailed(&w) ? READERROR : 0;
}

namespace {

std::string quoted(const std::string &s, bool utf8)
{
    std::string out = "\"";
    quotebytes(s.data(), s.size(), &out, utf8);
    return out + "\"";
}

// Where the name would stand, or the names nearest to it.
std::string nearby(const miss &m, bool utf8)
{
    auto at = [&](const std::string &name, size_t line) {
        return quoted(name, utf8) + " (line " + std::to_string(line) + ")";
    };
    if (!m.nearest.empty()) {
        std::string s = "; did you mean ";
        for (size_t k = 0; k < m.nearest.size(); k++) {
            if (k > 0)
                s += k + 1 == m.nearest.size() ? " or " : ", ";
            s += at(m.nearest[k].name, m.nearest[k].line);
        }
        return s + "?";
    }
    if (m.beforeline && m.afterline)
        return "; it would stand between " + at(m.beforename, m.beforeline) + " and " +
               at(m.aftername, m.afterline);
    if (m.beforeline)
        return "; it would stand after " + at(m.beforename, m.beforeline);
    if (m.afterline)
        return "; it would stand before " + at(m.aftername, m.afterline);
    return "";
}

} // namespace

std::string explanation(const miss &m, const char *dictname, bool utf8)
{
    const std::string name = quoted(m.name, utf8);
    if (m.looked == NOTCODED)
        return name + ": not coded: its entry, line " + std::to_string(m.stopline) + ", has no code";
    if (m.otherline != 0)
        return name + ": not found: the dictionary writes " + quoted(m.othername, utf8) + " (line " +
               std::to_string(m.otherline) + ") " +
               (m.othercomposed ? "in Unicode's composed form, and the name given has a combining accent"
                                : "with a combining accent") +
               nearby(m, utf8);
    if (m.looked == ENDOFFILE)
        return name + ": not found: every line sorts before it" + nearby(m, utf8);
    std::string s = name + ": not found: the lookup stops at line " + std::to_string(m.stopline) + ", " +
                    quoted(m.stoptext, utf8) + ", which sorts after it";
    if (m.entered.size() == 1)
        return s + "; it is entered below, at line " + std::to_string(m.entered[0].line) + ": topocheck --sort " +
               dictname + " puts it where topo finds it" + (m.entered[0].coded ? "" : ", but it has no code");
    if (m.entered.size() > 1) {
        // Once sorted, the lookup finds the entry whose line sorts first:
        // the cure holds only for that one.
        const miss::entry *first = &m.entered[0];
        std::string lines;
        for (size_t k = 0; k < m.entered.size(); k++) {
            const miss::entry &e = m.entered[k];
            if (e.text < first->text)
                first = &e;
            if (k > 0)
                lines += k + 1 == m.entered.size() ? " and " : ", ";
            lines += std::to_string(e.line);
        }
        return s + "; it is entered " + std::to_string(m.entered.size()) + " times below, at lines " + lines +
               ": after topocheck --sort " + dictname + " topo finds the one at line " + std::to_string(first->line) +
               (first->coded ? "" : ", which has no code");
    }
    return s + nearby(m, utf8);
}

int explainmisses(batch &b, std::vector<miss> *why)
{
    std::vector<miss *> sorted;
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        if (!a.unknown())
            continue;
        miss &m = (*why)[k];
        m.name = a.name;
        m.key = a.key;
        m.looked = a.looked;
        sorted.push_back(&m);
    }
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end(), [](const miss *x, const miss *y) { return x->key < y->key; });
    rewind(b.dict);
    if (explain(b.dict, sorted, &b.walk) == READERROR)
        return READERROR;
    return changed(b) ? ENDOFFILE : 0;
}

int suggestcodes(batch &b, std::vector<std::vector<codenear>> *near)
{
    near->assign(b.asks.size(), {});
    // The codes no entry holds, their forms, and a bit for each form, so
    // that the few entry codes near one are told from the rest at the
    // cost of a look at a bit.
    std::vector<size_t> missed;
    std::unordered_map<uint64_t, std::vector<uint32_t>> byform;
    std::vector<uint64_t> bits(1 << 10, 0);
    size_t shortest = SIZE_MAX, longest = 0;
    bool kinds[2] = {false, false};   // some missed code is a relationship code, a class code
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        if (a.res != result::noentry)
            continue;
        const uint32_t who = static_cast<uint32_t>(missed.size());
        missed.push_back(k);
        kinds[isclasscode(a.name.c_str())] = true;
        shortest = std::min(shortest, a.name.size());
        longest = std::max(longest, a.name.size());
        eachform(a.name.data(), a.name.size(), 1, [&](uint64_t h) {
            auto &v = byform[h];
            if (v.empty() || v.back() != who)
                v.push_back(who);
            bits[(h >> 20) % (bits.size() * 64) / 64] |= uint64_t{1} << ((h >> 20) % 64);
        });
    }
    if (missed.empty())
        return 0;
    // Each code near a missed one, with its entries, once an entry.
    struct cand {
        size_t entries = 0, last = 0;
        std::vector<uint32_t> near;   // the missed codes it is near
    };
    std::unordered_map<std::string, cand> found;
    linewalk &w = b.walk;
    rewind(b.dict);
    walkstart(&w, b.dict);
    size_t line = 0;
    while (walknext(&w)) {
        line++;
        const char *star = static_cast<const char *>(memchr(w.line, '*', w.cut));
        if (!star)
            continue;
        eachentrycode(w.line, w.cut, static_cast<size_t>(star - w.line) + 1, [&](const char *p, size_t n) {
            // A code is suggested for a code of its own kind only.
            const bool isclass = isclasscode(p);
            if (!kinds[isclass] || n + 1 < shortest || n > longest + 1)
                return;
            cand *c = nullptr;
            eachform(p, n, 1, [&](uint64_t h) {
                if (!(bits[(h >> 20) % (bits.size() * 64) / 64] >> ((h >> 20) % 64) & 1))
                    return;
                auto at = byform.find(h);
                if (at == byform.end())
                    return;
                for (uint32_t who : at->second) {
                    const std::string &m = b.asks[missed[who]].name;
                    if (isclasscode(m.c_str()) != isclass || distance(p, n, m.data(), m.size(), 1) > 1)
                        continue;   // a hash that met another's
                    if (!c)
                        c = &found[std::string(p, n)];
                    if (std::find(c->near.begin(), c->near.end(), who) == c->near.end())
                        c->near.push_back(who);
                }
            });
            if (!c) {
                // Not near a missed code by this entry's bytes; it may be
                // one found before, whose entries count all the same.
                auto at = found.find(std::string(p, n));
                if (at == found.end())
                    return;
                c = &at->second;
            }
            if (c->last != line) {
                c->last = line;
                c->entries++;
            }
        });
    }
    if (walkfailed(&w))
        return READERROR;
    if (changed(b))
        return ENDOFFILE;
    for (const auto &f : found)
        for (uint32_t who : f.second.near)
            (*near)[missed[who]].push_back({f.first, f.second.entries});
    for (size_t k : missed) {
        auto &v = (*near)[k];
        std::sort(v.begin(), v.end(), [](const codenear &x, const codenear &y) {
            return x.entries != y.entries ? x.entries > y.entries : bytecmp(x.code.data(), x.code.size(), y.code.data(), y.code.size()) < 0;
        });
        if (v.size() > CODENEARMAX)
            v.resize(CODENEARMAX);
    }
    return 0;
}

void tellmisses(const batch &b, const std::vector<miss> &why, const std::vector<std::vector<codenear>> &codes,
                printer &p)
{
    const bool utf8 = p.utf8();
    const std::vector<codenear> none;
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        const std::string q = quoted(a.name, utf8);
        std::string said;
        result shownas = a.res;
        switch (a.res) {
        case result::found:
            if (!b.s.kin || a.kinfound > 0)
                continue;
            // Answered, without a line: said, whatever its class codes.
            said = q + ": no entry shares two or more of its " + std::to_string(a.classes) + " class codes with it";
            shownas = result::nokin;
            break;
        case result::nokin:
            continue;   // never an ask's own result
        case result::toolong:
            said = q + ": too long: it is " + lengthsaid(a.name.data(), a.name.size(), utf8) + "; topo's prompt takes at most " +
                   std::to_string(WORDMAX) + " bytes (--whole-name looks it up whole)";
            break;
        case result::notfound:
        case result::notcoded:
            said = explanation(why[k], b.o.dict, utf8);
            break;
        case result::relcode:
            said = "code " + q + ": is a relationship code; no class file lists it";
            break;
        case result::noentry:
            said = "code " + q + ": no entry holds it";
            if (k < codes.size() && !codes[k].empty()) {
                said += "; did you mean ";
                const auto &v = codes[k];
                for (size_t i = 0; i < v.size(); i++) {
                    said += (i == 0 ? "" : i + 1 == v.size() ? " or " : ", ") + quoted(v[i].code, utf8) + " (" +
                            std::to_string(v[i].entries) + (i ? ")" : v[i].entries == 1 ? " entry)" : " entries)");
                }
                said += "?";
            }
            break;
        case result::fewclasses:
            said = a.classes == 0 ? q + ": has no class code, so no entry shares one with it"
                                  : q + ": fewer than two class codes; its class file lists every name that shares one";
            break;
        case result::notacode:
            said = "standard input:" + std::to_string(a.inputline) + ": code " + q + a.said;
            break;
        }
        const miss &m = why[k];
        // The line the lookup stops at, where it stops at one.
        const size_t stop = a.unknown() && m.looked != ENDOFFILE ? m.stopline : a.res == result::fewclasses ? a.line : 0;
        p.unanswered({a.name, shownas, said, m.nearest, k < codes.size() ? codes[k] : none,
                      shownas == result::nokin ? a.line : stop});
    }
}
