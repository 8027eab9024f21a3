// The dictionary reader and the lookup of a typed name.
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "helpers.h"
#include "results/results.h"

namespace {

std::vector<std::string> tablecodes(void)
{
    std::vector<std::string> out;
    for (int i = 0; i <= lastcode; i++)
        out.push_back(codes[i].text);
    return out;
}

// Lines around the buffer limit, with each kind of line end: a line is cut
// to LINEMAX characters, and what follows the cut never becomes a line.
TEST(NextLine, LengthsAroundTheLimitWithEveryLineEnd)
{
    char rbuff[LINEBUF];
    const int lengths[] = {0, 1, 116, 117, 118, 119, 120, 121, 239, 240, 500};
    const char *const ends[] = {"\n", "\r\n", ""};
    for (int len : lengths) {
        for (const char *end : ends) {
            std::string line;
            for (int i = 0; i < len; i++)
                line += static_cast<char>('a' + i % 26);
            bool last = *end == '\0';
            FILE *fp = fixture(line + end + (last ? "" : "next\n"));
            ASSERT_NE(fp, nullptr);
            SCOPED_TRACE("length " + std::to_string(len) + (last ? ", no line end" : ""));
            std::string want = line.substr(0, LINEMAX);
            if (len == 0 && last) {
                EXPECT_EQ(nextline(fp, rbuff), ENDOFFILE);   // an empty file has no line
            } else {
                EXPECT_EQ(nextline(fp, rbuff), static_cast<int>(want.size()));
                EXPECT_EQ(std::string(rbuff), want);
            }
            if (!last) {
                EXPECT_EQ(nextline(fp, rbuff), 4);
                EXPECT_STREQ(rbuff, "next");
            }
            EXPECT_EQ(nextline(fp, rbuff), ENDOFFILE);
            fclose(fp);
        }
    }
}

using namespace std::string_literals;

struct LookupCase {
    const char *what;
    std::string dict;
    const char *name;              // typed name, without the '*'
    int result;                    // 0 found, 1 reported, ENDOFFILE silent end
    const char *said;              // what the lookup printed
    std::vector<std::string> want; // the code table on success
};

const LookupCase lookupcases[] = {
    {"plain entry", "abb*2x\nabc*1a/:b\nabd*3c\n", "abc", 0, "", {"1a", ":b"}},
    {"first line", "abc*1a\n", "abc", 0, "", {"1a"}},
    {"last line without line end", "aaa*1\nabc*1a/2b", "abc", 0, "", {"1a", "2b"}},
    {"CR LF dictionary", "aaa*1a\r\nabc*1a/2b\r\n", "abc", 0, "", {"1a", "2b"}},
    {"note skipped", "abc*note/1a/:b/", "abc", 0, "", {"1a", ":b"}},
    {"empty first field", "abc*/1a", "abc", 0, "", {"1a"}},
    {"empty field kept", "abc*1a//2b", "abc", 0, "", {"1a", "", "2b"}},
    {"capital first field is a code", "abc*Xy/1a", "abc", 0, "", {"Xy", "1a"}},
    {"marker first field is a code", "abc*:x/1a", "abc", 0, "", {":x", "1a"}},
    {"marks stay for code preparation", "abc*1ab'/2cd-lake", "abc", 0, "", {"1ab'", "2cd-lake"}},
    {"shorter line sorts below", "ab\nabc*1a", "abc", 0, "", {"1a"}},
    {"longer name sorts above", "abcd*1a\n", "abc", 1, "\n WORD NOT FOUND", {}},
    {"missing between two", "abb*1a\nabd*1a\n", "abc", 1, "\n WORD NOT FOUND", {}},
    {"capitals are not folded", "abc*1a\n", "ABC", 1, "\n WORD NOT FOUND", {}},
    {"empty name", "abc*1a\n", "", 1, "\n WORD NOT FOUND", {}},
    {"nothing after the star", "abc*\n", "abc", 1, "\n WORD NOT CODED", {}},
    {"nothing after the star, CR LF", "abc*\r\n", "abc", 1, "\n WORD NOT CODED", {}},
    {"only a note", "abc*note\n", "abc", 1, "\n WORD NOT CODED", {}},
    {"only a note and a slash", "abc*note/\n", "abc", 1, "\n WORD NOT CODED", {}},
    {"only a slash", "abc*/\n", "abc", 1, "\n WORD NOT CODED", {}},
    {"name above every line", "aaa*1a\nabb*2b\n", "zzz", ENDOFFILE, "", {}},
    {"empty dictionary", "", "abc", ENDOFFILE, "", {}},
    // Bytes compare unsigned: 0xE9 sorts above 'e', so "caf\xe9" comes
    // after "cafe"; a signed compare would stop at "cafe*" and miss it.
    {"byte above 0x7f", "cafe*1a\ncaf\xe9*2b\n", "caf\xe9", 0, "", {"2b"}},
    {"byte above 0x7f in a passed line", "caf\xe9*2b\ncafz*1a\n", "cafz", 1,
     "\n WORD NOT FOUND", {}},
    // A NUL ends the line: what follows it is never read as codes.
    {"NUL after the last slash", "ab*1a/\0\n"s, "ab", 0, "", {"1a"}},
    {"NUL inside a code", "ab*1a/2b\0c/3c\n"s, "ab", 0, "", {"1a", "2b"}},
    {"NUL right after the star", "ab*\0/1a\n"s, "ab", 1, "\n WORD NOT CODED", {}},
    {"NUL before the star", "ab\0*1a\nab*2b\n"s, "ab", 0, "", {"2b"}},
    {"NUL and no line end", "ab*1a/\0"s, "ab", 0, "", {"1a"}},
};

// Both forms of the lookup: the line walker and the plain line reader.
TEST(FindWord, Cases)
{
    for (auto find : {tfindword, tfindplain})
    for (const LookupCase &c : lookupcases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(find == tfindword ? "tfindword" : "tfindplain");
        setcodes({"old"});
        FILE *fp = fixture(c.dict);
        ASSERT_NE(fp, nullptr);
        std::string key = std::string(c.name) + "*";
        testing::internal::CaptureStdout();
        int r = find(fp, key.c_str(), static_cast<int>(key.size()));
        std::string said = testing::internal::GetCapturedStdout();
        fclose(fp);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(said, c.said);
        if (c.result == 0)
            EXPECT_EQ(tablecodes(), c.want);
        else
            EXPECT_EQ(tablecodes(), std::vector<std::string>{"old"}) << "table must stay";
    }
}

// A line longer than the buffer whose tail sorts above the key must not end
// the lookup early: the tail is skipped, not read as a line.
TEST(FindWord, LongLineBeforeTheEntry)
{
    // 200 characters, and one longer than the block reader's buffer.
    for (size_t len : {size_t{200}, size_t{300000}}) {
        for (auto find : {tfindword, tfindplain}) {
            std::string longline = "a*1" + std::string(len, 'z') + "\n";
            FILE *fp = fixture(longline + "b*2b\n");
            ASSERT_NE(fp, nullptr);
            testing::internal::CaptureStdout();
            EXPECT_EQ(find(fp, "b*", 2), 0) << len;
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            EXPECT_EQ(tablecodes(), std::vector<std::string>{"2b"});
            fclose(fp);
        }
    }
}

// The table has room for NCODES codes of CODEMAX characters: more fields
// and longer codes are cut, never written past the table.
TEST(FindWord, TableLimits)
{
    FILE *fp = fixture("abc*1a/1b/1c/1d/1e/1f/1g/1h/1i/1j/1k/1l\n");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(tfindword(fp, "abc*", 4), 0);
    EXPECT_EQ(lastcode, NCODES - 1);
    EXPECT_STREQ(codes[9].text, "1j");
    fclose(fp);

    for (size_t len : {size_t{38}, size_t{39}, size_t{40}, size_t{80}}) {
        std::string code = "2" + std::string(len - 1, 'x');
        fp = fixture("abc*" + code + "/:b\n");
        ASSERT_NE(fp, nullptr);
        ASSERT_EQ(tfindword(fp, "abc*", 4), 0);
        EXPECT_EQ(std::string(codes[0].text), code.substr(0, CODEMAX)) << len;
        EXPECT_STREQ(codes[1].text, ":b");
        fclose(fp);
    }
}

// The lookup reads on from where the stream stands; after a rewind the
// same dictionary answers again.
TEST(FindWord, StartsWhereTheStreamStands)
{
    FILE *fp = fixture("abc*1a\nabd*2b\n");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(tfindword(fp, "abd*", 4), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tfindword(fp, "abc*", 4), ENDOFFILE);   // already passed
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    rewind(fp);
    EXPECT_EQ(tfindword(fp, "abc*", 4), 0);
    EXPECT_STREQ(codes[0].text, "1a");
    fclose(fp);
}

#ifndef _WIN32
// A stream whose reads fail (a folder opened for reading): every reader
// tells the failure from the end of the file.
TEST(Readers, ReadErrorIsNoEndOfFile)
{
    char rbuff[LINEBUF];
    FILE *fp = fopen(TOPO_TESTDATA, "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(nextline(fp, rbuff), READERROR);
    clearerr(fp);
    static linewalk w;
    walkstart(&w, fp);
    EXPECT_FALSE(walknext(&w));
    EXPECT_TRUE(walkfailed(&w));
    for (auto find : {tfindword, tfindplain}) {
        clearerr(fp);
        testing::internal::CaptureStdout();
        EXPECT_EQ(find(fp, "ab*", 3), READERROR);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    setcodes({"1a"});
    for (auto scan : {tscandict, tscanplain}) {
        clearerr(fp);
        EXPECT_EQ(scan(fp), READERROR);
    }
    fclose(fp);

    // The end of the file is no failure.
    fp = fixture("");
    walkstart(&w, fp);
    EXPECT_FALSE(walknext(&w));
    EXPECT_FALSE(walkfailed(&w));
    EXPECT_EQ(tfindword(fp, "ab*", 3), ENDOFFILE);
    fclose(fp);
}
#endif

} // namespace
