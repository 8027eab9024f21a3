// topocheck as a command: its exit status, its messages, and --sort on the
// files themselves.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/files.h"
#include "helpers.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

class CheckCommand : public InScratch {
protected:
    int run(std::vector<std::string> args, void (*inchild)(void) = nullptr, const char *exe = TOPOCHECK_EXE)
    {
        int status = runcommand(exe, args, dir, &out, &err, inchild);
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
    {"a file named", {"BAD.DIC"}, 1, "BAD.DIC:1: error: \"b\" sorts after the entry after it", ""},
    {"--all", {"-a", "BAD.DIC"}, 1,
     "BAD.DIC:1: error: \"b\" sorts after the entry after it; topo cannot find it (line 2)\n"
     "BAD.DIC:2: error: \"a\" cannot be found: the lookup stops at line 1, which sorts after it\n"
     "BAD.DIC: 2 lines, 2 entries, 1 error, 0 warnings; sort it with topocheck --sort BAD.DIC\n", ""},
    {"warnings only", {"WARN.DIC"}, 0, "WARN.DIC:1: warning: empty code field", ""},
    {"missing file", {"NONE.DIC"}, 2, "", "topocheck: NONE.DIC: No such file or directory\n"},
    {"a folder", {"FOLDER"}, 2, "", "topocheck: FOLDER: is a directory\n"},
    {"unknown option", {"-x"}, 2, "", "topocheck: unknown option -x\nusage: topocheck [-a] [FILE]\n"},
    {"two files", {"TOPO.DIC", "BAD.DIC"}, 2, "", "topocheck: only one FILE can be checked\nusage:"},
    {"-o without --sort", {"-o", "OUT.DIC"}, 2, "", "topocheck: -o goes with --sort\nusage:"},
    {"-o without OUT", {"--sort", "-o"}, 2, "", "topocheck: -o needs a file to write\nusage:"},
    {"--sort - without -o", {"--sort", "-"}, 2, "", "topocheck: --sort - needs -o"},
    {"-o twice", {"--sort", "-o", "BAD.DIC", "-o", "OUT.DIC"}, 2, "", "topocheck: -o can be given once\nusage:"},
    // The old form, which read as "sort this file" and wrote over it.
    {"--sort=OUT is gone", {"--sort=BAD.DIC"}, 2, "", "topocheck: unknown option --sort=BAD.DIC\nusage:"},
    {"--help", {"--help"}, 0, "usage: topocheck [-a] [FILE]\n       topocheck --sort [-o OUT] [-a] [FILE]\n", ""},
    {"-h", {"-h"}, 0, "usage: topocheck [-a] [FILE]\n", ""},
    {"--version", {"--version"}, 0, "topocheck " TOPO_VERSION_TEXT "\n", ""},
    {"a file named like an option", {"--", "-x"}, 2, "", "topocheck: -x: No such file"},
    {"the census", {"--codes"}, 0, "1a\tclass\tSUBSTIT0.DOC\t1\t1\n2b\tclass\tCLASS0.DOC\t1\t2\n",
     "TOPO.DIC: 3 lines, 3 entries, 0 errors, 0 warnings\n"},
    {"the census of a missing file", {"--codes", "NONE.DIC"}, 2, "", "topocheck: NONE.DIC: No such file or directory\n"},
    {"--codes with --sort", {"--codes", "--sort"}, 2, "", "topocheck: --codes and --sort do not go together\nusage:"},
    {"--codes with -a", {"-a", "--codes"}, 2, "", "topocheck: --codes and -a do not go together\nusage:"},
    {"--codes with -o", {"--codes", "-o", "X"}, 2, "", "topocheck: -o goes with --sort\nusage:"},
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
    EXPECT_EQ(readfile("BAD.DIC"), "b*1a\na*2b\n") << "no command line writes a file it was not asked to";
}

const char unsorted[] = "c*3c\r\nb*2b\na*1a/1a\nb*2b";
const char sorted[] = "a*1a/1a\nb*2b\nb*2b\r\nc*3c\r\n";

// The names in the folder, sorted: what a command left there.
std::string folder(void)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator("."))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto &n : names)
        list += (list.empty() ? "" : " ") + n;
    return list;
}

