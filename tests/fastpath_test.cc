// The block reader, the fast lookup and the fast scan against their plain
// forms, which read a line at a time: on any input both must give the same.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "console/console.h"
#include "dictionary/dictionary.h"
#include "helpers.h"
#include "vector/bits.h"
#include "results/results.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> plainlines(const std::string &text)
{
    std::vector<std::string> out;
    FILE *fp = fixture(text);
    int n;
    char rbuff[LINEBUF];
    while ((n = nextline(fp, rbuff)) >= 0)
        out.emplace_back(rbuff, static_cast<size_t>(n));
    fclose(fp);
    return out;
}

// The lines as the walker hands them out, cut; and checks what it says of
// each against the raw lines of text: the whole length, the line end, and
// the bytes it keeps.
std::vector<std::string> walklist(const std::string &text)
{
    struct raw {
        std::string bytes;   // before the LF
        bool lf;
    };
    std::vector<raw> raws;
    for (size_t at = 0; at < text.size();) {
        size_t lf = text.find('\n', at);
        raws.push_back({text.substr(at, (lf == std::string::npos ? text.size() : lf) - at), lf != std::string::npos});
        at = lf == std::string::npos ? text.size() : lf + 1;
    }
    std::vector<std::string> out;
    FILE *fp = fixture(text);
    static linewalk w;
    walkstart(&w, fp);
    while (walknext(&w)) {
        EXPECT_EQ(w.line[w.len], '\n') << "a line is followed by an LF";
        EXPECT_EQ(w.cut, cutlen(w.line, w.len));
        if (out.size() < raws.size()) {
            const raw &r = raws[out.size()];
            const bool cr = !r.bytes.empty() && r.bytes.back() == '\r';
            EXPECT_EQ(w.whole, r.bytes.size() - cr) << "line " << out.size();
            EXPECT_EQ(w.eol, !r.lf ? ENDNONE : cr ? ENDCRLF : ENDLF) << "line " << out.size();
            EXPECT_EQ(std::string(w.line, w.len), r.bytes.substr(0, w.len)) << "line " << out.size();
            if (w.len < r.bytes.size()) {
                EXPECT_EQ(w.len, size_t{LINEMAX + 1}) << "a line longer than the buffer keeps its head";
            }
        }
        out.emplace_back(w.line, w.cut);
    }
    EXPECT_FALSE(walkfailed(&w));
    fclose(fp);
    return out;
}

// A made-up dictionary text: lines of every length up to twice the line
// limit, some far longer than the block buffer, CR LF and LF mixed, codes
// and marks from a small alphabet so that hits are frequent, with a NUL,
// ESC, a byte above 0x7f and the first byte of a UTF-8 C1 control among
// them.
std::string randomdict(std::mt19937 &rng, size_t lines, bool lastlf)
{
    const char alphabet[] = "ab12*/'-\r:\0\xe9\x1b\xc2\x85";
    std::string text;
    for (size_t i = 0; i < lines; i++) {
        size_t len = rng() % 240;
        if (rng() % 500 == 0)
            len = 140000 + rng() % 5000;   // longer than the block
        std::string line;
        for (size_t k = 0; k < len; k++)
            line += alphabet[rng() % (sizeof alphabet - 1)];
        text += line + (rng() % 3 == 0 ? "\r\n" : "\n");
    }
    if (!lastlf)
        text += "ab*1a2/1b'";
    return text;
}

TEST(LineWalker, SameLinesAsThePlainReader)
{
    std::mt19937 rng(2003);
    const std::string fixed[] = {
        "",
        "\n",
        "\n\n\r\n",
        "one line without an end",
        "one\r",
        std::string(131072, 'x'),          // exactly the buffer, no LF
        std::string(131071, 'x') + "\n",   // exactly the buffer with its LF
        std::string(131072, 'x') + "\nnext\n",
        std::string(300000, 'y') + "\r\nnext",
        "a\n" + std::string(131070, 'z') + "\nb\n",
        // A CR as the 118th character of a line longer than the buffer.
        std::string(117, 'c') + "\r" + std::string(140000, 'c') + "\nnext\n",
        std::string(117, 'c') + "\r\r" + std::string(140000, 'c') + "\r\n",
    };
    auto same = [](const std::string &text) {
        std::vector<std::string> a = walklist(text), b = plainlines(text);
        EXPECT_EQ(a.size(), b.size());
        for (size_t i = 0; i < std::min(a.size(), b.size()); i++)
            if (a[i] != b[i]) {
                ADD_FAILURE() << "line " << i << " differs: " << testing::PrintToString(a[i]) << " / " << testing::PrintToString(b[i]);
                return;
            }
    };
    for (const std::string &text : fixed) {
        SCOPED_TRACE(text.size());
        same(text);
    }
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        same(randomdict(rng, 3000, round % 2 == 0));
    }
}

// Each form of the pair filter this machine has, the scalar one always.
std::vector<int> filterforms(void)
{
    std::vector<int> forms;
    for (int form : {FORMSCALAR, FORMSSE2, FORMAVX2})
        if (vectorform(form))
            forms.push_back(form);
    vectorform(FORMBEST);
    return forms;
}

