// What topolook adds: its folder names, its output fields, the distance of
// its suggestions, and the batch lookup against the lookup of one name.
#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "dictionary/dictionary.h"
#include "helpers.h"
#include "look/explain.h"
#include "look/folders.h"
#include "look/json.h"
#include "look/related.h"
#include "vector/vector.h"

namespace {

TEST(LookFolder, Names)
{
    const struct {
        std::string name, folder;
    } rows[] = {
        {"rivertown", "rivertown"},
        {"Rivertown", "%52ivertown"},   // apart from rivertown where case folds
        {"new york", "new york"},
        {" lead", "%20lead"},           // a blank at either end would vanish on Windows
        {"trail ", "trail%20"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"a/b", "a%2Fb"},
        {"a\\b", "a%5Cb"},
        {"-x", "%2Dx"},                 // no folder looks like an option
        {"betws-y-coed", "betws-y-coed"},   // a hyphen inside stays: many names have one
        {"x-", "x-"},
        {"100%", "100%25"},             // % itself, so no two names meet
        {"caf\xe9", "caf%E9"},
        {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9"},
        {"tab\there", "tab%09here"},
        {"", "%"},
        {"con", "%63on"},               // names Windows keeps for devices
        {"nul", "%6Eul"},
        {"com1", "%63om1"},
        {"lpt9", "%6Cpt9"},
        {"com0", "com0"},               // not one of them
        {"console", "console"},
        {"aux", "%61ux"},
        {"prn", "%70rn"},
    };
    std::set<std::string> made;
    for (const auto &r : rows) {
        EXPECT_EQ(foldername(r.name.data(), r.name.size()), r.folder) << r.name;
        made.insert(foldername(r.name.data(), r.name.size()));
    }
    EXPECT_EQ(made.size(), sizeof rows / sizeof rows[0]) << "no two names share a folder";
}

TEST(LookField, Escapes)
{
    const struct {
        std::string in;
        bool tty;
        std::string out;
    } rows[] = {
        {"plain", false, "plain"},
        {"a\tb", false, "a\\tb"},
        {"cr\r lf\n", false, "cr\\r lf\\n"},
        {"back\\slash", false, "back\\\\slash"},
        {"esc\x1b[2J", false, "esc\x1b[2J"},          // a file or a pipe gets the bytes
        {"esc\x1b[2J", true, "esc^[[2J"},             // a terminal the stand-ins
        {"c1 \xc2\x9b\t", true, "c1 M-^[\\t"},
        // No UTF-8 in the C locale; a code page's letters on the Windows
        // console.
        {"caf\xe9", true, codepage8() ? "caf\xe9" : "caf\\xe9"},
        {"\xe2\x80\xae" "evil", true, codepage8() ? "\xe2\x80\xae" "evil" : "\\xe2\\x80\\xaeevil"},
        {std::string("nul\0x", 5), false, std::string("nul\0x", 5)},
    };
    c1singleforce(false);
    conutf8force(false);
    for (const auto &r : rows) {
        std::string out;
        field(r.in.data(), r.in.size(), r.tty, &out);
        EXPECT_EQ(out, r.out) << testing::PrintToString(r.in);
    }
}

// A field looked at eight bytes at a time against the byte loop, at every
// length and alignment, with the escaped bytes and the bytes beside them.
TEST(LookField, WordsAgreeWithBytes)
{
    std::mt19937 rng(58);
    const char bytes[] = "\t\n\r\\\x08\x0b\x0c\x0e\x5b\x5d\x80\xff\0az";
    std::string buf(64, 'x');
    for (int round = 0; round < 20000; round++) {
        for (char &c : buf)
            c = rng() % 8 ? 'a' + static_cast<char>(rng() % 26) : bytes[rng() % (sizeof bytes - 1)];
        const size_t at = rng() % 8, n = rng() % 40;
        std::string got, want(STANDINMAX * n, '\0'), copied(STANDINMAX * n, '\0');
        field(buf.data() + at, n, false, &got);
        want.resize(fieldinto(buf.data() + at, n, false, &want[0]));
        copied.resize(fieldcopy(buf.data() + at, n, false, &copied[0]));
        ASSERT_EQ(got, want) << round;
        ASSERT_EQ(copied, want) << round;
    }
}

TEST(LookDistance, Table)
{
    const struct {
        const char *a, *b;
        int limit, d;
    } rows[] = {
        {"rivertown", "rivertown", 2, 0},
        {"rivertwon", "rivertown", 2, 1},   // two side by side swapped: one edit
        {"rivertow", "rivertown", 2, 1},
        {"rivrtwn", "rivertown", 2, 2},
        {"rvrtwn", "rivertown", 2, 3},      // past the limit: limit + 1
        {"abcd", "abdc", 1, 1},
        {"abcd", "bacd", 1, 1},
        {"abcd", "dcba", 1, 2},
        {"", "a", 1, 1},
        {"", "ab", 1, 2},
        {"ab", "", 2, 2},
        {"ca", "abc", 2, 3},                // optimal string alignment: no edit of a swapped pair
        {"x", "y", 1, 1},
        {"abcdefgh", "abcdefgh", 0, 0},
        {"abcdefgh", "abcdefgx", 0, 1},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(distance(r.a, strlen(r.a), r.b, strlen(r.b), r.limit), r.d) << r.a << " " << r.b;
        EXPECT_EQ(distance(r.b, strlen(r.b), r.a, strlen(r.a), r.limit), r.d) << r.b << " " << r.a;
    }
    EXPECT_EQ(nearlimit(4), 1);
    EXPECT_EQ(nearlimit(5), 2);
}

std::string tableof(const code_entry *t, int last)
{
    std::string s;
    for (int i = 0; i <= last; i++)
        s += std::string(t[i].text) + "|";
    return s;
}

// The index of deleted forms finds the same suggestions as every name
// compared with every line, the plain form: names one or two edits from
// entries (every kind of edit, at either end), short and long names,
// names entered twice, hostile lines.
TEST(LookExplain, IndexAgreesWithEveryPair)
{
    std::mt19937 rng(1215);
    const std::string letters = "abcrst\xe9";
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        std::vector<std::string> lines;
        for (int k = 0; k < 200; k++) {
            std::string name;
            const size_t len = 1 + rng() % (round % 2 ? 20 : 6);
            for (size_t i = 0; i < len; i++)
                name += letters[rng() % letters.size()];
            lines.push_back(name + (rng() % 5 ? "*1a" : "*"));
        }
        std::string text = hostiledict(rng, 50, true);
        std::sort(lines.begin(), lines.end());
        for (const std::string &l : lines)
            text += l + "\n";
        // Names asked: entries with an edit or two, and some at random.
        std::set<std::string> names;
        for (int k = 0; k < 60; k++) {
            std::string n = lines[rng() % lines.size()];
            n.resize(n.find('*'));
            for (int e = 0, edits = 1 + rng() % 2; e < edits && !n.empty(); e++) {
                const size_t at = rng() % n.size();
                switch (rng() % 4) {
                case 0: n.erase(at, 1); break;
                case 1: n.insert(at, 1, letters[rng() % letters.size()]); break;
                case 2: n[at] = letters[rng() % letters.size()]; break;
                default: if (at + 1 < n.size()) std::swap(n[at], n[at + 1]);
                }
            }
            names.insert(n);
        }
        std::string got[2];
        for (int method : {NEARPAIRS, NEARINDEX}) {
            std::vector<miss> misses;
            for (const std::string &n : names) {
                miss m;
                m.name = n;
                m.key = n + "*";
                m.looked = NOTFOUND;
                misses.push_back(m);
            }
            std::vector<miss *> sorted;
            for (miss &m : misses)
                sorted.push_back(&m);
            std::sort(sorted.begin(), sorted.end(), [](const miss *x, const miss *y) { return x->key < y->key; });
            FILE *fp = fixture(text);
            ASSERT_EQ(explain(fp, sorted, testwalk(), method), 0);
            fclose(fp);
            std::string &out = got[method == NEARINDEX];
            for (const miss &m : misses) {
                out += m.name + ":";
                for (const auto &e : m.nearest)
                    out += " " + e.name + "@" + std::to_string(e.line) + "/" + std::to_string(e.d);
                out += "\n";
            }
        }
        EXPECT_EQ(got[1], got[0]);
        EXPECT_NE(got[0].find('@'), std::string::npos) << "the fixture must give suggestions";
    }
}

// The lookups of many keys in one pass give what each gives alone, read
// from the top, whatever the order of the file: "new*" and "new york*"
// among them, whose order as keys is not their order as names.
TEST(LookMany, AgreesWithOneAtATime)
{
    std::mt19937 rng(1984);
    for (int form : {FORMSCALAR, FORMSSE2, FORMAVX2})
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE(round);
        if (!vectorform(form))
            continue;   // not on this machine
        SCOPED_TRACE("form " + std::to_string(form));
        const std::string text = hostiledict(rng, 300, round % 3 != 2);
        std::set<std::string> keyset = {"*", "new*", "new york*", "a*", "\xff*", "b a*"};
        for (size_t at = 0; at < text.size();) {
            size_t lf = text.find('\n', at);
            std::string l = text.substr(at, lf - at);
            at = lf == std::string::npos ? text.size() : lf + 1;
            size_t star = l.find('*');
            if (star != std::string::npos && l.find('\0') > star)
                keyset.insert(l.substr(0, star + 1));
            if (rng() % 3 == 0)
                keyset.insert(l.substr(0, rng() % 4) + "*");
        }
        keyset.erase("");
        std::vector<std::string> keys(keyset.begin(), keyset.end());   // byte order
        std::vector<lookreq> reqs(keys.size());
        std::vector<code_entry> tables(keys.size() * NCODES);
        std::vector<lookreq *> order;
        for (size_t k = 0; k < keys.size(); k++) {
            if (keys[k].find('\0') != std::string::npos)
                continue;
            reqs[k] = {keys[k].c_str(), static_cast<int>(keys[k].size()), &tables[k * NCODES], -1, -1, 0};
            order.push_back(&reqs[k]);
        }
        FILE *fp = fixture(text);
        ASSERT_EQ(lookupmany(fp, order.data(), order.size(), testwalk()), 0);
        fclose(fp);
        for (const lookreq *r : order) {
            code_entry one[NCODES];
            int last = -1;
            FILE *f = fixture(text);
            const int want = lookup(f, r->key, r->keylen, one, &last, testwalk());
            fclose(f);
            ASSERT_EQ(r->result, want) << testing::PrintToString(std::string(r->key));
            if (want == FOUND) {
                EXPECT_EQ(tableof(r->table, r->last), tableof(one, last));
            }
        }
    }
    vectorform(FORMBEST);
}

} // namespace

