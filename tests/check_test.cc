// The dictionary check: what it finds in small broken dictionaries, that
// it agrees with the lookup itself on every name, and the sort.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "check/check.h"
#include "console/console.h"
#include "dictionary/dictionary.h"
#include "helpers.h"
#include "unicode/compose.h"

namespace {

using namespace std::string_literals;

// Checks text as the file T.DIC; returns the findings, one a line.
std::vector<std::string> findings(const std::string &text, checkcount *count = nullptr, bool all = false,
                                  bool quick = true)
{
    FILE *in = fixture(text);
    FILE *out = fixture("");
    checkcount c;
    EXPECT_EQ(checkdict(in, "T.DIC", out, &c, testwalk(), all, quick), 0);
    rewind(out);
    std::vector<std::string> lines;
    char buf[4096];
    while (fgets(buf, sizeof buf, out)) {
        std::string l(buf);
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        lines.push_back(l);
    }
    fclose(in);
    fclose(out);
    if (count)
        *count = c;
    return lines;
}

const std::string longname(19, 'n'), name18(18, 'n');
const std::string line118 = "a*" + std::string(113, 'n') + "/1a";   // a note and a code

struct CheckCase {
    const char *what;
    std::string dict;
    std::vector<std::string> want;   // each finding: its text after "T.DIC:", or the start of it
};

const CheckCase checkcases[] = {
    {"sorted and clean", "a*1a\nab*2b/:x\nb*note/3c'/4d-north\n", {}},
    {"empty file", "", {"1: warning: file is empty; topo finds no name in it"}},
    {"entry not coded is no fault", "a*\nb*note\n", {}},
    // An entry out of order is said at the line that hides it.
    {"out of order", "b*1a\na*2b\nc*3c\n",
     {"1: error: \"b\" sorts after the entry after it; topo cannot find it (line 2)"}},
    {"one line hides several", "b*1a\nc*1a\na1*2b\nbb*1a\na2*2b\nd*1a\n",
     {"1: error: \"b\" sorts after the 2 entries after it; topo cannot find them (lines 3 to 5)",
      "2: error: \"c\" sorts after the entry after it; topo cannot find it (line 4)"}},
    {"a name entered twice", "a*1a\na*2b\n",
     {"2: error: \"a\" cannot be found: the lookup stops at line 1, where the same name stands first"}},
    // A name entered twice is a fix of its own, and none of the others.
    {"twice and out of order", "b*1a\na*1a\nb*2b\n",
     {"1: error: \"b\" sorts after the entry after it; topo cannot find it (line 2)",
      "3: error: \"b\" cannot be found: the lookup stops at line 1, where the same name stands first"}},
    // The lookup stops at the first line not below the key, not at the
    // largest one.
    {"stops at the first line above", "c*1a\nd*1a\nb*1a\n",
     {"1: error: \"c\" sorts after the entry after it; topo cannot find it (line 3)"}},
    {"a line without a star stops lookups too", "b\na*1a\n",
     {"1: error: \"b\" sorts after the entry after it", "1: error: line has no '*'"}},
    // '*' sorts below every letter: "ab*" comes before "abc*".
    {"prefix names in order", "ab*1a\nabc*1a\n", {}},
    {"prefix names out of order", "abc*1a\nab*1a\n",
     {"1: error: \"abc\" sorts after the entry after it; topo cannot find it (line 2)"}},
    {"118 characters", line118 + "\n", {}},
    {"118 characters and CR LF", line118 + "\r\n", {}},
    {"119 characters", line118 + "y\n",
     {"1: error: line is 119 bytes long; topo reads only the first 118, so \"y\" is cut off"}},
    {"longer than the block", "a*1a\nb*" + std::string(200000, 'z') + "\nc*1a\n",
     {"2: error: line is 200002 bytes long; topo reads only the first 118, so \"z\"... is cut off"}},
    // Its CR LF counts as a line end, not as a character.
    {"longer than the block, CR LF", "a*1a\nb*" + std::string(200000, 'z') + "\r\nc*1a\n",
     {"2: error: line is 200002 bytes long; topo reads only the first 118, so \"z\"... is cut off",
      "2: warning: line ends in CR LF, but line 1 ends in LF alone"}},
    // topo does not read a CR at the very end of the file.
    {"118 characters and a CR at the end of the file", line118 + "\r", {}},
    {"no star", "abc\n", {"1: error: line has no '*'; topo never lists it, and its codes never count"}},
    {"empty line", "\na*1a\n", {"1: warning: empty line"}},
    {"ten code fields", "a*1/2/3/4/5/6/7/8/9/1z\n", {}},
    {"eleven code fields", "a*1/2/3/4/5/6/7/8/9/1z/2y\n",
     {"1: error: entry has more than 10 code fields; topo keeps the first 10, so \"2y\" is ignored"}},
    {"a note is no code field", "a*note/1/2/3/4/5/6/7/8/9/1z\n", {}},
    {"code of 39 characters", "a*1" + std::string(38, 'c') + "\n", {}},
    {"code of 40 characters", "a*1" + std::string(39, 'c') + "\n",
     {"1: error: code \"1" + std::string(39, 'c') + "\" is cut to its first 39 bytes, so topo "
      "looks for \"1" + std::string(38, 'c') + "\""}},
    {"long subclass cut is harmless", "a*1a-" + std::string(60, 's') + "\n", {}},
    {"NUL byte", "ab*1a/2b\0/3c\n"s,
     {"1: error: NUL byte at column 9; topo reads the line only up to it, so \"/3c\" is ignored"}},
    {"bare CR", "a*1a\rb*2b\n",
     {"1: error: CR without LF at column 5 does not end the line",
      "1: warning: second '*'; class files list the name up to the last '*', as \"a*1a\\x0db\""}},
    {"old Mac line ends", "a*1a\rb*2b\rc*3c\r",
     {"1: error: CR without LF at column 5", "1: warning: second '*'"}},
    {"byte order mark", "\xef\xbb\xbf" "a*1a\nb*2b\n",
     {"1: error: the file begins with a UTF-8 byte order mark",
      "1: error: \"\\xef\\xbb\\xbfa\" sorts after the entry after it; topo cannot find it (line 2)"}},
    {"byte order mark on a later line", "a*1a\n\xef\xbb\xbf" "b*2b\n",
     {"2: error: line begins with a UTF-8 byte order mark, so its name can never be typed"}},
    // Blanks that cannot be seen: the name is not the one typed, the code
    // not the one meant.
    {"blanks around the star", "aarau * 6rv-aare\n",
     {"1: warning: code \" 6rv-aare\" begins with a blank; topo takes it for a relationship code",
      "1: warning: name \"aarau \" ends with a blank before its '*'; typed without the blank, it is not found"}},
    {"blanks at a code's ends", "bern*3cap / 6rv-aare\n",
     {"1: warning: code \"3cap \" ends with a blank; topo looks for it with the blank",
      "1: warning: code \" 6rv-aare\" begins with a blank"}},
    {"blank after a relationship code", "bern*:x /1a\n",
     {"1: warning: code \":x \" ends with a blank, which RELSHIP.DOC keeps"}},
    {"blank after a note", "bern*note/ 1a\n", {"1: warning: code \" 1a\" begins with a blank"}},
    {"blank inside a name and a code", "new york*1a b/2c\n", {}},
    {"blank in the second word of a line", name18 + "*1a/2b/3c/4d/5e/6f/7g/8h/9" + std::string(30, 'x') + "/1 \n",
     {"1: warning: code \"1 \" ends with a blank"}},
    {"name of 18 characters", name18 + "*1a\n", {}},
    {"name of 19 characters", longname + "*1a\n",
     {"1: warning: name is 19 bytes long; at most 18 bytes can be typed"}},
    {"empty code field", "a*1a//2b\n", {"1: warning: empty code field"}},
    {"empty code field at the end", "a*1a//\n", {"1: warning: empty code field"}},
    {"one slash at the end is no field", "a*1a/\n", {}},
    {"empty first field after the slash", "a*//1a\n", {"1: warning: empty code field"}},
    {"code beginning with 0 after a slash", "a*1a/0b\n", {"1: warning: code \"0b\" begins with 0"}},
    // Fields that end past the 64th byte are told by the field walk.
    {"empty field far in the line", "a*" + std::string(70, 'n') + "/1a//2b\n",
     {"1: warning: empty code field"}},
    {"eleven fields far in the line", "a*" + std::string(60, 'n') + "/1/2/3/4/5/6/7/8/9/1z/2y\n",
     {"1: error: entry has more than 10 code fields"}},
    {"capitals", "Abc*1a\n", {"1: warning: name \"Abc\" has capital letters"}},
    {"capitals in a later field are fine", "abc*1a/Xy\n", {}},
    {"second star", "a*b*1a\n",
     {"1: warning: second '*'; class files list the name up to the last '*', as \"a*b\""}},
    {"code beginning with 0", "a*0x/1a\n", {"1: warning: code \"0x\" begins with 0"}},
    {"LF and CR LF mixed", "a*1a\nb*1a\r\nc*1a\r\n",
     {"2: warning: line ends in CR LF, but line 1 ends in LF alone"}},
    {"last line without a line end", "a*1a\r\nb*1a", {}},
    // Control characters an editor may hide: the first of each line.
    {"escape", "a\x1b[2j*1a\n",
     {"1: warning: control character \"\\x1b\" at column 2; an editor may hide it, and topo shows it "
      "only as a stand-in"}},
    {"tab", "a*1a\tb\n", {"1: warning: control character \"\\x09\" at column 5"}},
    {"delete", "a*1a\x7f\n", {"1: warning: control character \"\\x7f\" at column 5"}},
    {"C1 control in UTF-8", "a\xc2\x9b*1a\n", {"1: warning: control character \"\\xc2\\x9b\" at column 2"}},
    {"no C1 control: a letter in UTF-8", "caf\xc3\xa9*1a\n", {}},
    {"no C1 control: a lone byte", "a\x9b*1a\xc2\n", {}},
};

// Each case with the quick look at the usual entry's codes, and with the
// field walk alone that it stands in for: the findings begin as wanted.
template <size_t N>
void expectfindings(const CheckCase (&cases)[N])
{
    for (bool quick : {true, false})
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(quick ? "quick look" : "field walk");
        std::vector<std::string> got = findings(c.dict, nullptr, false, quick);
        ASSERT_EQ(got.size(), c.want.size()) << testing::PrintToString(got);
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i].rfind("T.DIC:" + c.want[i], 0), 0u) << got[i];
    }
}

