// The README's examples are what the sample gives: its screen of a
// rivertown run and its CLASS0.DOC excerpt, each line as shown, a line of
// "..." standing for lines left out.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "helpers.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        l.erase(std::remove(l.begin(), l.end(), '\0'), l.end());   // a NUL shows as nothing
        while (!l.empty() && (l.back() == ' ' || l.back() == '\r'))
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

// The indented block after the README's marker line that begins with
// "<!-- excerpt: " and what.
std::vector<std::string> excerpt(const std::string &what)
{
    std::vector<std::string> readme = lines(readfile(TOPO_README));
    std::vector<std::string> block;
    size_t k = 0;
    while (k < readme.size() && readme[k].rfind("<!-- excerpt: " + what, 0) != 0)
        k++;
    EXPECT_LT(k, readme.size()) << "no excerpt marked " << what;
    for (k++; k < readme.size() && readme[k].empty(); k++) {
    }
    for (; k < readme.size() && (readme[k].empty() || readme[k].rfind("    ", 0) == 0); k++)
        block.push_back(readme[k].empty() ? "" : readme[k].substr(4));
    while (!block.empty() && block.back().empty())
        block.pop_back();
    return block;
}

// Every line of the excerpt stands in what was shown, in order: the first
// anywhere, each after "..." further on, every other right after the one
// before.
void shows(const std::vector<std::string> &want, const std::vector<std::string> &got)
{
    ASSERT_FALSE(want.empty());
    size_t at = 0;
    bool skip = true;
    for (const std::string &w : want) {
        if (w == "...") {
            skip = true;
            continue;
        }
        size_t found = at;
        if (skip)
            while (found < got.size() && got[found] != w)
                found++;
        ASSERT_TRUE(found < got.size() && got[found] == w)
            << "the README shows \"" << w << "\"" << (skip ? " somewhere after " : " right after ")
            << "line " << at << ", which is \"" << (at < got.size() ? got[at] : "<end>") << "\"";
        at = found + 1;
        skip = false;
    }
}

class Readme : public InScratch {};

TEST_F(Readme, ExcerptsAreWhatTheSampleGives)
{
    fs::copy(TOPO_SAMPLE, dir, fs::copy_options::recursive);
    session s;
    STARTPTY(s, dir);
    ASSERT_TRUE(waitfor(s, "Press any key ..."));
    ASSERT_TRUE(waitkeymode(s));
    sendkeys(s, " ");
    ASSERT_TRUE(waitfor(s, "=> "));
    sendkeys(s, "rivertown\r");
    ASSERT_TRUE(waitfor(s, "\n Press any key ..."));
    ASSERT_TRUE(waitkeymode(s));
    sendkeys(s, " ");
    ASSERT_TRUE(waitfor(s, "Open the Text Editor. The results are in *.doc files\n")) << s.out;
    sendkeys(s, "\003");
    waitexit(s);
    std::string screen = s.out;
    const std::string clear = "\033[H\033[2J";
    for (size_t at; (at = screen.find(clear)) != std::string::npos;)
        screen.erase(at, clear.size());
    shows(excerpt("the screen"), lines(screen));
    shows(excerpt("CLASS0.DOC"), lines(readfile(dir + "/CLASS0.DOC")));
}

// The README's scripts for topolook, each run as written in a copy of the
// sample folder with the built programs first on the path, print what the
// README says they print.
TEST_F(Readme, TopolookScriptsPrintWhatTheySay)
{
    fs::copy(TOPO_SAMPLE, dir, fs::copy_options::recursive);
    const char *const scripts[][2] = {{"the topolook script", "what the script prints"},
                                      {"the related script", "what the related script prints"}};
    for (const auto &pair : scripts) {
        SCOPED_TRACE(pair[0]);
        std::string script;
        for (const std::string &l : excerpt(pair[0]))
            script += l + "\n";
        ASSERT_FALSE(script.empty());
        const std::string bin = fs::path(TOPOLOOK_EXE).parent_path().string();
        std::string out, err;
        const int status = runcommand("/bin/sh", {"-c", "PATH=\"$0:$PATH\"; exec 2>&1; " + script, bin}, dir, &out, &err);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        std::vector<std::string> got = lines(out), want = excerpt(pair[1]);
        EXPECT_EQ(got, want) << out;
    }
}

// The version stands once, in debian/changelog's first entry: the build
// takes it from there (and the programs' --version with it), and the
// README names the zip and the installer it makes.
TEST(ReadmeVersion, IsTheChangelogs)
{
    const std::string log = readfile(TOPO_CHANGELOG);
    ASSERT_EQ(log.rfind("topo (", 0), 0u) << log.substr(0, 40);
    const std::string version = log.substr(6, log.find(')') - 6);
    EXPECT_EQ(version, TOPO_VERSION_TEXT);
    for (const char *kind : {"zip", "msi"})
        EXPECT_NE(readfile(TOPO_README).find("`topo-" + version + "-win64." + kind + "`"), std::string::npos)
            << "the README names another " << kind << " than topo-" << version << "-win64." << kind;
}

} // namespace
