// The sample dictionary and start-up script that ship with the program.
#include <cstring>
#include <string>

#include "dictionary/dictionary.h"
#include "helpers.h"

namespace {

const std::string sample = TOPO_SAMPLE;

// The sample shows every feature of the format. (That topo reads it as
// written, in order and within the limits, topocheck tells:
// CheckCommand.SampleIsClean.)
TEST(Sample, DictionaryShowsEveryFeature)
{
    FILE *fp = fopen((sample + "/TOPO.DIC").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    int lines = 0;
    bool notes = false, uncoded = false, apostrophe = false, subclass = false, several = false;
    bool classes[10] = {};
    std::string markers;
    int n;
    char rbuff[LINEBUF];
    while ((n = nextline(fp, rbuff)) >= 0) {
        std::string line(rbuff, static_cast<size_t>(n));
        lines++;
        size_t star = line.find('*');
        ASSERT_NE(star, std::string::npos) << line;
        std::string rest = line.substr(star + 1);
        if (rest.empty() || rest.find_first_of("/0123456789") == std::string::npos)
            uncoded = true;
        if (!rest.empty() && rest[0] >= 'a' && rest[0] <= 'z')
            notes = true;
        apostrophe = apostrophe || rest.find('\'') != std::string::npos;
        subclass = subclass || rest.find("-n") != std::string::npos;
        int seen[10] = {};
        for (size_t i = 0; i < rest.size(); i++) {
            if (i == 0 || rest[i - 1] == '/') {
                unsigned char c = static_cast<unsigned char>(rest[i]);
                if (isdigit09(c)) {
                    classes[c - '0'] = true;
                    if (++seen[c - '0'] > 1)
                        several = true;
                } else if (strchr(":&!?+<>=|#@^\"", c) && markers.find(static_cast<char>(c)) == std::string::npos) {
                    markers += static_cast<char>(c);
                }
            }
        }
    }
    fclose(fp);
    EXPECT_GE(lines, 200);
    EXPECT_TRUE(notes && uncoded && apostrophe && subclass && several);
    for (int c = 1; c <= 9; c++)
        EXPECT_TRUE(classes[c]) << "class " << c;
    EXPECT_EQ(markers.size(), 13u) << markers;
}

// Every line of the script is ": text": a label to the Windows command
// interpreter and a no-op to sh.
TEST(Sample, ScriptRunsOnBothPlatforms)
{
    std::string script = readfile(sample + "/topo.bat");
    ASSERT_NE(script, "<missing>");
    size_t at = 0;
    while (at < script.size()) {
        size_t end = script.find('\n', at);
        std::string line = script.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_EQ(line.compare(0, 2, ": "), 0) << line;
        at = end == std::string::npos ? script.size() : end + 1;
    }
}

} // namespace