// The vector forms, each against the scalar one. A form this machine
// lacks is skipped, and says so.
class VectorForm : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!vectorform(GetParam()))
            GTEST_SKIP() << "this machine has no " << (GetParam() == FORMAVX2 ? "AVX2" : "SSE2")
                         << ": that form is not tried here";
        vectorform(FORMBEST);
    }
    void TearDown() override { vectorform(FORMBEST); }
};

// The form finds the same first place as the scalar table walk, from every
// start, for sets like those of the lookup and the scan and for a set as
// large as the set holds.
TEST_P(VectorForm, PairFilterAgrees)
{
    std::mt19937 rng(16);
    struct set {
        const char *what;
        std::vector<std::array<unsigned char, 3>> entries;
        /// Pairs added with a third byte (pairthird()): b0, b1, b2.
        std::vector<std::array<unsigned char, 3>> thirds = {};
    };
    std::vector<set> sets = {
        {"lookup: LF then not below z", {{'\n', 'z', 255}}},
        {"lookup: LF then anything", {{'\n', 0, 255}}},
        {"one exact pair", {{'1', 'a', 'a'}}},
        {"nine exact pairs", {{'1', 'b', 'b'}, {'2', 'd', 'd'}, {'3', 'f', 'f'}, {'4', 'h', 'h'},
                              {'5', 'j', 'j'}, {'6', 'l', 'l'}, {'7', 'n', 'n'}, {'8', 'p', 'p'},
                              {'9', 'a', 'a'}}},
        {"one-byte codes", {{'1', 0, 255}, {'2', 0, 255}, {'3', 0, 255}, {'4', 0, 255}, {'5', 0, 255}}},
        {"bytes above 0x7f", {{0xe9, 0x80, 0xff}, {0xff, 0xff, 0xff}, {0, 0, 0}, {'a', 0, 0x7f}}},
        {"empty", {}},
        // A scan's codes of three bytes: each pair only before its own
        // third byte, or before any of two, or before any once a shorter
        // code has the same pair; a third byte of 0x80 and up, NUL, LF.
        {"codes of three bytes", {}, {{'1', 'b', 'c'}, {'2', 'd', 'e'}, {'3', 'f', 'g'}, {'9', 'a', 'b'}, {':', 'a', 'b'}}},
        {"one pair, two third bytes", {}, {{'1', 'a', 'b'}, {'1', 'a', 'z'}}},
        {"a shorter code with the same pair", {{'1', 'a', 'a'}}, {{'1', 'a', 'b'}, {'2', 'b', 'c'}}},
        {"a one-byte code over the pair", {{'1', 0, 255}}, {{'1', 'a', 'b'}}},
        {"third bytes outside ASCII", {}, {{'1', 'a', 0xe9}, {'1', 'a', 0}, {'9', '\n', '\n'}, {0xff, 0xff, 0xff}}},
    };
    set full = {"as many entries as the set holds", {}};
    for (int k = 0; k < PAIRMAX; k++)
        full.entries.push_back({static_cast<unsigned char>('a' + k % 26), static_cast<unsigned char>(k), static_cast<unsigned char>(k + k % 3)});
    sets.push_back(full);
    // More than the vector forms hold: a batch's codes, the table alone.
    set wide = {"more entries than the vector forms hold", {}};
    for (int k = 0; k < 300; k++)
        wide.entries.push_back({static_cast<unsigned char>("19ab"[k % 4]), static_cast<unsigned char>(k * 7),
                                static_cast<unsigned char>(k * 7)});
    sets.push_back(wide);
    // More pairs with third bytes than the set keeps: the later ones take
    // any byte.
    set many = {"more restricted pairs than the set keeps", {}};
    for (int k = 0; k < THIRDSETS + 40; k++)
        many.thirds.push_back({static_cast<unsigned char>("19ab"[k % 4]), static_cast<unsigned char>(k), static_cast<unsigned char>(k * 3)});
    sets.push_back(many);
    const char alphabet[] = "\n19abcz:*/\0\xe9\xff";
    for (const set &st : sets) {
        SCOPED_TRACE(st.what);
        static pairset ps;
        pairclear(&ps);
        for (const auto &e : st.entries)
            pairadd(&ps, e[0], e[1], e[2]);
        for (const auto &t : st.thirds)
            pairthird(&ps, t[0], t[1], t[2]);
        // The plain form: each place against each entry; a pair with third
        // bytes before one of them (or where none can be read), but a pair
        // an entry covers, or one past the THIRDSETS pairs kept, before any.
        std::vector<std::array<unsigned char, 2>> kept;
        for (const auto &t : st.thirds)
            if (std::find(kept.begin(), kept.end(), std::array<unsigned char, 2>{t[0], t[1]}) == kept.end())
                kept.push_back({t[0], t[1]});
        if (kept.size() > THIRDSETS)
            kept.resize(THIRDSETS);
        auto plain = [&](const std::vector<unsigned char> &w, size_t i, size_t last) {
            for (; i < last; i++) {
                for (const auto &e : st.entries)
                    if (w[i] == e[0] && w[i + 1] >= e[1] && w[i + 1] <= e[2])
                        return i;
                for (const auto &t : st.thirds) {
                    if (w[i] != t[0] || w[i + 1] != t[1])
                        continue;
                    const bool restricted =
                        std::find(kept.begin(), kept.end(), std::array<unsigned char, 2>{t[0], t[1]}) != kept.end();
                    if (!restricted || i + 2 > last || w[i + 2] == t[2])
                        return i;
                }
            }
            return last;
        };
        for (int round = 0; round < 40; round++) {
            size_t len = 1 + rng() % 200;
            std::vector<unsigned char> w(len);
            for (auto &c : w)
                c = static_cast<unsigned char>(round % 4 == 0 ? rng() : alphabet[rng() % (sizeof alphabet - 1)]);
            const size_t last = len - 1;
            for (size_t i = 0; i <= last; i++) {
                size_t want = plain(w, i, last);
                ASSERT_EQ(pairnextplain(&ps, w.data(), i, last), want) << "start " << i;
                vectorform(GetParam());
                ASSERT_EQ(pairnext(&ps, w.data(), i, last), want) << "start " << i;
            }
        }
    }
}