TEST(Check, Findings)
{
    expectfindings(checkcases);
}

// What a dictionary of names in any script changes unseen: a first field
// that begins as a word but not with a-z, a relationship code cut at its
// marks, a name not in Unicode's composed form, two names that are one
// once composed. Names are quoted with every byte from 0x80 up escaped.
const CheckCase scriptcases[] = {
    {"first field with a capital", "ville*Ville/1x\n",
     {"1: warning: first field \"Ville\" begins with a capital, not a-z, so it is no note: topo takes it for a "
      "relationship code and writes it to RELSHIP.DOC"}},
    {"first field with an accent", "ouessant*\xc3\xaele d'ouessant/1x\n",
     {"1: warning: first field \"\\xc3\\xaele d'ouessant\" begins with a byte from 0x80 up, not a-z",
      "1: warning: relationship code \"\\xc3\\xaele d'ouessant\" is cut at its marks ('-' and the apostrophe), so "
      "RELSHIP.DOC gets \"\\xc3\\xaele d\""}},
    {"first field of a Welsh word", "wyr*\xc5\xb5yr\n", {"1: warning: first field \"\\xc5\\xb5yr\" begins with a byte from 0x80 up"}},
    {"a note", "ville*note/1x\n", {}},
    {"a digit", "ville*1x/Ville\n", {}},
    {"relationship code cut at its dash", "quimperle*1x/=pont-l'abb\xc3\xa9\n",
     {"1: warning: relationship code \"=pont-l'abb\\xc3\\xa9\" is cut at its marks ('-' and the apostrophe), so "
      "RELSHIP.DOC gets \"=pont\""}},
    {"relationship code cut at its apostrophe", "a*1x/kemper'le\n",
     {"1: warning: relationship code \"kemper'le\" is cut at its marks ('-' and the apostrophe), so RELSHIP.DOC gets \"kemper\""}},
    {"relationship code cut to nothing", "a*1x/-x\n", {"1: warning: relationship code \"-x\" is cut at its marks"}},
    {"relationship code without marks", "a*1x/=quimper\n", {}},
    // Each mark is looked at in its own field: one in a class code first
    // must not hide one in a relationship code after it, nor the other way.
    {"marks in a class code and a relationship code", "a*1x'-sub/=pont-l'a/2y-lake\n",
     {"1: warning: relationship code \"=pont-l'a\" is cut at its marks"}},
    {"a mark in a class code after a relationship code", "a*=q/1x-sub\n", {}},
    {"class code with marks", "a*1x'-sub/2y-lake\n", {}},
    {"a blank first is said alone", "a*1x/ y-z\n", {"1: warning: code \" y-z\" begins with a blank"}},
    {"a name decomposed", "ynys mo\xcc\x82n*1x\n",
     {"1: warning: name \"ynys mo\\xcc\\x82n\" is not in Unicode's composed form (NFC); typed as \"ynys m\\xc3\\xb4n\", "
      "it is not found"}},
    {"one name in two forms", "ynys mo\xcc\x82n*1x\nynys m\xc3\xb4n*2y\n",
     {"1: warning: name \"ynys mo\\xcc\\x82n\" is not in Unicode's composed form",
      "2: warning: name \"ynys m\\xc3\\xb4n\" and \"ynys mo\\xcc\\x82n\" (line 1) are one name once composed (NFC): "
      "they look the same, but topo takes them for two"}},
    {"a name composed", "t\xc5\xb7 ddewi*1x\n", {}},
    {"Greek, Cyrillic and Han composed", "\xce\xac\xce\xbd*1x\n\xd0\xb9*1x\n\xe6\x9d\xb1*1x\n", {}},
    {"Hangul in jamo", "\xe1\x84\x80\xe1\x85\xa1*1x\n",
     {"1: warning: name \"\\xe1\\x84\\x80\\xe1\\x85\\xa1\" is not in Unicode's composed form (NFC); typed as "
      "\"\\xea\\xb0\\x80\""}},
    // An ASCII name too: the Kelvin sign is K once composed.
    {"the Kelvin sign", "aK*1x\na\xe2\x84\xaa*2y\n",
     {"1: warning: name \"aK\" has capital letters",
      "2: warning: name \"a\\xe2\\x84\\xaa\" is not in Unicode's composed form (NFC); typed as \"aK\"",
      "2: warning: name \"a\\xe2\\x84\\xaa\" and \"aK\" (line 1) are one name once composed"}},
    // Bytes that are not UTF-8 are not judged by Unicode's rules.
    {"Latin-1", "cafe\xcc*1x\ncaf\xe9*1x\n", {}},
    {"the same name twice is said as such", "m\xc3\xb4n*1x\nm\xc3\xb4n*2y\n",
     {"2: error: \"m\\xc3\\xb4n\" cannot be found: the lookup stops at line 1, where the same name stands first"}},
};