TEST_F(CheckCommand, SortIntoAnotherFile)
{
    writefile("IN.DIC", unsorted);
    EXPECT_EQ(run({"--sort", "-o", "OUT.DIC", "IN.DIC"}), 1);   // b is there twice
    EXPECT_EQ(readfile("OUT.DIC"), sorted);
    EXPECT_EQ(readfile("IN.DIC"), unsorted);
    EXPECT_NE(out.find("OUT.DIC:3: error: \"b\" cannot be found: the lookup stops at line 2, "
                       "where the same name stands first"), std::string::npos) << out;
}

TEST_F(CheckCommand, SortInPlaceLeavesNothingBehind)
{
    for (auto args : {std::vector<std::string>{"--sort"}, std::vector<std::string>{"--sort", "TOPO.DIC"}}) {
        writefile("TOPO.DIC", unsorted);
        fs::permissions("TOPO.DIC", fs::perms(0640));
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(readfile("TOPO.DIC"), sorted);
        EXPECT_EQ(fs::status("TOPO.DIC").permissions(), fs::perms(0640)) << "the file keeps its permissions";
        EXPECT_EQ(folder(), "TOPO.DIC") << "no temporary file is left";
    }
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
    EXPECT_EQ(run({"--sort", "TOPO.DIC"}, smallfiles), 2);
    EXPECT_EQ(err.rfind("topocheck: TOPO.DIC: File too large\n", 0), 0u) << err;
    EXPECT_EQ(readfile("TOPO.DIC"), unsorted);
    EXPECT_EQ(folder(), "TOPO.DIC") << "no temporary file is left";
}

// --sort drops a byte order mark at the very start and says so: sorted
// with the mark, the first name would move away and still never be found.
// A mark anywhere else is kept, and the check says where.
TEST_F(CheckCommand, SortDropsTheByteOrderMarkAtTheStart)
{
    writefile("TOPO.DIC", "\xef\xbb\xbf" "b*2b\na*1a\n\xef\xbb\xbf" "c*3c\n");
    EXPECT_EQ(run({"--sort"}), 1);
    EXPECT_EQ(readfile("TOPO.DIC"), "a*1a\nb*2b\n\xef\xbb\xbf" "c*3c\n");
    EXPECT_EQ(err, "topocheck: TOPO.DIC: dropped the byte order mark at its start; topo read it as part of the "
                   "first name\n");
    EXPECT_EQ(out.rfind("TOPO.DIC:3: error: line begins with a UTF-8 byte order mark", 0), 0u) << out;
    writefile("TOPO.DIC", "a*1a\n");
    EXPECT_EQ(run({"--sort"}), 0);
    EXPECT_EQ(err, "") << "nothing to drop, nothing said";
}

// A finding is written whole however long the file name: names around the
// size of a finding's first buffer, and one as long as a path can be.
TEST_F(CheckCommand, LongFileNames)
{
    std::vector<std::string> names;
    for (size_t len = 497; len <= 520; len++)
        names.push_back(std::string(250, 'd') + "/" + std::string(200, 'e') + "/" + std::string(len - 452, 'x'));
    std::string deep;   // 4,095 characters, in folders of at most 255
    while (deep.size() + 256 < 4095)
        deep += std::string(255, 'f') + "/";
    names.push_back(deep + std::string(4095 - deep.size(), 'y'));
    for (const std::string &name : names) {
        SCOPED_TRACE(name.size());
        fs::create_directories(fs::path(name).parent_path());
        writefile(name, "b*1a\na*2b\n");
        EXPECT_EQ(run({name}), 1);
        EXPECT_EQ(out, name + ":1: error: \"b\" sorts after the entry after it; topo cannot find it (line 2)\n" +
                           name + ": 2 lines, 2 entries, 1 error, 0 warnings; sort it with topocheck --sort " +
                           name + "\n");
        fs::remove(name);
    }
}

TEST_F(CheckCommand, SortIntoAFolderThatIsNot)
{
    writefile("TOPO.DIC", unsorted);
    EXPECT_EQ(run({"--sort", "-o", "NOFOLDER/OUT.DIC"}), 2);
    EXPECT_EQ(err.rfind("topocheck: NOFOLDER/OUT.DIC: No such file or directory\n", 0), 0u) << err;
}