// The start filter of every form against the plain search for a code's
// first three bytes (all of a shorter one), from every start, and its
// masks of whole steps from a few: sets of
// codes like a batch's (a digit and two letters, which the AVX2 form
// tries with its Bloom filters too), codes that all begin with one pair,
// codes of one and two bytes among longer ones, bytes 0x80 and up and NUL, first bytes spread
// so far apart that the ranges the vector forms compare must be joined,
// and more pairs than the set keeps third bytes for, whose pairs then
// stand for any third byte.
TEST(StartFilter, EveryFormFindsTheFirstPlaceACodeMayStart)
{
    std::mt19937 rng(24);
    struct set {
        const char *what;
        std::vector<std::string> codes;
    };
    std::vector<set> sets = {
        {"empty", {}},
        {"one code of one byte", {"7"}},
        {"two bytes and three", {"1a", "1ab", "2bc", "2bd"}},
        {"bytes at the edges", {std::string("\0\xff\x80", 3), "\xe9t\xe9", std::string("a\0", 2), "\n\n\n"}},
        {"one pair: its bytes compared alone", {"5jk", "5jq", "5jkl"}},
        {"one pair at the edges", {std::string("\xff\0", 2)}},
    };
    set batch = {"a batch's codes", {}};
    while (batch.codes.size() < 100)
        batch.codes.push_back(std::string(1, static_cast<char>('1' + rng() % 9)) + static_cast<char>('a' + rng() % 17) +
                              static_cast<char>('a' + rng() % 17));
    sets.push_back(batch);
    set spread = {"first bytes every 9th byte: ranges joined", {}};
    for (int k = 0; k < 28; k++)
        spread.codes.push_back(std::string(1, static_cast<char>(k * 9)) + static_cast<char>(255 - k * 9) + "x");
    sets.push_back(spread);
    set full = {"more pairs than third bytes are kept for", {}};
    for (int k = 0; k < 400; k++)
        full.codes.push_back(std::string(1, static_cast<char>('0' + k % 20)) + static_cast<char>('a' + k / 20) +
                             static_cast<char>('a' + k % 7) + "zz");
    sets.push_back(full);
    const char alphabet[] = "0123456789abcdefghijklmnopqrstx*/\n\0\xe9\xff\x80";
    for (const set &st : sets) {
        SCOPED_TRACE(st.what);
        static startset ss;
        startclear(&ss);
        for (const std::string &c : st.codes)
            startadd(&ss, reinterpret_cast<const unsigned char *>(c.data()), c.size());
        startdone(&ss);
        // The plain form: each place against each code's first three bytes;
        // a pair met after the set has made its last set of third bytes
        // stands for any third byte, as the first two bytes of a code.
        std::vector<std::string> heads;
        std::set<std::string> any, kept;
        for (const std::string &c : st.codes) {
            const std::string pair = c.substr(0, 2);
            if (c.size() >= 3 && !any.count(pair) && !kept.count(pair) && kept.size() < size_t{THIRDMAX} - 2)
                kept.insert(pair);
            if (c.size() <= 2 || !kept.count(pair))
                any.insert(pair);
            heads.push_back(c.size() <= 2 || kept.count(pair) ? c.substr(0, 3) : pair);
        }
        EXPECT_EQ(st.what == full.what, kept.size() == size_t{THIRDMAX} - 2);
        auto plain = [&](const std::vector<unsigned char> &w, size_t i, size_t last) {
            for (; i < last; i++)
                for (const std::string &h : heads)
                    if (memcmp(w.data() + i, h.data(), h.size()) == 0)
                        return i;
            return last;
        };
        for (int round = 0; round < 30; round++) {
            size_t len = 1 + rng() % 200;
            // w[last] and the byte after it are read.
            std::vector<unsigned char> w(len + 1);
            for (auto &c : w)
                c = static_cast<unsigned char>(round % 3 == 0 ? rng() : alphabet[rng() % (sizeof alphabet - 1)]);
            // Some places hold a code, so that not every search runs to the end.
            for (int k = 0; k < 3 && !st.codes.empty(); k++) {
                const std::string &c = st.codes[rng() % st.codes.size()];
                const size_t at = rng() % len;
                memcpy(w.data() + at, c.data(), std::min(c.size(), w.size() - at));
            }
            const size_t last = len - 1;
            for (size_t i = 0; i <= last; i++) {
                const size_t want = plain(w, i, last);
                for (int form : filterforms()) {
                    vectorform(form);
                    ASSERT_EQ(startnext(&ss, w.data(), i, last), want) << "form " << form << ", start " << i;
                }
            }
            // The masks of whole steps of 64, from a few starts.
            for (size_t i = 0; i + 64 <= last; i += 1 + rng() % 40) {
                const size_t n = (last - i) / 64 * 64;
                std::vector<uint64_t> want(n / 64, 0);
                for (size_t k = 0; k < n; k++)
                    if (plain(w, i + k, i + k + 1) == i + k)
                        want[k / 64] |= uint64_t{1} << (k % 64);
                std::vector<uint64_t> ends(n / 64, 0);
                for (size_t k = 0; k < n; k++)
                    if (w[i + k] == '\n' || w[i + k] == '\0')
                        ends[k / 64] |= uint64_t{1} << (k % 64);
                for (int form : filterforms()) {
                    vectorform(form);
                    std::vector<uint64_t> got(n / 64);
                    startmasks(&ss, w.data() + i, n, got.data());
                    ASSERT_EQ(got, want) << "form " << form << ", start " << i;
                    endmasks(w.data() + i, n, got.data());
                    ASSERT_EQ(got, ends) << "form " << form << ", start " << i;
                }
            }
        }
    }
    vectorform(FORMBEST);
}

