// topocheck as a command: its exit status, its messages, and --sort on the
// files themselves.
#include <csignal>
#include <filesystem>
#include <string>

#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/files.h"
#include "helpers.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

class CheckCommand : public InScratch {
protected:
    int run(std::vector<std::string> args, void (*inchild)(void) = nullptr)
    {
        int status = runcommand(TOPOCHECK_EXE, args, dir, &out, &err, inchild);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
    }
    std::string out, err;
};

struct StatusCase {
    const char *what;
    std::vector<std::string> args;
    int status;
    const char *out;   // the start of standard output
    const char *err;   // the start of standard error
};

const StatusCase statuscases[] = {
    {"clean, by default TOPO.DIC", {}, 0, "TOPO.DIC: 3 lines, 3 entries, 0 errors, 0 warnings\n", ""},
    {"a file named", {"BAD.DIC"}, 1, "BAD.DIC:2: error: \"a\" cannot be found", ""},
    {"warnings only", {"WARN.DIC"}, 0, "WARN.DIC:1: warning: empty code field", ""},
    {"missing file", {"NONE.DIC"}, 2, "", "topocheck: NONE.DIC: No such file or directory\n"},
    {"a folder", {"FOLDER"}, 2, "", "topocheck: FOLDER: is a directory\n"},
    {"unknown option", {"-x"}, 2, "", "topocheck: unknown option -x\nusage: topocheck [--sort OUT] [FILE]\n"},
    {"two files", {"TOPO.DIC", "BAD.DIC"}, 2, "", "topocheck: only one FILE can be checked\nusage:"},
    {"--sort without OUT", {"--sort"}, 2, "", "topocheck: --sort needs a file to write\nusage:"},
    {"--help", {"--help"}, 0, "usage: topocheck [--sort OUT] [FILE]\n", ""},
    {"--version", {"--version"}, 0, "topocheck " TOPO_VERSION_TEXT "\n", ""},
    {"a file named like an option", {"--", "-x"}, 2, "", "topocheck: -x: No such file"},
};

TEST_F(CheckCommand, ExitStatus)
{
    writefile("TOPO.DIC", "a*1a\nb*2b\nc*3c\n");
    writefile("BAD.DIC", "b*1a\na*2b\n");
    writefile("WARN.DIC", "a*1a//2b\n");
    fs::create_directory("FOLDER");
    for (const StatusCase &c : statuscases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
    }
}

const char unsorted[] = "c*3c\r\nb*2b\na*1a/1a\nb*2b";
const char sorted[] = "a*1a/1a\nb*2b\nb*2b\r\nc*3c\r\n";

TEST_F(CheckCommand, SortIntoAnotherFile)
{
    writefile("IN.DIC", unsorted);
    EXPECT_EQ(run({"--sort", "OUT.DIC", "IN.DIC"}), 1);   // b is there twice
    EXPECT_EQ(readfile("OUT.DIC"), sorted);
    EXPECT_EQ(readfile("IN.DIC"), unsorted);
    EXPECT_NE(out.find("OUT.DIC:3: error: \"b\" cannot be found: the lookup stops at line 2, "
                       "where the same name stands first"), std::string::npos) << out;
}

TEST_F(CheckCommand, SortInPlaceLeavesNothingBehind)
{
    writefile("TOPO.DIC", unsorted);
    fs::permissions("TOPO.DIC", fs::perms(0640));
    EXPECT_EQ(run({"--sort=TOPO.DIC"}), 1);
    EXPECT_EQ(readfile("TOPO.DIC"), sorted);
    EXPECT_EQ(fs::status("TOPO.DIC").permissions(), fs::perms(0640)) << "the file keeps its permissions";
    size_t files = 0;
    for (const auto &e : fs::directory_iterator(".")) {
        (void)e;
        files++;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left";
}

void smallfiles(void)
{
    struct rlimit r = {10, 10};   // bytes
    setrlimit(RLIMIT_FSIZE, &r);
}

// A write that fails half-way leaves the dictionary as it was.
TEST_F(CheckCommand, SortWriteFailureKeepsTheOriginal)
{
    writefile("TOPO.DIC", unsorted);
    EXPECT_EQ(run({"--sort", "TOPO.DIC", "TOPO.DIC"}, smallfiles), 2);
    EXPECT_EQ(err.rfind("topocheck: TOPO.DIC: File too large\n", 0), 0u) << err;
    EXPECT_EQ(readfile("TOPO.DIC"), unsorted);
    EXPECT_EQ(docfiles("."), "");
    size_t files = 0;
    for (const auto &e : fs::directory_iterator(".")) {
        (void)e;
        files++;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left";
}

TEST_F(CheckCommand, SortIntoAFolderThatIsNot)
{
    writefile("TOPO.DIC", unsorted);
    EXPECT_EQ(run({"--sort", "NOFOLDER/OUT.DIC"}), 2);
    EXPECT_EQ(err.rfind("topocheck: NOFOLDER/OUT.DIC: No such file or directory\n", 0), 0u) << err;
}

// The sample dictionary that ships with topo checks clean.
TEST_F(CheckCommand, SampleIsClean)
{
    EXPECT_EQ(run({TOPO_SAMPLE "/TOPO.DIC"}), 0) << out;
    EXPECT_NE(out.find(" 0 errors, 0 warnings\n"), std::string::npos) << out;
}

} // namespace
