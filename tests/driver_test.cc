// The typed line and the title block.
#include <cstring>
#include <string>

#include "helpers.h"
#include "run/driver.h"

namespace {

struct NameCase {
    const char *what;
    std::string input;
    int result;          // 0 name, 1 too long, -1 end of input
    const char *word;    // the name read, when result is 0
    const char *rest;    // what the next read finds
};

const std::string n18(18, 'a'), n19(19, 'b');

const NameCase namecases[] = {
    {"a name", "rivertown\nnext", 0, "rivertown", "next"},
    {"CR LF", "rivertown\r\nnext", 0, "rivertown", "next"},
    {"no line end", "rivertown", 0, "rivertown", ""},
    {"empty line", "\nnext", 0, "", "next"},
    {"end of input", "", -1, "", ""},
    {"18 characters", n18 + "\nnext", 0, n18.c_str(), "next"},
    {"18 characters and CR LF", n18 + "\r\nnext", 0, n18.c_str(), "next"},
    {"18 characters, no line end", n18, 0, n18.c_str(), ""},
    // Too long: the whole line goes, so none of it becomes the next name.
    {"19 characters", n19 + "\nnext", 1, "", "next"},
    {"19 characters and CR LF", n19 + "\r\nnext", 1, "", "next"},
    {"19 characters, no line end", n19, 1, "", ""},
    {"a very long line", std::string(5000, 'c') + "\nnext", 1, "", "next"},
    {"a CR inside is kept", "a\rb\n", 0, "a\rb", ""},
};

TEST(ReadName, Cases)
{
    for (const NameCase &c : namecases) {
        SCOPED_TRACE(c.what);
        FILE *in = fixture(c.input);
        ASSERT_NE(in, nullptr);
        char word[WORDMAX + 2];
        memset(word, 'x', sizeof word);
        EXPECT_EQ(readname(in, word), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(word, c.word);
            EXPECT_LT(strlen(word), sizeof word - 1) << "room for the '*' is left";
        }
        std::string rest;
        int ch;
        while ((ch = getc(in)) != EOF)
            rest += static_cast<char>(ch);
        EXPECT_EQ(rest, c.rest);
        fclose(in);
    }
}

TEST(TitleBlock, ThirteenLinesOf52Characters)
{
    for (const char *line : titleblock) {
        std::string s(line);
        EXPECT_EQ(s.size(), 54u) << s;
        EXPECT_EQ(s.substr(52), "\r\n") << s;
        EXPECT_EQ(s.find_first_of("\r\n"), 52u) << s;
    }
}

} // namespace