TEST(Check, NamesInAnyScript)
{
    std::string probe;
    if (!composed("a", 1, &probe))
        GTEST_SKIP() << "built without utf8proc: no name is judged by Unicode's rules";
    conutf8force(false);
    expectfindings(scriptcases);
    // A name's length in bytes, and in a UTF-8 locale its characters too.
    const std::string eleven = []() {
        std::string s;
        for (int i = 0; i < 11; i++)
            s += "\xc3\xa9";
        return s;
    }();
    for (bool utf8 : {false, true}) {
        conutf8force(utf8);
        std::vector<std::string> got = findings(eleven + "*1x\n");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], utf8 ? "T.DIC:1: warning: name is 22 bytes (11 characters) long; at most 18 bytes can be typed"
                               : "T.DIC:1: warning: name is 22 bytes long; at most 18 bytes can be typed");
    }
    conutf8force(false);
}

TEST(Check, Counts)
{
    checkcount c;
    findings("a*1a\nb\nc*\n\nb*2a//x\n", &c);
    EXPECT_EQ(c.lines, 5u);
    EXPECT_EQ(c.entries, 3u);
    EXPECT_EQ(c.errors, 2u);     // no star; b cannot be found
    EXPECT_EQ(c.warnings, 2u);   // empty line; empty code field
    FILE *out = fixture("");
    checksummary("T.DIC", &c, out);
    rewind(out);
    char buf[200] = "";
    EXPECT_NE(fgets(buf, sizeof buf, out), nullptr);
    EXPECT_STREQ(buf, "T.DIC: 5 lines, 3 entries, 2 errors, 2 warnings; sort it with topocheck --sort T.DIC\n");
    fclose(out);
}