// The line scan and the common length give what the scalar forms give,
// for lines of every length up to the limit, whatever lies past their end.
TEST_P(VectorForm, LineScanAgrees)
{
    std::mt19937 rng(128);
    const char alphabet[] = "*/\r0AZaz@[\0\xe9\xc1\xc2\x85\x9f\xa0\x1b\x7f\t;`-'K";
    for (int round = 0; round < 2000; round++) {
        size_t n = rng() % (LINEMAX + 2);
        std::vector<char> a(n + OVERREAD), b(n + OVERREAD);
        for (auto &c : a)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        for (size_t k = 0; k < b.size(); k++)
            b[k] = rng() % 8 == 0 ? alphabet[rng() % (sizeof alphabet - 1)] : a[k];
        vectorform(FORMSCALAR);
        linebits want;
        linescan(a.data(), n, &want);
        size_t common = commonlen(a.data(), b.data(), n);
        vectorform(GetParam());
        linebits got;
        linescan(a.data(), n, &got);
        ASSERT_EQ(memcmp(&got, &want, sizeof got), 0) << "length " << n;
        ASSERT_EQ(commonlen(a.data(), b.data(), n), common) << "length " << n;
    }
}

// The line-head search of every form against the plain one: each place
// tried in turn. Heads of one to four bytes, the bytes at their edges (0,
// LF, 255), lines that are starts of the head and lines that pass it.
TEST_P(VectorForm, LineHeadAgrees)
{
    std::mt19937 rng(256);
    const unsigned char alphabet[] = {'\n', 'a', 'b', 'n', 'y', ' ', '*', 0, 0xff, 0xfe, '\r', 1};
    auto plain = [](const keyhead &h, const std::vector<unsigned char> &w, size_t i, size_t last) {
        for (; i < last; i++) {
            if (w[i] != '\n')
                continue;
            std::string line, head(reinterpret_cast<const char *>(h.b), h.n);
            for (size_t j = i + 1; j <= i + h.n; j++)
                line += static_cast<char>(w[j]);
            if (line >= head)   // as unsigned bytes
                return i;
        }
        return last;
    };
    for (int round = 0; round < 3000; round++) {
        keyhead h;
        h.n = 1 + rng() % HEADMAX;
        for (size_t j = 0; j < h.n; j++)
            h.b[j] = alphabet[1 + rng() % (sizeof alphabet - 1)];
        const size_t len = 1 + rng() % 300;
        std::vector<unsigned char> w(len + HEADMAX);
        for (auto &c : w)
            c = rng() % 4 == 0 ? h.b[rng() % h.n] : alphabet[rng() % sizeof alphabet];
        const size_t last = len - 1;
        w[last] = '\n';
        for (size_t i = 0; i <= last; i += 1 + rng() % 5) {
            const size_t want = plain(h, w, i, last);
            vectorform(FORMSCALAR);
            ASSERT_EQ(headnext(h, w.data(), i, last), want) << "scalar, start " << i;
            vectorform(GetParam());
            ASSERT_EQ(headnext(h, w.data(), i, last), want) << "start " << i << " of " << len;
        }
    }
    vectorform(FORMBEST);
}

INSTANTIATE_TEST_SUITE_P(Forms, VectorForm, testing::Values(FORMSSE2, FORMAVX2),
                         [](const testing::TestParamInfo<int> &p) {
                             return std::string(p.param == FORMAVX2 ? "AVX2" : "SSE2");
                         });