// A byte string in JSON: a string where it is well-formed UTF-8 (no
// overlong form, no surrogate, nothing above U+10FFFF, nothing cut off),
// else its bytes in base64; no control character left as it is.
TEST(Json, ByteStrings)
{
    const struct {
        std::string in;
        const char *out;
    } rows[] = {
        {"", "\"\""},
        {"alder", "\"alder\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"\xf0\x9f\x97\xba", "\"\xf0\x9f\x97\xba\""},                  // U+1F5FA
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\t\r\n", "\"\\t\\r\\n\""},
        {std::string("\0\x1b\x7f", 3), "\"\\u0000\\u001b\\u007f\""},
        {"\xc2\x9b" "1m\xc2\xa0", "\"\\u009b1m\xc2\xa0\""},            // C1 escaped, NBSP kept
        {"caf\xe9", "{\"bytes\": \"Y2Fm6Q==\"}"},                      // Latin-1
        {"\xc0\xaf", "{\"bytes\": \"wK8=\"}"},                         // overlong '/'
        {"\xe0\x80\xaf", "{\"bytes\": \"4ICv\"}"},                     // overlong, three bytes
        {"\xed\xa0\x80", "{\"bytes\": \"7aCA\"}"},                     // a surrogate
        {"\xf4\x90\x80\x80", "{\"bytes\": \"9JCAgA==\"}"},             // above U+10FFFF
        {"\xe2\x82", "{\"bytes\": \"4oI=\"}"},                         // cut off
        {"\xff", "{\"bytes\": \"/w==\"}"},
        // The edges of the ASCII fast path: the last byte below 0x80 kept,
        // a lone continuation byte, alone and after ASCII, not UTF-8.
        {"\x7e\x7f", "\"~\\u007f\""},
        {"\x80", "{\"bytes\": \"gA==\"}"},
        {"ab\x80", "{\"bytes\": \"YWKA\"}"},
        {"\xbf", "{\"bytes\": \"vw==\"}"},
        {"\xc1\xbf", "{\"bytes\": \"wb8=\"}"},
    };
    for (const auto &r : rows) {
        std::string got, plain;
        jsonbytes(r.in.data(), r.in.size(), &got);
        jsonbytesplain(r.in.data(), r.in.size(), &plain);
        EXPECT_EQ(got, r.out) << testing::PrintToString(r.in);
        EXPECT_EQ(plain, r.out) << testing::PrintToString(r.in);
    }
}