// On random dictionaries, sorted and then spoilt by swapped lines and
// doubled names, the lines --all says "cannot be found", and the line where
// each lookup stops, are exactly what the lookup itself does; and each line
// said to hide entries hides exactly those whose lookup stops there, not
// by the same name.
TEST(Check, AgreesWithTheLookup)
{
    std::mt19937 rng(2026);
    const char letters[] = "abc*/1\r\0\xe9";
    for (int round = 0; round < 6; round++) {
        std::vector<std::string> lines;
        for (int i = 0; i < 400; i++) {
            std::string l;
            size_t len = rng() % 8;
            if (rng() % 40 == 0)
                len = 110 + rng() % 20;   // around the line limit
            for (size_t k = 0; k < len; k++)
                l += letters[rng() % (sizeof letters - 1)];
            if (rng() % 4 != 0)
                l += "*1a";
            lines.push_back(l);
        }
        std::sort(lines.begin(), lines.end());
        for (int k = 0; k < 3 + round * 3; k++)
            std::swap(lines[rng() % lines.size()], lines[rng() % lines.size()]);
        for (int k = 0; k < round * 2; k++)
            lines.insert(lines.begin() + static_cast<long>(rng() % lines.size()), lines[rng() % lines.size()]);
        std::string text;
        for (const std::string &l : lines)
            text += l + (rng() % 3 == 0 ? "\r\n" : "\n");

        std::map<size_t, size_t> said;   // line -> where its lookup stops
        std::map<size_t, std::string> grouped, hidden;   // stop line -> "N A B"
        for (const std::string &f : findings(text, nullptr, true)) {
            size_t at = f.find(" cannot be found: the lookup stops at line ");
            if (at != std::string::npos)
                said[std::stoul(f.substr(6))] = std::stoul(f.substr(at + 43));
            if ((at = f.find(" sorts after the entry after it; topo cannot find it (line ")) != std::string::npos) {
                std::string a = f.substr(at + 59);
                grouped[std::stoul(f.substr(6))] = "1 " + a.substr(0, a.size() - 1) + " " + a.substr(0, a.size() - 1);
            } else if ((at = f.find(" entries after it; topo cannot find them (lines ")) != std::string::npos) {
                size_t n = f.rfind(" ", at - 1);
                std::string range = f.substr(at + 48);
                size_t to = range.find(" to ");
                grouped[std::stoul(f.substr(6))] = f.substr(n + 1, at - n - 1) + " " + range.substr(0, to) + " " +
                                                   range.substr(to + 4, range.size() - to - 5);
            }
        }
        // The same, said without --all: only the grouped lines and the names
        // entered twice.
        std::vector<std::string> plain = findings(text);
        for (const std::string &f : plain)
            if (f.find(" cannot be found: ") != std::string::npos) {
                EXPECT_NE(f.find("where the same name stands first"), std::string::npos) << f;
            }

        // What the lookup does for every name: the line it stops at.
        FILE *fp = fixture(text);
        std::vector<std::string> keys;
        std::vector<long> ends;   // where each line ends in the file
        int n;
        char rbuff[LINEBUF];
        while ((n = nextline(fp, rbuff)) >= 0) {
            const char *star = static_cast<const char *>(memchr(rbuff, '*', static_cast<size_t>(n)));
            keys.push_back(star ? std::string(rbuff, static_cast<size_t>(star - rbuff) + 1) : "");
            ends.push_back(ftell(fp));
        }
        std::map<size_t, size_t> done;
        for (size_t i = 0; i < keys.size(); i++) {
            if (keys[i].empty())
                continue;
            rewind(fp);
            testing::internal::CaptureStdout();
            int r = tfindplain(fp, keys[i].c_str(), static_cast<int>(keys[i].size()));
            testing::internal::GetCapturedStdout();
            ASSERT_NE(r, ENDOFFILE) << "its own line stops every lookup";
            size_t stop = static_cast<size_t>(std::find(ends.begin(), ends.end(), ftell(fp)) - ends.begin());
            if (stop != i)
                done[i + 1] = stop + 1;
        }
        fclose(fp);
        EXPECT_EQ(said, done) << "round " << round;
        std::map<size_t, std::vector<size_t>> blocks;
        for (const auto &d : done)
            if (keys[d.second - 1] != keys[d.first - 1])   // not the same name
                blocks[d.second].push_back(d.first);
        for (const auto &b : blocks)
            hidden[b.first] = std::to_string(b.second.size()) + " " + std::to_string(b.second.front()) + " " +
                              std::to_string(b.second.back());
        EXPECT_EQ(grouped, hidden) << "round " << round;
        if (round > 0) {
            EXPECT_FALSE(done.empty()) << "the round must spoil the order";
        }
    }
}