// The form chosen at start is the best this processor has, as a source
// other than the program's own detection tells: a fall back to a slower
// form would pass every other test.
// The bit operations of this compiler against their plain forms, which
// every other compiler gets: single bits, both ends, runs and mixed words.
TEST(Bits, CompilerFormsAgreeWithThePlainOnes)
{
    std::mt19937_64 rng(42);
    std::vector<uint64_t> words = {1, 2, 3, 0x80, 0x8000000000000000ull, ~uint64_t{0}, 0x00ff00ff00ff00ffull,
                                   0x0123456789abcdefull};
    for (int k = 0; k < 64; k++)
        words.push_back(uint64_t{1} << k);
    for (int k = 0; k < 1000; k++)
        words.push_back(rng() >> (rng() % 64) | uint64_t{1} << (rng() % 64));
    for (uint64_t x : words) {
        SCOPED_TRACE(x);
        EXPECT_EQ(lowbit(x), lowbitplain(x));
        EXPECT_EQ(highbit(x), highbitplain(x));
        EXPECT_EQ(swap64(x), swap64plain(x));
        EXPECT_EQ(swap32(static_cast<uint32_t>(x)), swap32plain(static_cast<uint32_t>(x)));
    }
    EXPECT_EQ(swap64plain(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(lowbitplain(0x50), 4);
    EXPECT_EQ(highbitplain(0x50), 6);
}

TEST(VectorForms, BestIsTheProcessorsBest)
{
    bool x86 = vectorform(FORMSSE2);
    vectorform(FORMBEST);
    if (!x86) {
        EXPECT_EQ(bestform(), FORMSCALAR);
        return;
    }
#ifdef _WIN32
    const bool avx2 = IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE) != 0;
#else
    std::string info = readfile("/proc/cpuinfo");
    if (info == "<missing>")
        GTEST_SKIP() << "no /proc/cpuinfo to tell whether this processor has AVX2";
    const bool avx2 = info.find(" avx2") != std::string::npos;
#endif
    EXPECT_EQ(bestform(), avx2 ? FORMAVX2 : FORMSSE2);
}

// Every name of a dictionary, names around them, and names past its end:
// both lookups stop at the same line, say the same and fill the same table,
// with every form of the filter.
TEST(FastLookup, AgreesWithThePlainLookup)
{
    std::mt19937 rng(1977);
    for (int form : filterforms())
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("filter form " + std::to_string(form));
        vectorform(form);
        // Sorted for rounds 0 and 1; round 2 leaves the order random.
        std::string text = randomdict(rng, 2000, true);
        std::vector<std::string> lines = plainlines(text);
        if (round < 2) {
            std::sort(lines.begin(), lines.end(), [](const std::string &a, const std::string &b) {
                return memcmp(a.c_str(), b.c_str(), std::min(a.size(), b.size()) + 1) < 0;
            });
            text.clear();
            for (const auto &l : lines)
                text += l + (rng() % 2 ? "\r\n" : "\n");
        }
        std::vector<std::string> keys = {"*", "b*", "zzz*", "\t*", "1*"};
        for (const auto &l : lines) {
            size_t star = l.find('*');
            if (star != std::string::npos && star < 19)
                keys.push_back(l.substr(0, star + 1));
            if (rng() % 5 == 0)
                keys.push_back(l.substr(0, std::min<size_t>(l.size(), rng() % 6)) + "*");
        }
        for (const std::string &key : keys) {
            std::string said[2];
            int result[2];
            std::string table[2];
            int k = 0;
            for (auto find : {tfindword, tfindplain}) {
                setcodes({"old"});
                FILE *fp = fixture(text);
                testing::internal::CaptureStdout();
                result[k] = find(fp, key.c_str(), static_cast<int>(key.size()));
                said[k] = testing::internal::GetCapturedStdout();
                fclose(fp);
                for (int i = 0; i <= lastcode; i++)
                    table[k] += std::string(codes[i].text) + "|";
                k++;
            }
            EXPECT_EQ(result[0], result[1]) << key;
            EXPECT_EQ(said[0], said[1]) << key;
            EXPECT_EQ(table[0], table[1]) << key;
        }
    }
    vectorform(FORMBEST);
}

class FastScan : public InScratch {
protected:
    // Runs one scan in a folder of its own; returns what it showed and the
    // bytes of every class file.
    std::string scan(int (*how)(FILE *), const std::string &text,
                     std::initializer_list<const char *> texts, const char *folder)
    {
        fs::create_directory(folder);
        fs::current_path(folder);
        setcodes(texts);
        FILE *dict = fixture(text);
        testing::internal::CaptureStdout();
        tmakefiles(dict);
        how(dict);
        tcloseout();
        std::string result = testing::internal::GetCapturedStdout();
        fclose(dict);
        for (const auto &e : fs::directory_iterator("."))
            result += "\n== " + e.path().filename().string() + "\n" + readfile(e.path().string());
        fs::current_path("..");
        fs::remove_all(folder);
        return result;
    }
};

