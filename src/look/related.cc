// --related: the entries that share two or more class codes with a name's.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "dictionary/dictionary.h"
#include "look/related.h"

namespace {

bool isclass(const code_entry &e)
{
    return isclasscode(e.text);
}

// Most codes first; a stable sort keeps the line order of ties.
void rank(std::vector<kinentry> &kin)
{
    std::stable_sort(kin.begin(), kin.end(), [](const kinentry &x, const kinentry &y) { return x.count > y.count; });
}

// The scan's sink: for each line, how many class codes of each ask stand
// in it.
struct relsink {
    std::vector<kinask *> &asks;
    std::vector<std::vector<int>> users;   // by code: the asks that hold it
    std::vector<std::vector<int>> ix;      // by ask, by entry: the code's index, or -1
    std::vector<int> count;                // by ask, for the line at hand
    std::vector<int> touched;              // the asks counted in it
    std::vector<char> selfseen;            // by ask: its own line passed by

    explicit relsink(std::vector<kinask *> &a) : asks(a), ix(a.size()), count(a.size()), selfseen(a.size()) {}

    void matched(const hitline &l)
    {
        touched.clear();
        eachcode(l, [&](int code) {
            for (int k : users[static_cast<size_t>(code)])
                if (count[static_cast<size_t>(k)]++ == 0)
                    touched.push_back(k);
        });
        for (int k : touched) {
            const size_t at = static_cast<size_t>(k);
            const int n = count[at];
            count[at] = 0;
            if (n < 2)
                continue;
            kinask &a = *asks[at];
            if (!selfseen[at] && l.len >= a.key.size() && memcmp(l.text, a.key.data(), a.key.size()) == 0) {
                selfseen[at] = 1;
                continue;
            }
            const size_t seen = a.counts[n]++;
            if (a.only < 0 || (a.only > 0 && (n != a.only || seen < a.skip || seen - a.skip >= a.keep)))
                continue;
            kinentry r = {n, l.line, std::string(l.text, l.namelen), std::string()};
            for (int i = 0; i <= a.last; i++) {
                const int c = ix[at][static_cast<size_t>(i)];
                if (c < 0 || !l.has(c))
                    continue;
                if (!r.codes.empty())
                    r.codes += '/';
                r.codes += a.table[i].text;
            }
            if (a.only > 0)
                a.emit(a.ctx, r);
            else
                a.kin.push_back(std::move(r));
        }
    }
};

} // namespace

int kinscan(FILE *fp, std::vector<kinask *> &asks, linewalk *w, bool lines)
{
    // On the stack, large as it is (a pair set and a start set): the scan
    // calls nothing deep, and it is made once a run.
    codematch m;
    matchclear(&m);
    relsink sink(asks);
    std::unordered_map<std::string, int> index;
    for (size_t k = 0; k < asks.size(); k++) {
        kinask &a = *asks[k];
        a.kin.clear();
        std::fill(a.counts, a.counts + NCODES + 1, 0);
        sink.ix[k].assign(static_cast<size_t>(a.last + 1), -1);
        for (int i = 0; i <= a.last; i++) {
            if (!isclass(a.table[i]))
                continue;
            auto at = index.emplace(a.table[i].text, 0);
            if (at.second) {
                at.first->second = matchadd(&m, a.table[i].text);
                sink.users.emplace_back();
            }
            sink.ix[k][static_cast<size_t>(i)] = at.first->second;
            sink.users[static_cast<size_t>(at.first->second)].push_back(static_cast<int>(k));
        }
    }
    if (m.text.empty())
        return 0;
    matchdone(&m);
    rewind(fp);
    const int r = scanmatch(fp, m, sink, w, nullptr, lines);
    for (kinask *a : asks)
        rank(a->kin);
    return r;
}

long long kinbycount(FILE *fp, kinask *ask, linewalk *w, bool lines, size_t from, size_t most,
                     void (*emit)(void *ctx, const kinentry &k, size_t rank, size_t total), void *ctx)
{
    std::vector<kinask *> one(1, ask);
    ask->only = -1;
    if (kinscan(fp, one, w, lines) != 0)
        return READERROR;
    size_t counts[NCODES + 1];
    std::copy(ask->counts, ask->counts + NCODES + 1, counts);
    size_t total = 0;
    for (size_t n : counts)
        total += n;
    // The entries of count n hold the places [above, above + counts[n]) of
    // the order, above being those of more codes.
    struct handed {
        void (*emit)(void *, const kinentry &, size_t, size_t);
        void *ctx;
        size_t rank, total;
    } h = {emit, ctx, 0, total};
    const size_t end = most > SIZE_MAX - from ? SIZE_MAX : from + most;
    size_t above = 0;
    for (int n = NCODES; n >= 2 && above < end; n--) {
        const size_t here = counts[n];
        if (here > 0 && above + here > from) {
            ask->only = n;
            ask->skip = from > above ? from - above : 0;
            ask->keep = std::min(here - ask->skip, end - above - ask->skip);
            h.rank = above + ask->skip;
            ask->emit = [](void *c, const kinentry &k) {
                handed &to = *static_cast<handed *>(c);
                to.emit(to.ctx, k, to.rank++, to.total);
            };
            ask->ctx = &h;
            if (kinscan(fp, one, w, lines) != 0)
                return READERROR;
        }
        above += here;
    }
    ask->only = 0;
    return static_cast<long long>(total);
}

int kinplain(FILE *fp, kinask *ask)
{
    ask->kin.clear();
    rewind(fp);
    bool self = false;
    char buf[LINEBUF];
    size_t line = 0;
    int n;
    while ((n = nextline(fp, buf)) >= 0) {
        line++;
        const char *star = strrchr(buf, '*');
        if (!star)
            continue;
        kinentry r = {0, line, std::string(buf, static_cast<size_t>(star - buf)), std::string()};
        for (int i = 0; i <= ask->last; i++) {
            if (isclass(ask->table[i]) && strstr(buf, ask->table[i].text)) {
                r.count++;
                r.codes += (r.codes.empty() ? "" : "/") + std::string(ask->table[i].text);
            }
        }
        if (r.count < 2)
            continue;
        if (!self && strncmp(buf, ask->key.c_str(), ask->key.size()) == 0) {
            self = true;
            continue;
        }
        ask->kin.push_back(std::move(r));
    }
    if (n == READERROR)
        return READERROR;
    rank(ask->kin);
    return 0;
}