struct SortCase {
    const char *what;
    std::string in, out;
};

const SortCase sortcases[] = {
    {"already sorted", "a*1\nb*2\n", "a*1\nb*2\n"},
    {"reversed", "c*3\nb*2\na*1\n", "a*1\nb*2\nc*3\n"},
    {"unsigned bytes", "\xe9*1\nz*2\n", "z*2\n\xe9*1\n"},
    {"a start sorts below", "abc*1\nab\n", "ab\nabc*1\n"},
    {"equal lines keep their order", "b*2\na*1\r\na*1\n", "a*1\r\na*1\nb*2\n"},
    {"own line ends kept", "b*2\r\na*1\n", "a*1\nb*2\r\n"},
    {"last line gets the first line's end", "b*2\r\na*1", "a*1\r\nb*2\r\n"},
    {"LF files get LF", "b*2\na*1", "a*1\nb*2\n"},
    // topo reads "b*2" from the last line either way: so must it after.
    {"a CR at the very end", "b*2\r\na*1\r", "a*1\r\nb*2\r\n"},
    {"a CR at the very end, LF file", "b*2\na*1\r", "a*1\nb*2\n"},
    {"one line without an end stays", "a*1", "a*1"},
    {"empty", "", ""},
    {"empty lines first", "a*1\n\n", "\na*1\n"},
    {"the CR of a CR LF is no part of the key", "a*1\r\na*\n", "a*\na*1\r\n"},
};