TEST_F(FastScan, AgreesWithThePlainScan)
{
    std::mt19937 rng(1066);
    const std::initializer_list<const char *> codesets[] = {
        {"1a"},
        {"1", "2"},                 // codes of one byte
        {"1a", ":b", "2b'", "1"},   // relationship codes are left out
        {"2b", "1ab2", "1b*", "2/"},
        {"0a", "9z"},               // a code that is never there
        // Longer codes, a relationship code and marks inside a code.
        {"1ab", "2b/", "1a2*"},
        {"12a", ":x", "2''"},
        // Enough codes for the bucket tables, one of them a byte long.
        {"1ab", "2a", "1b", "2b'", "1", "2\xe9", "0a", ":y", "21a"},
    };
    // Each form with standard output as a file, and the best one as a
    // terminal would be shown it, with stand-ins for the control bytes: in
    // UTF-8, and in a single-byte character set.
    struct way {
        int form;
        bool tty, single;
    };
    std::vector<way> ways;
    for (int form : filterforms())
        ways.push_back({form, false, false});
    ways.push_back({FORMBEST, true, false});
    ways.push_back({FORMBEST, true, true});
    for (const way &w : ways)
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("filter form " + std::to_string(w.form) + (w.tty ? ", terminal" : "") +
                     (w.single ? ", single-byte" : ""));
        vectorform(w.form);
        conttyoutforce(w.tty);
        c1singleforce(w.single);
        std::string text = randomdict(rng, 2500, round != 1);
        for (const auto &set : codesets) {
            std::string plain = scan(tscanplain, text, set, "plain");
            std::string fast = scan(tscandict, text, set, "fast");
            EXPECT_EQ(fast, plain) << "round " << round << ", codes from " << *set.begin();
            if (*set.begin() == std::string("1a") || *set.begin() == std::string("1ab")) {
                EXPECT_GT(plain.size(), 1000u) << "the fixture must give hits";
            }
            if (w.tty) {
                const std::string screen = plain.substr(0, plain.find("\n== "));
                EXPECT_EQ(screen.find('\x1b'), std::string::npos) << "no ESC reaches the terminal";
                EXPECT_EQ(screen.find(w.single ? "\x85" : "\xc2\x85"), std::string::npos) << "nor a C1 control";
            }
        }
    }
    conttyoutforce(false);
    c1singleforce(false);
    vectorform(FORMBEST);
}

// What the terminal is shown for bytes from outside, in each kind of
// locale: stand-ins for every control; in a UTF-8 locale what a message
// escapes (format characters, separators, private and unassigned code
// points, broken sequences, a combining mark with nothing to join) as the
// message writes it; in the C locale every byte from 0x80 up so.
TEST(StandIn, Table)
{
    // Where each row holds: the C locale, a UTF-8 one, and a code page's
    // letters (the Windows console; a single-byte locale has a test of
    // its own below).
    enum { C = 1, UTF8 = 2, PAGE = 4, ALL = 7 };
    const struct {
        int where;
        std::string in, out;
    } rows[] = {
        {ALL, "plain text", "plain text"},
        {ALL, "a\x1b[8mb", "a^[[8mb"},                  // ESC
        {ALL, "\x1b]52;c;eA==\x07", "^[]52;c;eA==^G"},   // OSC 52 and BEL
        {ALL, "tab\there", "tab^Ihere"},
        {ALL, "del\x7f", "del^?"},
        {ALL, "\x01\x1f", "^A^_"},
        {ALL, "c1 \xc2\x9b" "6n", "c1 M-^[6n"},          // CSI written in UTF-8
        {ALL, "\xc2\x80\xc2\x9f", "M-^@M-^_"},
        {UTF8 | PAGE, "nbsp \xc2\xa0", "nbsp \xc2\xa0"},     // no control
        {C, "nbsp \xc2\xa0", "nbsp \\xc2\\xa0"},
        {C | UTF8, "lone \x9b and caf\xe9", "lone \\x9b and caf\\xe9"},   // no UTF-8, and no code page said
        {PAGE, "lone \x9b and caf\xe9", "lone \x9b and caf\xe9"},         // a code page's letters
        {C | UTF8, "cut \xc2", "cut \\xc2"},
        {PAGE, "cut \xc2", "cut \xc2"},
        {C | UTF8, "\xff", "\\xff"},
        {PAGE, "\xff", "\xff"},
        {UTF8 | PAGE, "ynys m\xc3\xb4n", "ynys m\xc3\xb4n"},
        {C, "ynys m\xc3\xb4n", "ynys m\\xc3\\xb4n"},
        {UTF8, "abc\xe2\x80\xae" "cba", "abc\\xe2\\x80\\xaecba"},   // U+202E, right-to-left override
        {UTF8, "\xe2\x81\xa6x\xe2\x81\xa9", "\\xe2\\x81\\xa6x\\xe2\\x81\\xa9"},   // U+2066 and U+2069, isolates
        {UTF8, "zero\xe2\x80\x8bwidth", "zero\\xe2\\x80\\x8bwidth"},     // U+200B
        {UTF8, "line\xe2\x80\xa8sep", "line\\xe2\\x80\\xa8sep"},         // U+2028
        {UTF8, "\xee\x80\x80", "\\xee\\x80\\x80"},                       // U+E000, private use
        {UTF8, "mo\xcc\x82n", "mo\xcc\x82n"},              // o and a combining circumflex: it joins
        {UTF8, "\xcc\x82" "at the start", "\\xcc\\x82at the start"},
        {UTF8, "\xff\xcc\x82", "\\xff\\xcc\\x82"},        // after a byte escaped
        {UTF8, "\x1b\xcc\x82", "^[\\xcc\\x82"},           // after a control
        {UTF8, "\xed\xa0\x80", "\\xed\\xa0\\x80"},        // a surrogate, never well-formed
    };
    c1singleforce(false);
    // A code page's console (Windows) is the only kind its platform has.
    const std::vector<int> kinds = codepage8() ? std::vector<int>{PAGE} : std::vector<int>{C, UTF8};
    for (const auto &r : rows) {
        for (int l : kinds) {
            if (!(r.where & l))
                continue;
            conutf8force(l == UTF8);
            std::vector<char> out(STANDINMAX * r.in.size() + 1);
            size_t n = standin(r.in.data(), r.in.size(), out.data());
            EXPECT_EQ(std::string(out.data(), n), r.out)
                << testing::PrintToString(r.in) << (l == UTF8 ? " in UTF-8" : l == C ? " in C" : " in a code page");
        }
    }
    conutf8force(false);
}

