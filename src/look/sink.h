// topolook's sink of the scan: every class code of every ask scanned at
// once, each hit handed to the receiver the caller gives, the folder
// writer or a printer through printsink. The sink is a template on its
// receiver, so a hit costs no call through a pointer: a scan may hand one
// out for every line it reads.
//
// A receiver R has:
//   static constexpr bool writes;  whether it writes hits at all (the
//                                  quiet printer only needs to know one
//                                  line holds the code)
//   bool wants(const ask &);       whether the ask's codes are scanned
//   void aim(hitto &);             a new target, the next index: what the
//                                  receiver keeps of it, it keeps itself
//   void put(const hitto &, const hitrec &);   writes one hit
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dictionary/dictionary.h"
#include "look/asks.h"
#include "look/html.h"
#include "look/printers.h"
#include "look/records.h"

/// Where one code's hits go for one ask: which ask, which entry of its
/// code table, and the target's index, by which a receiver finds what it
/// keeps for it.
struct hitto {
    int who;             ///< ask * NCODES + entry: the order of the lines
    int slot;            ///< the entry of the ask's code table
    ask *a;
    size_t index;        ///< the targets are aimed 0, 1, 2, ... in order
};

template <class R>
struct looksink {
    R &to;
    /// Each code's targets, one for each ask that has it, in the order of
    /// the asks: the code's are targets[first[code], first[code + 1]).
    std::vector<hitto> targets;
    std::vector<size_t> first;
    struct hit {
        int code;
        const hitto *t;
        bool operator<(const hit &o) const { return t->who != o.t->who ? t->who < o.t->who : code < o.code; }
    };
    std::vector<hit> hits;

    explicit looksink(R &r) : to(r) {}

    /// The targets of each code, users[code] listing its (ask, entry)s in
    /// order.
    void aim(std::vector<ask> &asks, const std::vector<std::vector<std::pair<int, int>>> &users)
    {
        first.assign(1, 0);
        for (const auto &us : users) {
            for (const auto &u : us) {
                hitto t = {u.first * NCODES + u.second, u.second, &asks[static_cast<size_t>(u.first)], targets.size()};
                to.aim(t);
                targets.push_back(t);
            }
            first.push_back(targets.size());
        }
    }

    void matched(const hitline &l)
    {
        hits.clear();
        eachcode(l, [&](int code) {
            for (size_t k = first[static_cast<size_t>(code)]; k < first[static_cast<size_t>(code) + 1]; k++)
                hits.push_back({code, &targets[k]});
        });
        if (hits.size() > 1)
            std::sort(hits.begin(), hits.end());
        char caps[LINEMAX];   // the place name in capitals, made at the first hit that asks for it
        bool capsmade = false;
        for (const hit &h : hits) {
            const hitto &t = *h.t;
            t.a->hit = true;
            if (!R::writes)
                continue;   // only whether some line holds it
            const hitmark m = markof(l, h.code);
            if (m.capitals && !capsmade)
                hitname(caps, l.text, l.namelen, true);
            capsmade |= m.capitals;
            const answer &got = *t.a->got;
            const hitrec r = {t.a->name, got.files[t.slot], got.table[t.slot].text, l.text,
                              m.capitals ? caps : l.text, l.namelen, m, l.line};
            to.put(t, r);
        }
    }
};

/// The scan, for every class code of every ask that to wants at once,
/// into to; the targets aimed added to *aimed, where given. Returns 0, or
/// READERROR.
template <class R>
int scanwith(batch &b, R &to, size_t *aimed = nullptr)
{
    // On the stack, large as it is (a pair set and a start set): it is made
    // once a run, and matchdone() fills only the set the walk uses, so only
    // that one's pages are touched.
    codematch match;
    codematch *m = &match;
    matchclear(m);
    std::unordered_map<std::string, int> index;
    std::vector<std::vector<std::pair<int, int>>> users;   // by code: (ask, entry), in order
    for (size_t k = 0; k < b.asks.size(); k++) {
        ask &a = b.asks[k];
        if (!a.answered() || !a.got || !to.wants(a))
            continue;
        for (int i = 0; i <= a.last; i++) {
            if (!isclasscode(a.got->table[i].text))
                continue;
            auto at = index.emplace(a.got->table[i].text, 0);
            if (at.second) {
                at.first->second = matchadd(m, a.got->table[i].text);
                users.emplace_back();
            }
            users[static_cast<size_t>(at.first->second)].push_back({static_cast<int>(k), i});
        }
    }
    if (m->text.empty())
        return 0;
    matchdone(m);
    looksink<R> sink(to);
    sink.aim(b.asks, users);
    if (aimed)
        *aimed += sink.targets.size();
    rewind(b.dict);
    return scanmatch(b.dict, *m, sink, &b.walk, nullptr, b.s.lines);
}