const char notplainout[] = "not a plain file; -o - writes to standard output";

// An OUT that is standard output itself, by whatever name, is written as
// -o - writes: into the pipe, or on at the end of the file the shell
// redirected it to, nothing of the shell's lost. A byte order mark is said
// dropped only once the sorted copy is written.
TEST_F(CheckCommand, SortToStandardOutputByAnyName)
{
    writefile("IN.DIC", "b*2b\na*1a\n");
    const struct {
        const char *what, *script, *file, *want;
    } rows[] = {
        {"/dev/stdout, a pipe", "exec \"$0\" --sort -o /dev/stdout IN.DIC", nullptr, "a*1a\nb*2b\n"},
        {"/proc/self/fd/1, a pipe", "exec \"$0\" --sort -o /proc/self/fd/1 IN.DIC", nullptr, "a*1a\nb*2b\n"},
        {"a link to /dev/stdout", "ln -s /dev/stdout LINK.DIC && exec \"$0\" --sort -o LINK.DIC IN.DIC", nullptr,
         "a*1a\nb*2b\n"},
        {"a redirected file", "(echo before; \"$0\" --sort -o /dev/stdout IN.DIC; echo after) > SO.TXT", "SO.TXT",
         "before\na*1a\nb*2b\nafter\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove("LINK.DIC");
        const int status = runcommand("/bin/sh", {"-c", r.script, TOPOCHECK_EXE}, dir, &out, &err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << err;
        EXPECT_EQ(r.file ? readfile(r.file) : out, r.want);
        EXPECT_EQ(err, "-: 2 lines, 2 entries, 0 errors, 0 warnings\n");
        EXPECT_EQ(readfile("IN.DIC"), "b*2b\na*1a\n");
    }
    // The mark is dropped and said when the copy is written, not when OUT
    // is refused.
    writefile("BOM.DIC", "\xef\xbb\xbf" "b*2b\na*1a\n");
    EXPECT_EQ(run({"--sort", "-o", "/dev/null", "BOM.DIC"}), 2);
    EXPECT_EQ(err, "topocheck: /dev/null: " + std::string(notplainout) + "\n");
    EXPECT_EQ(run({"--sort", "-o", "-", "BOM.DIC"}), 0);
    EXPECT_EQ(err.rfind("topocheck: BOM.DIC: dropped the byte order mark at its start", 0), 0u) << err;
}

// A shuffled file says each line that hides entries once, and its summary
// says how many of its errors those lines show.
TEST_F(CheckCommand, SummarySaysWhatGroupingHides)
{
    writefile("T.DIC", "z*1a\nb*1a\nc*1a\nd*1a\n");
    EXPECT_EQ(run({"T.DIC"}), 1);
    EXPECT_EQ(out, "T.DIC:1: error: \"z\" sorts after the 3 entries after it; topo cannot find them (lines 2 to 4)\n"
                   "T.DIC: 4 lines, 4 entries, 3 errors (1 shown; --all shows each), 0 warnings; "
                   "sort it with topocheck --sort T.DIC\n");
    EXPECT_EQ(run({"-a", "T.DIC"}), 1);
    EXPECT_NE(out.find("T.DIC: 4 lines, 4 entries, 3 errors, 0 warnings;"), std::string::npos) << out;
}



// An OUT that is not a regular file, or that has other names, is refused:
// nothing changes, and the message names OUT and the reason.
TEST_F(CheckCommand, SortRefusesWhatItMustNotReplace)
{
    const struct {
        const char *what;
        void (*setup)(void);
        const char *why;
    } rows[] = {
        {"a folder", [] { fs::create_directory("OUT.DIC"); }, "is a directory"},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("OUT.DIC", 0600), 0); }, notplainout},
        {"a link to a device", [] { ASSERT_EQ(symlink("/dev/null", "OUT.DIC"), 0); }, notplainout},
        {"a link to nothing", [] { ASSERT_EQ(symlink("NOWHERE.DIC", "OUT.DIC"), 0); }, "a link to nothing"},
        {"a hard link", [] { writefile("OTHER.DIC", "x*1\n"); ASSERT_EQ(link("OTHER.DIC", "OUT.DIC"), 0); },
         "has other names (hard links), which would keep the old text"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        for (const auto &e : fs::directory_iterator("."))
            fs::remove_all(e.path());
        writefile("IN.DIC", unsorted);
        r.setup();
        const std::string before = folder();
        EXPECT_EQ(run({"--sort", "-o", "OUT.DIC", "IN.DIC"}), 2);
        EXPECT_EQ(err, std::string("topocheck: OUT.DIC: ") + r.why + "\n");
        EXPECT_EQ(folder(), before) << "nothing is made or removed";
        EXPECT_EQ(readfile("IN.DIC"), unsorted);
    }
    // In place, the same rules: a hard-linked dictionary is not split.
    for (const auto &e : fs::directory_iterator("."))
        fs::remove_all(e.path());
    writefile("TOPO.DIC", unsorted);
    ASSERT_EQ(link("TOPO.DIC", "COPY.DIC"), 0);
    EXPECT_EQ(run({"--sort"}), 2);
    EXPECT_EQ(readfile("COPY.DIC"), unsorted);
    EXPECT_EQ(fs::hard_link_count("TOPO.DIC"), 2u);
}