// Where the terminal's character set is a single-byte one, a byte from
// 0x80 to 0x9F is a control of its own (0x9B begins a control sequence);
// the bytes above stay letters.
TEST(StandIn, SingleByteCharacterSet)
{
    const struct {
        std::string in, out;
    } rows[] = {
        {"lone \x9b" "2J", "lone M-^[2J"},
        {"\x80\x9f\xa0\xff", "M-^@M-^_\xa0\xff"},
        {"caf\xe9 \xc2\x9b", "caf\xe9 \xc2M-^["},   // C2 is a letter here
        {"\x1b\x7f", "^[^?"},
    };
    c1singleforce(true);
    for (const auto &r : rows) {
        std::vector<char> out(STANDINMAX * r.in.size() + 1);
        size_t n = standin(r.in.data(), r.in.size(), out.data());
        EXPECT_EQ(std::string(out.data(), n), r.out) << testing::PrintToString(r.in);
    }
    c1singleforce(false);
}

} // namespace

// The LF count of every form against a byte at a time, at every length
// and alignment, with bytes that are one bit from an LF; and runs of LFs
// long enough that a vector form's byte counters would wrap if it let
// them count past 255 (255 steps of 32 bytes are 8,160).
TEST(LineNumbers, CountAgreesWithThePlainForm)
{
    for (int form : filterforms()) {
        vectorform(form);
        std::mt19937 rng(11);
        const char bytes[] = "\n\x0b\x8a\x0a\x0e\x00\xff\r*a";
        std::string buf(300, 'x');
        for (int round = 0; round < 3000; round++) {
            for (char &c : buf)
                c = bytes[rng() % (sizeof bytes - 1)];
            const size_t at = rng() % 16, n = rng() % (buf.size() - 16);
            ASSERT_EQ(countlf(buf.data() + at, n), countlfplain(buf.data() + at, n)) << form << " " << round;
        }
        std::string lfs(20000, '\n');
        for (size_t n : {size_t{4079}, size_t{4080}, size_t{4097}, size_t{8159}, size_t{8160}, size_t{8193},
                         size_t{16321}, size_t{19990}}) {
            ASSERT_EQ(countlf(lfs.data() + 3, n), n) << form;
            lfs[n / 2] = 'x';
            ASSERT_EQ(countlf(lfs.data() + 3, n), countlfplain(lfs.data() + 3, n)) << form;
            lfs[n / 2] = '\n';
        }
    }
    vectorform(FORMBEST);
}

// The lines the scan and the batch of lookups hand out carry their
// numbers as the plain reader counts lines, whatever the block size, over
// hostile dictionaries: every line of a scan hit is the plain reader's
// line of that number, and every lookup stops at the first line of its
// number that does not sort below its key.
TEST(LineNumbers, ScanAndLookupsNumberLinesAsThePlainReader)
{
    std::mt19937 rng(12);
    const size_t sizes[] = {LINEMAX + 3, 200, 1000, WALKBLOCK};
    for (int round = 0; round < 16; round++) {
        SCOPED_TRACE(round);
        walkblock(testwalk(), sizes[round % 4]);
        std::string text = hostiledict(rng, 500, round % 2 == 0);
        if (round % 3 == 0)
            text += std::string(3000, 'g') + "*1a\n\rlone CR*1a\r\nlast*1a";
        FILE *fp = fixture(text);
        std::vector<std::string> plain;
        char line[LINEBUF];
        for (int n; (n = nextline(fp, line)) >= 0;)
            plain.emplace_back(line, static_cast<size_t>(n));

        codematch m;
        matchclear(&m);
        matchadd(&m, "1a");
        matchadd(&m, "b");
        matchdone(&m);
        struct numbered {
            const std::vector<std::string> &plain;
            size_t hits = 0;
            void matched(const hitline &l)
            {
                hits++;
                ASSERT_GE(l.line, 1u);
                ASSERT_LE(l.line, plain.size());
                EXPECT_EQ(plain[l.line - 1], std::string(l.text, l.len));
            }
        } sink{plain};
        rewind(fp);
        ASSERT_EQ(scanmatch(fp, m, sink, testwalk(), nullptr, true), 0);
        EXPECT_GT(sink.hits, 0u);

        std::vector<std::string> keys = {"a*", "ab*", "b*", "n*", "new york*", "y*", "\xe9*", "zz*"};
        std::sort(keys.begin(), keys.end());
        std::vector<lookreq> reqs(keys.size());
        std::vector<lookreq *> order;
        for (size_t k = 0; k < keys.size(); k++) {
            reqs[k] = {keys[k].c_str(), static_cast<int>(keys[k].size()), nullptr, -1, -1, 0};
            order.push_back(&reqs[k]);
        }
        rewind(fp);
        ASSERT_EQ(lookupmany(fp, order.data(), order.size(), testwalk(), true), 0);
        for (const lookreq &r : reqs) {
            if (r.result == ENDOFFILE)
                continue;
            ASSERT_GE(r.line, 1u) << r.key;
            for (size_t k = 0; k + 1 < r.line; k++)
                EXPECT_LT(keycmp(plain[k].data(), plain[k].size(), r.key, r.keylen), 0) << r.key;
            EXPECT_GE(keycmp(plain[r.line - 1].data(), plain[r.line - 1].size(), r.key, r.keylen), 0) << r.key;
        }
        fclose(fp);
    }
    walkblock(testwalk(), WALKBLOCK);
}