/// --code's relationship codes: every entry with a code field equal to
/// one once both are cut at their marks (eachentrycode()), in dictionary
/// order, each entry once for each code, handed to to as a hit of
/// RELSHIP.DOC whose text is the place. One pass from the dictionary's
/// start, made only when such a code is asked, after the class codes'
/// scan, whose aimed targets come first. Returns 0, or READERROR.
template <class R>
int relscanwith(batch &b, R &to, size_t aimed)
{
    // Keyed by views of the asks' names, which outlive the pass: the
    // fields of every line are looked up without a string made for each.
    std::unordered_map<std::string_view, std::vector<hitto>> bycode;
    for (size_t k = 0; k < b.asks.size(); k++) {
        ask &a = b.asks[k];
        if (!a.rel || !a.answered() || !a.got || !to.wants(a))
            continue;
        hitto t = {static_cast<int>(k) * NCODES, 0, &a, aimed++};
        to.aim(t);
        bycode[a.name].push_back(t);
    }
    if (bycode.empty())
        return 0;
    rewind(b.dict);
    linewalk &w = b.walk;
    walkstart(&w, b.dict);
    size_t line = 0;
    std::vector<const hitto *> hits;
    while (walknext(&w)) {
        line++;
        const char *first = static_cast<const char *>(memchr(w.line, '*', w.cut));
        if (!first)
            continue;
        hits.clear();
        eachentrycode(w.line, w.cut, static_cast<size_t>(first - w.line) + 1, [&](const char *p, size_t n) {
            if (isclasscode(p))
                return;
            auto at = bycode.find(std::string_view(p, n));
            if (at != bycode.end())
                for (const hitto &t : at->second)
                    hits.push_back(&t);
        });
        if (hits.empty())
            continue;
        // Each ask once a line, in the order of the asks.
        std::sort(hits.begin(), hits.end(), [](const hitto *x, const hitto *y) { return x->who < y->who; });
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        // The place: the bytes before the line's last '*', as a class file
        // has it.
        size_t namelen = w.cut;
        while (w.line[namelen - 1] != '*')
            namelen--;
        namelen--;
        for (const hitto *t : hits) {
            t->a->hit = true;
            if (!R::writes)
                continue;
            const answer &got = *t->a->got;
            const hitrec r = {t->a->name, got.files[0], got.table[0].text, w.line, w.line, namelen,
                              hitmark{false, nullptr, 0}, b.s.lines ? line : 0};
            to.put(*t, r);
        }
    }
    return walkfailed(&w) ? READERROR : 0;
}

/// A printer as a receiver of the scan: every ask's codes are scanned.
template <class P>
struct printsink {
    static constexpr bool writes = P::writes;
    P &p;
    bool wants(const ask &) const { return true; }
    void aim(hitto &t) { p.aim({t.a->name, t.a->got->files[t.slot], t.who, t.a->got->table[t.slot].text}); }
    void put(const hitto &t, const hitrec &r) { p.hit(t.index, r); }
};

/// The scan of b into whichever printer it is handed (printer::scan()).
class batchscan : public hitsource {
public:
    explicit batchscan(batch &run) : b(run) {}
    int into(tabprinter &p) override { return with(p); }
    int into(jsonprinter &p) override { return with(p); }
    int into(csvprinter &p) override { return with(p); }
    int into(countprinter &p) override { return with(p); }
    int into(quietprinter &p) override { return with(p); }
    int into(htmlprinter &p) override { return with(p); }
    int into(fileprinter &p) override { return with(p); }

private:
    template <class P>
    int with(P &p)
    {
        printsink<P> r{p};
        size_t aimed = 0;
        const int got = scanwith(b, r, &aimed);
        return got != 0 ? got : relscanwith(b, r, aimed);
    }
    batch &b;
};