TEST(Sort, Cases)
{
    for (const SortCase &c : sortcases) {
        SCOPED_TRACE(c.what);
        FILE *out = fixture("");
        ASSERT_TRUE(sortdict(c.in.data(), c.in.size(), out));
        rewind(out);
        std::string got;
        int ch;
        while ((ch = getc(out)) != EOF)
            got += static_cast<char>(ch);
        fclose(out);
        EXPECT_EQ(got, c.out);
    }
}

} // namespace

// The census's codes of an entry, read in place, against the plain form
// through the code table: random lines of the bytes that matter (marks,
// slashes, notes, long fields, bytes 0x80 and up), cut as lines are.
TEST(Census, EntryCodesAgreeWithThePlainForm)
{
    std::mt19937 rng(2030);
    const char alphabet[] = "1a'-/*:bn x\t\xe9";
    std::vector<std::string> quick, plain;
    for (int round = 0; round < 20000; round++) {
        std::string line;
        const size_t len = 1 + rng() % (round % 10 == 0 ? LINEMAX : 24);
        for (size_t i = 0; i < len; i++)
            line += alphabet[rng() % (sizeof alphabet - 1)];
        if (round % 50 == 0)
            line += "*" + std::string(CODEMAX + 5, '7') + "-x/1a";   // a field longer than a code
        line.resize(std::min(line.size(), size_t{LINEMAX}));
        const size_t star = line.find('*');
        if (star == std::string::npos)
            continue;
        entrycodes(line.data(), line.size(), star + 1, &quick);
        entrycodesplain(line.data(), line.size(), star + 1, &plain);
        ASSERT_EQ(quick, plain) << testing::PrintToString(line);
    }
}