// Through a symbolic link the sorted text goes to the link's target, beside
// it, and the link stays a link.
TEST_F(CheckCommand, SortWritesThroughALink)
{
    fs::create_directory("real");
    writefile("real/TOPO.DIC", unsorted);
    ASSERT_EQ(symlink("real/TOPO.DIC", "TOPO.DIC"), 0);
    EXPECT_EQ(run({"--sort"}), 1);
    EXPECT_TRUE(fs::is_symlink("TOPO.DIC"));
    EXPECT_EQ(readfile("real/TOPO.DIC"), sorted);
    EXPECT_EQ(folder(), "TOPO.DIC real");
    EXPECT_EQ(fs::directory_iterator("real")->path().filename(), "TOPO.DIC") << "no temporary file is left";
}

// The sorted file keeps its owner and group, and its permissions.
TEST_F(CheckCommand, SortKeepsTheOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the file another owner";
    writefile("TOPO.DIC", unsorted);
    ASSERT_EQ(chown("TOPO.DIC", 1234, 5678), 0);
    ASSERT_EQ(chmod("TOPO.DIC", 0604), 0);
    EXPECT_EQ(run({"--sort"}), 1);
    struct stat st;
    ASSERT_EQ(stat("TOPO.DIC", &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// The temporary file has a short name of its own, so any OUT will do.
TEST_F(CheckCommand, SortIntoALongName)
{
    writefile("IN.DIC", unsorted);
    const std::string name(250, 'n');
    EXPECT_EQ(run({"--sort", "-o", name, "IN.DIC"}), 1) << err;
    EXPECT_EQ(readfile(name), sorted);
}

// Standard input, read once, checked and sorted; standard output as OUT,
// with the findings on standard error.
TEST_F(CheckCommand, StandardInputAndOutput)
{
    writefile("BAD.DIC", "b*1a\na*2b\n");
    const std::string exe = TOPOCHECK_EXE;
    EXPECT_EQ(run({"-c", exe + " - <BAD.DIC"}, nullptr, "/bin/sh"), 1);
    EXPECT_EQ(out, "-:1: error: \"b\" sorts after the entry after it; topo cannot find it (line 2)\n"
                   "-: 2 lines, 2 entries, 1 error, 0 warnings; sort it with topocheck --sort -o OUT -\n");
    EXPECT_EQ(run({"-c", exe + " --sort -o SORTED.DIC - <BAD.DIC"}, nullptr, "/bin/sh"), 0);
    EXPECT_EQ(readfile("SORTED.DIC"), "a*2b\nb*1a\n");
    EXPECT_EQ(run({"--sort", "-o", "-", "BAD.DIC"}), 0);
    EXPECT_EQ(out, "a*2b\nb*1a\n");
    EXPECT_EQ(err, "-: 2 lines, 2 entries, 0 errors, 0 warnings\n");
}

// Findings into a pipe that closes: the checker ends at once and says
// nothing, ended by SIGPIPE as grep is.
TEST_F(CheckCommand, PipeClosedByItsReader)
{
    std::string big;
    for (int k = 0; k < 200000; k++)
        big += "a*1a//2b\n";   // a warning a line
    writefile("BIG.DIC", big);
    const std::string exe = TOPOCHECK_EXE;
    EXPECT_EQ(run({"-c", exe + " BIG.DIC | head -n 1 >/dev/null; echo ${PIPESTATUS[0]}"}, nullptr, "/bin/bash"), 0);
    EXPECT_EQ(out, std::to_string(128 + SIGPIPE) + "\n");
    EXPECT_EQ(err, "") << "no word";
}

void littlememory(void)
{
    struct rlimit r = {64 << 20, 64 << 20};   // bytes of address space
    setrlimit(RLIMIT_AS, &r);
}

// Out of memory is said, and the temporary file goes.
TEST_F(CheckCommand, OutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime reserves far more address space at start";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's runtime reserves far more address space at start";
#endif
#endif
    std::string many;
    many.reserve(24 << 20);
    while (many.size() < (24u << 20))
        many += "b*1\na*2\n";   // short lines: the sort's list of them outgrows the limit
    writefile("TOPO.DIC", many);
    EXPECT_EQ(run({"--sort"}, littlememory), 2);
    EXPECT_EQ(err, "topocheck: TOPO.DIC: out of memory\n");
    EXPECT_EQ(folder(), "TOPO.DIC") << "no temporary file is left";
    EXPECT_EQ(fs::file_size("TOPO.DIC"), many.size());
}

// The sample dictionary that ships with topo checks clean.
TEST_F(CheckCommand, SampleIsClean)
{
    EXPECT_EQ(run({TOPO_SAMPLE "/TOPO.DIC"}), 0) << out;
    EXPECT_NE(out.find(" 0 errors, 0 warnings\n"), std::string::npos) << out;
}

// The census: each code once an entry, cut as topo prepares it, the file
// a lone entry with it fills, its count and first line; the codes taken
// for slips are those of one entry one edit from a class code of ten or
// more entries and ten times as many, whichever kind of edit.
TEST_F(CheckCommand, Census)
{
    std::string text;
    // 1a in 12 entries, 2bc in 10, 3x in 9, 4ab and 4ba in 10 each.
    for (int k = 0; k < 12; k++)
        text += "a" + std::to_string(100 + k) + "*1a\n";
    for (int k = 0; k < 10; k++)
        text += "b" + std::to_string(100 + k) + "*2bc/4ab/4ba\n";
    for (int k = 0; k < 9; k++)
        text += "c" + std::to_string(100 + k) + "*3x\n";
    text += "d1*1a/1a'/1a-x/note\n"   // one entry, however often and however marked
            "d2*1b\n"                 // changed: 1a
            "d3*2c\n"                 // taken out: 2bc
            "d4*2bcd\n"               // put in: 2bc
            "d5*2cb\n"                // swapped: 2bc
            "d6*3y\n"                 // 3x is in too few entries
            "d7*4aa\n"                // 4ab and 4ba alike: the first in byte order
            "d8*:1a/1ab'x\n"          // a relationship code is never a slip; 1ab'x is 1ab
            "d9\n"                    // no entry
            "e1*m/0c/8fr/9a\tb/5/6/7/1/2/3/9z/9q\n";  // a note first; past ten fields nothing counts
    writefile("C.DIC", text);
    EXPECT_EQ(run({"--codes", "C.DIC"}), 1);
    EXPECT_EQ(out, "0c\tclass\tNOCLASS0.DOC\t1\t41\n"
                   "1\tclass\tSUBSTIT0.DOC\t1\t41\n"
                   "1a\tclass\tSUBSTIT0.DOC\t13\t1\n"
                   "1ab\tclass\tSUBSTIT0.DOC\t1\t39\n"
                   "1b\tclass\tSUBSTIT0.DOC\t1\t33\n"
                   "2\tclass\tCLASS0.DOC\t1\t41\n"
                   "2bc\tclass\tCLASS0.DOC\t10\t13\n"
                   "2bcd\tclass\tCLASS0.DOC\t1\t35\n"
                   "2c\tclass\tCLASS0.DOC\t1\t34\n"
                   "2cb\tclass\tCLASS0.DOC\t1\t36\n"
                   "3\tclass\tGENERAL0.DOC\t1\t41\n"
                   "3x\tclass\tGENERAL0.DOC\t9\t23\n"
                   "3y\tclass\tGENERAL0.DOC\t1\t37\n"
                   "4aa\tclass\tMOUNTNS0.DOC\t1\t38\n"
                   "4ab\tclass\tMOUNTNS0.DOC\t10\t13\n"
                   "4ba\tclass\tMOUNTNS0.DOC\t10\t13\n"
                   "5\tclass\tLANGUAG0.DOC\t1\t41\n"
                   "6\tclass\tWATER0.DOC\t1\t41\n"
                   "7\tclass\tSTRETCH0.DOC\t1\t41\n"
                   "8fr\tclass\tBORDERS0.DOC\t1\t41\n"
                   "9a\\tb\tclass\tISLANDS0.DOC\t1\t41\n"
                   "9z\tclass\tISLANDS0.DOC\t1\t41\n"
                   ":1a\trelationship\tRELSHIP.DOC\t1\t39\n"
                   "note\trelationship\tRELSHIP.DOC\t1\t32\n");
    // The check's own findings first (d9 has no '*'; e1 holds a TAB, a
    // code that begins with 0 and more than ten fields), then the slips:
    // 2bcd is not one, since its line holds 2bc, which the scan finds in
    // it; 4aa names both codes one edit away; 1ab's line holds 1a, but not
    // 4ab.
    EXPECT_EQ(err, "C.DIC:40: error: line has no '*'; topo never lists it, and its codes never count\n"
                   "C.DIC:41: warning: control character \"\\x09\" at column 15; an editor may hide it, and topo "
                   "shows it only as a stand-in\n"
                   "C.DIC:41: warning: code \"0c\" begins with 0; it names no class and goes to a NOCLASS file\n"
                   "C.DIC:41: error: entry has more than 10 code fields; topo keeps the first 10, so \"9q\" is "
                   "ignored\n"
                   "C.DIC:33: warning: code \"1b\" stands only here; \"1a\" stands in 13 entries: mistyped?\n"
                   "C.DIC:34: warning: code \"2c\" stands only here; \"2bc\" stands in 10 entries: mistyped?\n"
                   "C.DIC:36: warning: code \"2cb\" stands only here; \"2bc\" stands in 10 entries: mistyped?\n"
                   "C.DIC:38: warning: code \"4aa\" stands only here; \"4ab\" stands in 10 entries, \"4ba\" in 10: "
                   "mistyped?\n"
                   "C.DIC:39: warning: code \"1ab\" stands only here; \"4ab\" stands in 10 entries: mistyped?\n"
                   "C.DIC:41: warning: code \"1\" stands only here; \"1a\" stands in 13 entries: mistyped?\n"
                   "C.DIC: 41 lines, 40 entries, 2 errors, 8 warnings\n");
    // The census from standard input, and of a dictionary without slips.
    EXPECT_EQ(run({"-c", "exec \"$0\" --codes - <C.DIC", TOPOCHECK_EXE}, nullptr, "/bin/sh"), 1);
    EXPECT_NE(err.find("\n-:33: warning: code \"1b\""), std::string::npos) << err;
    // A file out of order, with a NUL and a line without '*': the check's
    // errors are said and counted, and the status says so.
    writefile("C.DIC", std::string("b*1a\na*1a\nc\0x*2b\nd\n", 19));
    EXPECT_EQ(run({"--codes", "C.DIC"}), 1);
    EXPECT_NE(err.find("C.DIC: 4 lines, 2 entries, 4 errors, 0 warnings"), std::string::npos) << err;
    writefile("C.DIC", "a*1a/:r\n");
    EXPECT_EQ(run({"--codes", "C.DIC"}), 0);
    EXPECT_EQ(out, "1a\tclass\tSUBSTIT0.DOC\t1\t1\n:r\trelationship\tRELSHIP.DOC\t1\t1\n");
}

} // namespace