// The whole-field copy against the plain form, on fields of the bytes at
// its edges (the last plain byte and the first that is not, on both sides
// of the quote, the backslash and 0x80) and of UTF-8, every length up to
// well past a word, anywhere in the field.
TEST(Json, FastAgreesWithPlain)
{
    const std::string alphabet[] = {"a", "Z", " ", "~", "\x1f", "\x7f", "\"", "\\", "!", "#", "[", "]",
                                    "\x80", "\xc2\x9b", "\xc3\xa9", "\xe2\x80\xae", "\xff", std::string(1, '\0')};
    std::mt19937 rng(41);
    for (int round = 0; round < 4000; round++) {
        std::string in;
        const size_t parts = rng() % 40;
        for (size_t k = 0; k < parts; k++) {
            const unsigned pick = rng() % 100;
            in += pick < 80 ? alphabet[pick % 4] : alphabet[rng() % (sizeof alphabet / sizeof alphabet[0])];
        }
        std::string fast = "x", plain = "x";   // appended to what is there
        jsonbytes(in.data(), in.size(), &fast);
        jsonbytesplain(in.data(), in.size(), &plain);
        ASSERT_EQ(fast, plain) << testing::PrintToString(in);
    }
}

// --related through a window, a pass for each count and none kept, hands
// out exactly the entries of the whole list from the window's first on,
// each with its place: on the sample and on hostile dictionaries, at the
// window's edges (empty, one, the last, past the end, all).
TEST(Related, WindowsAgreeWithTheWholeList)
{
    std::mt19937 rng(4242);
    size_t seen = 0;   // entries compared, so that the table is never empty unseen
    for (int round = 0; round < 12; round++) {
        const std::string text = round == 0 ? readfile(TOPO_SAMPLE "/TOPO.DIC") : hostiledict(rng, 400, round % 3 != 0);
        FILE *fp = fixture(text);
        std::vector<std::string> names;
        for (size_t at = 0; at < text.size() && names.size() < 40;) {
            const size_t lf = text.find('\n', at), star = text.find('*', at);
            if (star < lf && star > at)
                names.push_back(text.substr(at, star - at));
            at = lf == std::string::npos ? text.size() : lf + 1;
        }
        for (size_t k = 0; k < names.size(); k += 3) {
            code_entry table[NCODES] = {};
            kinask whole = {names[k] + "*", table, -1, {}};
            rewind(fp);
            if (lookplain(fp, whole.key.c_str(), static_cast<int>(whole.key.size()), table, &whole.last) != FOUND)
                continue;
            cutcodes(table, &whole.last);
            ASSERT_EQ(kinplain(fp, &whole), 0);
            const size_t n = whole.kin.size();
            seen += n;
            const size_t windows[][2] = {{0, SIZE_MAX}, {0, 0}, {0, 1}, {1, 2}, {0, 5}, {n ? n - 1 : 0, 10}, {n, 10}, {n + 5, 1}, {2, SIZE_MAX}};
            for (const auto &win : windows) {
                SCOPED_TRACE("round " + std::to_string(round) + ", " + names[k] + ", from " + std::to_string(win[0]) +
                             ", most " + std::to_string(win[1]));
                kinask a = {whole.key, table, whole.last, {}};
                struct got {
                    std::vector<std::pair<size_t, kinentry>> rows;
                    size_t total = 0;
                } g;
                const long long total = kinbycount(fp, &a, testwalk(), true, win[0], win[1],
                                                   [](void *ctx, const kinentry &e, size_t rank, size_t all) {
                                                       got &to = *static_cast<got *>(ctx);
                                                       to.rows.push_back({rank, e});
                                                       to.total = all;
                                                   },
                                                   &g);
                ASSERT_EQ(total, static_cast<long long>(n));
                const size_t from = std::min(win[0], n), to = win[1] > n - from ? n : from + win[1];
                ASSERT_EQ(g.rows.size(), to - from);
                for (size_t r = 0; r < g.rows.size(); r++) {
                    const kinentry &want = whole.kin[from + r];
                    EXPECT_EQ(g.rows[r].first, from + r);
                    EXPECT_EQ(g.rows[r].second.count, want.count);
                    EXPECT_EQ(g.rows[r].second.line, want.line);
                    EXPECT_EQ(g.rows[r].second.place, want.place);
                    EXPECT_EQ(g.rows[r].second.codes, want.codes);
                    EXPECT_EQ(g.total, n);
                }
            }
        }
        fclose(fp);
    }
    EXPECT_GT(seen, size_t{500});
}
