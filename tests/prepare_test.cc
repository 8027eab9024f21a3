// Code preparation: marks cut, duplicates removed, the two listings.
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "helpers.h"

namespace {

struct PrepCase {
    const char *what;
    std::vector<const char *> fields;
    std::vector<std::string> want;
};

const PrepCase prepcases[] = {
    {"subclass and capitals", {"2cd-lake", "1ab'"}, {"2cd", "1ab"}},
    {"dash first, then apostrophe", {"1ab'-x"}, {"1ab"}},
    {"apostrophe inside the subclass", {"1ab-x'y"}, {"1ab"}},
    {"only the last dash", {"a-b-c"}, {"a-b"}},
    {"leading dash leaves an empty code", {"-x", "1a"}, {"", "1a"}},
    {"one code from three spellings", {"1a", "1a-x", "1a'"}, {"1a"}},
    {"all alike", {"A", "A", "A"}, {"A"}},
    {"first occurrence kept", {"A", "B", "A"}, {"A", "B"}},
    {"duplicates side by side", {"A", "A", "B", "B", "C", "C"}, {"A", "B", "C"}},
    {"order kept around removals", {"3c", "1a", "3c", "2b", "1a", "4d"}, {"3c", "1a", "2b", "4d"}},
    {"empty codes are alike", {"", "1a", ""}, {"", "1a"}},
    {"full table", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
     {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
};

TEST(PrepCodes, Cases)
{
    for (const PrepCase &c : prepcases) {
        SCOPED_TRACE(c.what);
        memset(codes, 0, sizeof codes);
        for (size_t k = 0; k < c.fields.size(); k++)
            snprintf(codes[k].text, sizeof codes[k].text, "%s", c.fields[k]);
        lastcode = static_cast<int>(c.fields.size()) - 1;
        testing::internal::CaptureStdout();
        tprepcodes();
        std::string said = testing::internal::GetCapturedStdout();
        std::vector<std::string> got;
        for (int i = 0; i <= lastcode; i++)
            got.push_back(codes[i].text);
        EXPECT_EQ(got, c.want);
        // One outcode line per code left, none for a removed duplicate.
        size_t outcodes = 0;
        for (size_t at = 0; (at = said.find("\n outcode ", at)) != std::string::npos; at++)
            outcodes++;
        EXPECT_EQ(outcodes, c.want.size());
    }
}

// A removed duplicate's successors move up with their flags.
TEST(PrepCodes, FlagsMoveWithTheirCodes)
{
    setcodes({"x", "x", "y", "z"});
    codes[2].cf = 'd';
    testing::internal::CaptureStdout();
    tprepcodes();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(lastcode, 2);
    EXPECT_STREQ(codes[1].text, "y");
    EXPECT_EQ(codes[1].cf, 'd');
    EXPECT_STREQ(codes[2].text, "z");
    EXPECT_EQ(codes[2].cf, '\0');
}

// The listings byte for byte: the clear flag is printed as a NUL character
// in a field of 30, the code in a field of 40; outcodes in a field of 30.
TEST(PrepCodes, ListingBytes)
{
    setcodes({"1ab", "2cd-lake", ":x", "1ab'"});
    testing::internal::CaptureStdout();
    tprepcodes();
    std::string said = testing::internal::GetCapturedStdout();
    auto cf = [](const std::string &code) {
        return "\n      cf=" + std::string(1, '\0') + std::string(29, ' ') + "  " + code +
               std::string(40 - code.size(), ' ');
    };
    auto out = [](const std::string &code) {
        return "\n outcode    " + code + std::string(30 - code.size(), ' ');
    };
    EXPECT_EQ(said, cf("1ab") + cf("2cd") + cf(":x") + cf("1ab") + out("1ab") + out("2cd") +
                        out(":x"));
}

} // namespace