// The scans the start filter walks, against strstr() for each code on
// each line of the plain reader: the same lines, the same codes in each,
// at the same first places, whatever the block size and the form of the
// filters. Sets larger than SMALLSET: codes of one byte, codes inside
// other codes, bytes 0x80 and up; in every other round codes of so many
// first bytes that the ranges of the start filter are joined, and so many
// pairs that some stand for any third byte. Then small sets whose codes
// all begin with one pair, which stands in the text far more often than
// they do. Lines hold NULs now and then, and some run past the cut.
TEST(WideScan, AgreesWithStrstrForEachCode)
{
    std::mt19937 rng(44);
    const std::string few = "12ab\xe9", many = "0369BEHKNQTWZcfilorux{\xe9\xf3\x80\x01";
    for (int round = 0; round < 16; round++) {
        SCOPED_TRACE(round);
        walkblock(testwalk(), round % 3 == 0 ? LINEMAX + 3 : WALKBLOCK);
        // No '*', '/', marks in the codes: codes as prepared.
        const bool onepair = round >= 12;
        const std::string &codebytes = round % 2 ? many : few;
        const std::string alphabet = codebytes + "*/-'" + (onepair ? "1a1a1a" : "");
        const size_t count = onepair ? 1 + rng() % 4 : size_t{SMALLSET} + 1 + rng() % (round % 2 ? 1000 : 200);
        std::vector<std::string> wide;
        std::set<std::string> seen;
        while (wide.size() < count) {
            std::string c = onepair ? "1a" : "";
            const size_t len = onepair ? 1 + rng() % 3 : 1 + (round % 2 ? 1 + rng() % 3 : rng() % 4);
            for (size_t i = 0; i < len; i++)
                c += codebytes[rng() % codebytes.size()];
            if (seen.insert(c).second)
                wide.push_back(c);
        }
        std::string text;
        for (int k = 0; k < 400; k++) {
            const size_t len = rng() % 20 ? rng() % 40 : LINEMAX - 8 + rng() % 40;
            for (size_t i = 0; i < len; i++)
                text += rng() % 30 ? alphabet[rng() % alphabet.size()] : '\0';
            text += rng() % 5 ? "\n" : "\r\n";
        }
        FILE *fp = fixture(text);
        // Each line with its hits and its number.
        std::vector<std::pair<std::string, std::map<int, size_t>>> plain;
        char line[LINEBUF];
        size_t lineno = 0;
        for (int n; (n = nextline(fp, line)) >= 0;) {
            lineno++;
            if (!strrchr(line, '*'))
                continue;
            std::map<int, size_t> hits;
            for (size_t i = 0; i < wide.size(); i++)
                if (const char *at = strstr(line, wide[i].c_str()))
                    hits[static_cast<int>(i)] = static_cast<size_t>(at - line);
            hits[-1] = lineno;
            if (hits.size() > 1)
                plain.push_back({line, hits});
        }
        codematch m;
        matchclear(&m);
        for (const std::string &c : wide)
            matchadd(&m, c.c_str());
        matchdone(&m);
        struct collect {
            std::vector<std::pair<std::string, std::map<int, size_t>>> lines;
            void matched(const hitline &l)
            {
                std::map<int, size_t> hits;
                eachcode(l, [&](int i) { hits[i] = l.first[i]; });
                hits[-1] = l.line;
                lines.push_back({std::string(l.text, l.len), hits});
            }
        } sink;
        for (int form : filterforms()) {
            SCOPED_TRACE(form);
            vectorform(form);
            sink.lines.clear();
            rewind(fp);
            ASSERT_EQ(scanmatch(fp, m, sink, testwalk(), nullptr, true), 0);
            EXPECT_EQ(sink.lines, plain);
        }
        vectorform(FORMBEST);
        fclose(fp);
    }
    walkblock(testwalk(), WALKBLOCK);
}
