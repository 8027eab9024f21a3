// The checker's model of where each lookup stops: by the largest line so
// far, with the two ways to know the stops, whichever takes less memory.
#include <algorithm>
#include <cstring>

#include "check/pass.h"

namespace checking {

namespace {

// The first 8 bytes of n at p (fewer: the rest 0) as one number whose
// order is the bytes' order; lines hold no NUL, so a shorter line still
// sorts first. 8 bytes at p must be readable.
inline uint64_t headof(const char *p, size_t n)
{
    uint64_t h;
    memcpy(&h, p, sizeof h);
    const uint16_t one = 1;
    if (*reinterpret_cast<const unsigned char *>(&one) == 1)
        h = swap64(h);   // the first byte the highest
    return n >= 8 ? h : h & ~(~uint64_t{0} >> (8 * n));
}

// The lookup stops at the first line that does not sort below its key:
// a record (a line above all before it), since the lines before it sort
// below the key and it does not. Binary search over the records so far,
// which increase; records.size() when none is that line.
size_t stopamong(const checkstate &st, const char *key, size_t keylen)
{
    const uint64_t head = headof(key, keylen);
    size_t lo = 0, hi = st.records.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        const record &r = st.records[mid];
        if (r.head < head || (r.head == head && bytecmp(r.text.data(), r.text.size(), key, keylen) < 0))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

// Reachability, by the largest line so far: returns true for an entry that
// cannot be found. Keeps the record lines and the keys while they are kept,
// and, with the records, where each such entry's lookup stops.
bool reach(checkstate &st, const lineview &v)
{
    // Where the line and the largest line so far part: that tells both
    // whether the line is the new largest, and whether the largest does
    // not sort below the key.
    const unsigned char *u = reinterpret_cast<const unsigned char *>(v.p);
    const unsigned char *mx = reinterpret_cast<const unsigned char *>(st.maxline);
    const size_t both = v.cut < st.maxlen ? v.cut : st.maxlen;
    const size_t common = commonlen(v.p, st.maxline, both);
    const bool larger = !st.any || (common < both ? u[common] > mx[common] : v.cut > st.maxlen);
    const bool bad = v.star && st.any && (common >= v.keylen || (common < st.maxlen && mx[common] > u[common]));
    if (larger) {
        st.maxline = v.p;
        st.maxlen = v.cut;
        st.any = true;
    }
    if (st.mode == COUNT) {
        st.nrecords += larger;
        st.nbad += bad;
        if (st.keepkeys && st.nbad > st.nrecords + SLACK) {
            st.keepkeys = false;
            st.keys.clear();
        }
        if (st.keeprecords && st.nrecords > st.nbad + SLACK) {
            st.keeprecords = false;
            st.records.clear();
            st.sames.clear();
        }
    }
    if (larger && st.keeprecords && st.mode != PRINT)
        st.records.push_back({headof(v.p, v.cut), std::string(v.p, v.cut), st.line, 0, 0, 0});   // the line can be read past its end
    if (bad && st.keepkeys && st.mode != PRINT)
        st.keys.emplace(std::string(v.p, v.keylen), st.line);
    if (bad && st.keeprecords && st.mode != PRINT) {
        record &r = st.records[stopamong(st, v.p, v.keylen)];
        if (keycmp(r.text.data(), r.text.size(), v.p, static_cast<int>(v.keylen)) != 0) {
            if (r.blocked++ == 0)
                r.first = st.line;
            r.last = st.line;
        } else if (st.keepsames) {
            st.sames.push_back({st.line, r.line});
            if (st.sames.size() > st.records.size() + SLACK) {
                st.keepsames = false;
                st.sames.clear();
            }
        }
    }
    return bad;
}

// In the printing pass, with the keys: the lookups that stop at this line,
// every key still looking that the line does not sort below. All of them
// belong to later lines.
void stophere(checkstate &st, const lineview &v)
{
    while (!st.keys.empty()) {
        auto first = st.keys.begin();
        const std::string &k = first->first;
        const int d = keycmp(v.p, v.cut, k.data(), static_cast<int>(k.size()));
        if (d < 0)
            break;
        const bool same = d == 0;
        st.stops.emplace(first->second, checkstate::stop{st.line, same});
        if (!same) {
            record &g = st.groups[st.line];
            const size_t entry = first->second;
            g.first = g.blocked++ == 0 ? entry : std::min(g.first, entry);
            g.last = std::max(g.last, entry);
        }
        st.keys.erase(first);
    }
}

// In the printing pass: where the lookup for the entry of this line stops.
checkstate::stop stopof(checkstate &st, const lineview &v)
{
    if (!st.records.empty() && st.keepsames && !st.all) {
        // Only a name entered twice is said: known without a search.
        if (st.nextsame < st.sames.size() && st.sames[st.nextsame].first == st.line)
            return {st.sames[st.nextsame++].second, true};
        return {0, false};
    }
    if (!st.records.empty()) {
        const record &r = st.records[stopamong(st, v.p, v.keylen)];
        return {r.line, keycmp(r.text.data(), r.text.size(), v.p, static_cast<int>(v.keylen)) == 0};
    }
    auto at = st.stops.find(st.line);
    checkstate::stop s = at->second;
    st.stops.erase(at);
    return s;
}

// In the printing pass, at a line where lookups stop: how many entries
// cannot be found because of it, the first and the last.
void saystop(checkstate &st, const lineview &v)
{
    const record *g = nullptr;
    if (!st.records.empty()) {
        // The records stand in line order too.
        if (st.nextrecord < st.records.size() && st.records[st.nextrecord].line == st.line)
            g = &st.records[st.nextrecord++];
    } else {
        auto at = st.groups.find(st.line);
        if (at != st.groups.end())
            g = &at->second;
    }
    if (!g || g->blocked == 0)
        return;
    st.count->outoforder = true;
    const std::string name = v.star ? quote(v.p, v.keylen - 1) : quote(v.p, v.cut);
    const size_t errs = st.count->errors;   // the entries count, not this line
    if (g->blocked == 1)
        finding(st, true, "%s sorts after the entry after it; topo cannot find it (line %llu)", name.c_str(),
                static_cast<unsigned long long>(g->first));
    else
        finding(st, true, "%s sorts after the %llu entries after it; topo cannot find them (lines %llu to %llu)",
                name.c_str(), static_cast<unsigned long long>(g->blocked),
                static_cast<unsigned long long>(g->first), static_cast<unsigned long long>(g->last));
    st.count->errors = errs;
}

} // namespace checking
