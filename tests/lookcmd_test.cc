// topolook as a command: its answers against topo's own files for the same
// names, a batch against the names one at a time, its explanations, its
// folders, and its exit statuses.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/console.h"
#include "dictionary/dictionary.h"
#include "helpers.h"
#include "unicode/compose.h"
#include "look/folders.h"
#include "look/json.h"
#include "vector/vector.h"
#include "look/related.h"
#include "results/results.h"
#include "run/driver.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

// A folder's result files: name, then bytes.
using filemap = std::map<std::string, std::string>;

filemap docsin(const std::string &folder)
{
    filemap m;
    if (!fs::is_directory(folder))
        return m;
    for (const auto &e : fs::directory_iterator(folder))
        m[e.path().filename().string()] = readfile(e.path().string());
    return m;
}

// What the lines of topolook's standard output give, by name and file:
// the fields unescaped, in their order.
using linemap = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

std::string unescape(const std::string &s)
{
    std::string out;
    for (size_t k = 0; k < s.size(); k++) {
        if (s[k] == '\\' && k + 1 < s.size()) {
            const char c = s[++k];
            out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        } else {
            out += s[k];
        }
    }
    return out;
}

linemap linesof(const std::string &out)
{
    linemap m;
    size_t at = 0;
    while (at < out.size()) {
        size_t lf = out.find('\n', at);
        const std::string l = out.substr(at, lf - at);
        at = lf == std::string::npos ? out.size() : lf + 1;
        const size_t t1 = l.find('\t'), t2 = l.find('\t', t1 + 1);
        EXPECT_NE(t2, std::string::npos) << l;
        if (t2 == std::string::npos)
            continue;
        m[unescape(l.substr(0, t1))][l.substr(t1 + 1, t2 - t1 - 1)].push_back(unescape(l.substr(t2 + 1)));
    }
    return m;
}

// The lines a result file holds, as topolook writes them: without the CR
// LF, and a class file's without its leading blank.
std::vector<std::string> linesoffile(const std::string &name, const std::string &bytes)
{
    std::vector<std::string> v;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        std::string l = bytes.substr(at, end - at);
        at = end == std::string::npos ? bytes.size() : end + 2;
        if (name != "RELSHIP.DOC")
            l.erase(0, 1);
        v.push_back(l);
    }
    return v;
}

class LookCommand : public InScratch {
protected:
    int run(const std::vector<std::string> &args, void (*inchild)(void) = nullptr)
    {
        int status = runcommand(TOPOLOOK_EXE, args, dir, &out, &err, inchild);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
    }

    // topo's own result files for name, from topo's plain lookup and scan
    // run in this process, in a folder of their own; empty when topo finds
    // no codes for it.
    filemap topofiles(const std::string &dict, const std::string &name)
    {
        const std::string folder = dir + "/ref";
        fs::remove_all(folder);
        fs::create_directory(folder);
        fs::current_path(folder);
        FILE *fp = fopen((dir + "/" + dict).c_str(), "rb");
        EXPECT_NE(fp, nullptr);
        const std::string key = name + "*";
        testing::internal::CaptureStdout();
        const int r = tfindplain(fp, key.c_str(), static_cast<int>(key.size()));
        if (r == 0) {
            tprepcodes();
            EXPECT_EQ(tmakefiles(fp), 0);
            EXPECT_EQ(tscanplain(fp), 0);
            tcloseout();
        }
        testing::internal::GetCapturedStdout();
        fclose(fp);
        fs::current_path(dir);
        return docsin(folder);
    }

    // Looks every name up with topolook at once, with and without -w, and
    // compares both with topo's files for each name.
    void againsttopo(const std::string &dict, const std::vector<std::string> &names)
    {
        std::vector<std::string> args = {"-D", dict, "--"};
        args.insert(args.end(), names.begin(), names.end());
        const int plain = run(args);
        const linemap lines = linesof(out);
        std::vector<std::string> wargs = {"-D", dict, "-w", "OUT", "--"};
        wargs.insert(wargs.end(), names.begin(), names.end());
        EXPECT_EQ(run(wargs), plain) << err;
        bool missing = false;
        for (const std::string &name : names) {
            SCOPED_TRACE(testing::PrintToString(name));
            const filemap want = topofiles(dict, name);
            const std::string folder = dir + "/OUT/" + foldername(name.data(), name.size());
            EXPECT_EQ(docsin(folder), want) << "-w writes topo's files byte for byte";
            std::map<std::string, std::vector<std::string>> wantlines;
            for (const auto &f : want)
                if (!f.second.empty())
                    wantlines[f.first] = linesoffile(f.first, f.second);
            auto got = lines.find(name);
            EXPECT_EQ(got == lines.end() ? decltype(wantlines)() : got->second, wantlines)
                << "a line for each line of topo's files";
            missing = missing || want.empty();
        }
        EXPECT_EQ(plain, missing ? 1 : 0) << err;
    }

    std::string out, err;
};

// Names from a dictionary's entries that can be typed, and a few more.
std::vector<std::string> namesof(const std::string &text)
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (size_t at = 0; at < text.size();) {
        size_t lf = text.find('\n', at);
        const std::string l = text.substr(at, lf - at);
        at = lf == std::string::npos ? text.size() : lf + 1;
        const size_t star = l.find('*');
        if (star == std::string::npos || star > size_t{WORDMAX})
            continue;
        std::string name = l.substr(0, star);
        if (name.find('\0') != std::string::npos || (!name.empty() && name.back() == '\r') || name.empty())
            continue;
        if (seen.insert(name).second)
            names.push_back(name);
    }
    return names;
}

TEST_F(LookCommand, SameAsTopoOnTheSample)
{
    fs::copy_file(TOPO_SAMPLE "/TOPO.DIC", dir + "/TOPO.DIC");
    std::vector<std::string> names = namesof(readfile(dir + "/TOPO.DIC"));
    names.push_back("rivertwon");
    againsttopo("TOPO.DIC", names);
}

TEST_F(LookCommand, SameAsTopoOnTheRoad)
{
    fs::copy_file(TOPO_TESTDATA "/road.dic", dir + "/ROAD.DIC");
    againsttopo("ROAD.DIC", namesof(readfile(dir + "/ROAD.DIC")));
}

// Random hostile dictionaries, sorted or not, and the names in any order:
// every name gets what topo gives it.
TEST_F(LookCommand, SameAsTopoOnHostileDictionaries)
{
    std::mt19937 rng(2026);
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        const std::string text = hostiledict(rng, 400, round % 2 == 0);
        writefile(dir + "/H.DIC", text);
        std::vector<std::string> names = namesof(text);
        names.push_back("new york");
        names.push_back("new");
        names.push_back("\xff");
        std::shuffle(names.begin(), names.end(), rng);
        names.resize(std::min<size_t>(names.size(), 60));
        fs::remove_all(dir + "/OUT");
        againsttopo("H.DIC", names);
    }
}

// A batch says for each name what the name alone says, whatever the
// order: the lines of one name are the lines of its own run.
TEST_F(LookCommand, BatchAgreesWithOneAtATime)
{
    fs::copy_file(TOPO_SAMPLE "/TOPO.DIC", dir + "/TOPO.DIC");
    std::vector<std::string> names = {"rivertown", "alham", "belaness", "nosuch", "zelridge", "alham", "lake"};
    std::mt19937 rng(7);
    for (int round = 0; round < 3; round++) {
        std::shuffle(names.begin(), names.end(), rng);
        std::vector<std::string> args = {"--"};
        args.insert(args.end(), names.begin(), names.end());
        EXPECT_EQ(run(args), 1);
        const linemap batch = linesof(out);
        for (const std::string &name : names) {
            EXPECT_EQ(run({"--", name}), name == "nosuch" ? 1 : 0);
            const linemap one = linesof(out);
            EXPECT_EQ(batch.count(name) ? batch.at(name) : linemap::mapped_type(),
                      one.count(name) ? one.at(name) : linemap::mapped_type())
                << name;
        }
    }
}

void fewfiles(void)
{
    struct rlimit r = {32, 32};
    setrlimit(RLIMIT_NOFILE, &r);
}

// Descriptors inherited open count against the limit: 46 of 64 in use
// when topolook starts leave it 18, and a batch of folders still comes out
// whole.
void inheritedfiles(void)
{
    struct rlimit r = {64, 64};
    setrlimit(RLIMIT_NOFILE, &r);
    for (int k = 0; k < 43; k++)
        if (open("/dev/null", O_RDONLY) < 0)
            _exit(126);
}

// Many names with -w where few files may be open at once, or where most
// of the limit is taken by descriptors inherited open: the files come out
// whole all the same, as where nothing limits them.
TEST_F(LookCommand, DescriptorLimit)
{
    std::string text;
    std::vector<std::string> names;
    char line[64];
    for (int k = 0; k < 50; k++) {
        snprintf(line, sizeof line, "n%02d*1a/2b/3c/4d/5e/6f/7g/8h/:r%d\n", k, k);
        text += line;
        names.push_back(std::string(line, 3));
    }
    writefile(dir + "/TOPO.DIC", text);
    const struct {
        const char *folder;
        void (*inchild)(void);
    } rows[] = {
        {"FREE", nullptr},
        {"LIMITED", fewfiles},         // 32 at most
        {"INHERITED", inheritedfiles}, // 46 of 64 open at the start
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.folder);
        std::vector<std::string> args = {"-w", r.folder};
        args.insert(args.end(), names.begin(), names.end());
        EXPECT_EQ(run(args, r.inchild), 0) << err;
        EXPECT_EQ(err, "");
        for (const std::string &name : names) {
            const filemap got = docsin(dir + "/" + r.folder + "/" + name), free = docsin(dir + "/FREE/" + name);
            EXPECT_EQ(got.size(), 9u) << name;
            EXPECT_EQ(got, free) << name;
            EXPECT_EQ(got.at("SUBSTIT0.DOC").size(), 50 * 6u) << "every name of the dictionary";
        }
    }
}

// A dictionary changed while the names not answered are explained: the
// explanations are not said, the change is, and the exit status is 2.
// topolook is stopped once it reads the file a second time, the file is
// cut, and it goes on.
TEST_F(LookCommand, DictionaryChangedWhileExplaining)
{
    const std::string text = numbered('n', 300000);
    writefile(dir + "/TOPO.DIC", text);
    std::string names;
    for (int k = 0; k < 20000; k++)
        names += "z" + std::to_string(k) + "\n";   // every one above every line: the lookups read it all
    writefile(dir + "/names.txt", names);
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen("names.txt", "r", stdin) || !freopen("/dev/null", "w", stdout))
            _exit(127);
        dup2(pipefd[1], 2);
        execl(TOPOLOOK_EXE, "topolook", "-", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipefd[1]);
    // Bytes read so far, from /proc: past the names and the file's size,
    // the lookups are done and the explanations read it again (20,000
    // names over 300,000 lines: far longer than a look takes).
    auto readsofar = [&] {
        FILE *io = fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
        long long n = -1;
        char key[64];
        long long v;
        while (io && fscanf(io, "%63s %lld", key, &v) == 2)
            if (std::string(key) == "rchar:")
                n = v;
        if (io)
            fclose(io);
        return n;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAITMS);
    long long got = 0;
    while ((got = readsofar()) >= 0 && got <= static_cast<long long>(text.size() + names.size()) + 65536 &&
           std::chrono::steady_clock::now() < until)
        usleep(100);
    if (got < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(pipefd[0]);
        GTEST_SKIP() << "no /proc/PID/io here to tell when the explanations begin";
    }
    kill(pid, SIGSTOP);
    ASSERT_EQ(truncate((dir + "/TOPO.DIC").c_str(), 1000), 0);
    kill(pid, SIGCONT);
    std::string said;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        said.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(said, "topolook: TOPO.DIC: changed while it was read\n");
}

// The cure of a name entered below the line that stops its lookup is
// said only as it holds: entered twice, the entry that sorts first is the
// one topo finds once the file is sorted.
TEST_F(LookCommand, CureThatHolds)
{
    const struct {
        const char *what, *dict, *err;
    } rows[] = {
        {"once", "zzz*1a\nabc*1b\n",
         "topolook: \"abc\": not found: the lookup stops at line 1, \"zzz\", which sorts after it; it is entered below, "
         "at line 2: topocheck --sort TOPO.DIC puts it where topo finds it\n"},
        {"once, without codes", "zzz*1a\nabc*\n",
         "topolook: \"abc\": not found: the lookup stops at line 1, \"zzz\", which sorts after it; it is entered below, "
         "at line 2: topocheck --sort TOPO.DIC puts it where topo finds it, but it has no code\n"},
        {"twice, the one without codes first once sorted", "zzz*1a\nabc*1b\nabc*\n",
         "topolook: \"abc\": not found: the lookup stops at line 1, \"zzz\", which sorts after it; it is entered 2 times "
         "below, at lines 2 and 3: after topocheck --sort TOPO.DIC topo finds the one at line 3, which has no code\n"},
        {"three times", "zzz*1a\nabc*2b\nabc*1b\nabc*3c\n",
         "topolook: \"abc\": not found: the lookup stops at line 1, \"zzz\", which sorts after it; it is entered 3 times "
         "below, at lines 2, 3 and 4: after topocheck --sort TOPO.DIC topo finds the one at line 3\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        writefile(dir + "/TOPO.DIC", r.dict);
        EXPECT_EQ(run({"abc"}), 1);
        EXPECT_EQ(err, r.err);
    }
}

// A suggestion is a name that can be given as a NAME (a final CR would be
// dropped), and names are quoted in a message whether standard error is a
// terminal or not: a byte order mark as its bytes, never raw.
TEST_F(LookCommand, SuggestionsAndNamesAsTheyCanBeGiven)
{
    const struct {
        const char *what, *dict, *name, *err;
    } rows[] = {
        {"a name ending in CR is not suggested", "abcd\r*1a\nabce*1a\n", "abcd",
         "topolook: \"abcd\": not found: the lookup stops at line 2, \"abce\", which sorts after it; did you mean "
         "\"abce\" (line 2)?\n"},
        {"a byte order mark", "\xef\xbb\xbf" "aberdaron*1a\n", "aberdaron",
         "topolook: \"aberdaron\": not found: the lookup stops at line 1, \"\\xef\\xbb\\xbfaberdaron\", which sorts "
         "after it; it would stand before \"\\xef\\xbb\\xbfaberdaron\" (line 1)\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        writefile(dir + "/TOPO.DIC", r.dict);
        EXPECT_EQ(run({r.name}), 1);
        EXPECT_EQ(err, r.err);
    }
}


// -q and -c beside -w write the same folders as -w alone, byte for byte,
// and list the same lines; -q then says nothing more, and a name not
// found is not explained.
TEST_F(LookCommand, FoldersWhateverElseIsAsked)
{
    writefile(dir + "/TOPO.DIC", "alder*1a'/2b-lake/:r\nbeech*2b/1a\nbirch*\nwillow*1a/2b/1c\n");
    const std::vector<std::string> names = {"willow", "nowhere", "alder", "birch", "beech"};
    std::string wantout, wanterr;
    filemap want[3];
    const std::vector<std::vector<std::string>> modes = {{}, {"-q"}, {"-c"}};
    for (size_t m = 0; m < modes.size(); m++) {
        const std::string folder = "OUT" + std::to_string(m);
        std::vector<std::string> args = modes[m];
        args.push_back("-w");
        args.push_back(folder);
        args.insert(args.end(), names.begin(), names.end());
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(run(args), 1);
        std::string listed = out;
        for (size_t at; (at = listed.find(folder)) != std::string::npos;)
            listed.replace(at, folder.size(), "OUT");
        if (m == 0) {
            wantout = listed;
            wanterr = err;
            EXPECT_EQ(wantout, "willow\tOUT/willow\nalder\tOUT/alder\nbeech\tOUT/beech\n");
            EXPECT_NE(err.find("\"nowhere\": not found"), std::string::npos) << err;
        } else {
            EXPECT_EQ(listed, wantout);
            EXPECT_EQ(err, modes[m][0] == "-q" ? "" : wanterr);
        }
        for (int k = 0; k < 3; k++) {
            const char *const n[] = {"willow", "alder", "beech"};
            const filemap got = docsin(dir + "/" + folder + "/" + n[k]);
            if (m == 0)
                want[k] = got;
            else
                EXPECT_EQ(got, want[k]) << n[k];
        }
    }
    EXPECT_EQ(want[1], (filemap{{"RELSHIP.DOC", ":r\r\n"}, {"SUBSTIT0.DOC", " ALDER\r\n beech\r\n willow\r\n"},
                                {"CLASS0.DOC", " 2b-lake - alder\r\n alder\r\n beech\r\n willow\r\n"}}));
}

// A name's folder is replaced whole: after the entry's codes changed, it
// holds this answer's files alone; leftovers of runs that died are
// removed and never listed; a folder that holds anything else is left as
// it is and refused for that name, the others go on.
TEST_F(LookCommand, FoldersReplacedWhole)
{
    writefile(dir + "/TOPO.DIC", "aber*1a/6b/:r\nbeech*1a/6b\n");
    EXPECT_EQ(run({"-w", "R", "aber"}), 0) << err;
    EXPECT_EQ(docsin(dir + "/R/aber").size(), 3u);
    writefile(dir + "/TOPO.DIC", "aber*2c\nbeech*1a/6b/2c\n");
    // A run killed while it built aber's folder, and one killed while it
    // swapped it in (pid 2^22 + 1 is above the kernel's limit: no process).
    for (const char *left : {"/R/.topolook-aber.4194305", "/R/.topolook-aber.4194305.old"}) {
        fs::create_directories(dir + left);
        writefile(dir + left + "/SUBSTIT0.DOC", " cut");
    }
    EXPECT_EQ(run({"-w", "R", "aber"}), 0) << err;
    EXPECT_EQ(out, "aber\tR/aber\n");
    EXPECT_EQ(docsin(dir + "/R/aber"), (filemap{{"RELSHIP.DOC", ""}, {"CLASS0.DOC", " aber\r\n beech\r\n"}}));
    std::set<std::string> there;
    for (const auto &e : fs::directory_iterator(dir + "/R"))
        there.insert(e.path().filename().string());
    EXPECT_EQ(there, std::set<std::string>{"aber"}) << "no temporary or aside folder is left";

    // Something of the user's in the folder, and a folder inside it.
    writefile(dir + "/R/aber/notes.txt", "mine");
    writefile(dir + "/R/aber/a note", "mine");   // the first in the way, in byte order, is named
    fs::create_directories(dir + "/R/beech/sub");
    EXPECT_EQ(run({"-w", "R", "aber", "beech"}), 2);
    EXPECT_EQ(err, "topolook: R/aber: holds \"a note\", which topolook did not write; nothing replaced\n"
                   "topolook: R/beech: holds \"sub\", which topolook did not write; nothing replaced\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(readfile(dir + "/R/aber/notes.txt"), "mine");
    EXPECT_EQ(readfile(dir + "/R/aber/CLASS0.DOC"), " aber\r\n beech\r\n");
    EXPECT_TRUE(fs::is_directory(dir + "/R/beech/sub"));
    // An empty folder is replaced.
    fs::create_directories(dir + "/R/empty");
    writefile(dir + "/TOPO.DIC", "aber*2c\nbeech*1a/6b/2c\nempty*:e\n");
    EXPECT_EQ(run({"-w", "R", "empty"}), 0) << err;
    EXPECT_EQ(docsin(dir + "/R/empty"), (filemap{{"RELSHIP.DOC", ":e\r\n"}}));
    // The names a class's files may have, to their last serial: a folder
    // of them is replaced; one step past them is the user's.
    for (const char *made : {"ISLANDS9.DOC", "NOCLASS9.DOC", "SUBSTIT0.DOC"}) {
        SCOPED_TRACE(made);
        writefile(dir + "/R/empty/" + made, " x\r\n");
        EXPECT_EQ(run({"-w", "R", "empty"}), 0) << err;
        EXPECT_EQ(docsin(dir + "/R/empty"), (filemap{{"RELSHIP.DOC", ":e\r\n"}}));
    }
    for (const char *mine : {"ISLANDS10.DOC", "ISLANDSX.DOC", "WATER9.TXT"}) {
        SCOPED_TRACE(mine);
        writefile(dir + "/R/empty/" + mine, "mine");
        EXPECT_EQ(run({"-w", "R", "empty"}), 2);
        EXPECT_EQ(readfile(dir + "/R/empty/" + mine), "mine");
        fs::remove(dir + "/R/empty/" + mine);
    }
}

// Ctrl-C while the folders are written: the folders being built are
// removed, an earlier folder stays as it was, and the run ends by the
// interrupt.
TEST_F(LookCommand, InterruptWhileWriting)
{
    writefile(dir + "/TOPO.DIC", numbered('n', 20000));   // every line a hit of 1a
    fs::create_directories(dir + "/W/n00000");
    writefile(dir + "/W/n00000/SUBSTIT0.DOC", " earlier\r\n");
    std::vector<std::string> args = {"topolook", "-w", "W"};
    for (int k = 0; k < 400; k++) {
        char name[16];
        snprintf(name, sizeof name, "n%05d", k * 50);
        args.push_back(name);
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (chdir(dir.c_str()) != 0 || !freopen("/dev/null", "w", stdout))
            _exit(127);
        signal(SIGINT, SIG_DFL);   // as a user's shell leaves it, whatever the tests were started with
        execv(TOPOLOOK_EXE, argv.data());
        _exit(127);
    }
    // Interrupted once the folders are being built: 400 of them, each to
    // hold 20,000 lines, take far longer than the look takes.
    auto building = [&] {
        for (const auto &e : fs::directory_iterator(dir + "/W"))
            if (e.path().filename().string().rfind(".topolook-", 0) == 0)
                return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAITMS);
    while (!building() && std::chrono::steady_clock::now() < until)
        usleep(200);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "still writing when interrupted: " << status;
    std::set<std::string> there;
    for (const auto &e : fs::directory_iterator(dir + "/W"))
        there.insert(e.path().filename().string());
    EXPECT_EQ(there, std::set<std::string>{"n00000"}) << "no folder half built is left";
    EXPECT_EQ(docsin(dir + "/W/n00000"), (filemap{{"SUBSTIT0.DOC", " earlier\r\n"}}));
}

// A file that cannot be written whole (here a file-size limit, as a full
// disk would) fails its name alone: the reason is said with the file's
// final path, the name is not listed, its folder is neither made nor left
// half written (an earlier one stays), and the other names go on.
void smallfiles(void)
{
    struct rlimit r = {1024, 1024};
    setrlimit(RLIMIT_FSIZE, &r);
}

TEST_F(LookCommand, FileThatCannotBeWritten)
{
    std::string text = numbered('n', 200);   // 200 hits of 1a: 1,800 bytes
    text += "x*2b\n";
    writefile(dir + "/TOPO.DIC", text);
    fs::create_directories(dir + "/W/n00001");
    writefile(dir + "/W/n00001/SUBSTIT0.DOC", " earlier\r\n");
    EXPECT_EQ(run({"-w", "W", "n00001", "x"}, smallfiles), 2);
    EXPECT_EQ(err, "topolook: W/n00001/SUBSTIT0.DOC: File too large\n");
    EXPECT_EQ(out, "x\tW/x\n");
    EXPECT_EQ(docsin(dir + "/W/n00001"), (filemap{{"SUBSTIT0.DOC", " earlier\r\n"}}));
    EXPECT_EQ(docsin(dir + "/W/x"), (filemap{{"RELSHIP.DOC", ""}, {"CLASS0.DOC", " x\r\n"}}));
    std::set<std::string> there;
    for (const auto &e : fs::directory_iterator(dir + "/W"))
        there.insert(e.path().filename().string());
    EXPECT_EQ(there, (std::set<std::string>{"n00001", "x"}));
}

// Every kind of name not answered says why, on standard error, one line
// a name, in the order given.
TEST_F(LookCommand, NotFoundSaysWhy)
{
    writefile(dir + "/TOPO.DIC", "alder*1a\nbeech*1a\nrivers*2b\nrivertown*1ab/2cd\nrowan*\nwillow*3c\n"
                                 "zulu*1a\naspen*1a\n");
    const struct {
        const char *what;
        std::vector<std::string> names;
        int status;
        const char *err;
    } rows[] = {
        {"misspelt", {"rivertwon"}, 1,
         "topolook: \"rivertwon\": not found: the lookup stops at line 5, \"rowan\", which sorts after it; "
         "did you mean \"rivertown\" (line 4)?\n"},
        {"nearest first, ties in line order", {"river"}, 1,
         "topolook: \"river\": not found: the lookup stops at line 3, \"rivers\", which sorts after it; "
         "did you mean \"rivers\" (line 3)?\n"},
        {"nothing near", {"maple"}, 1,
         "topolook: \"maple\": not found: the lookup stops at line 3, \"rivers\", which sorts after it; "
         "it would stand between \"beech\" (line 2) and \"rivers\" (line 3)\n"},
        {"entered below a line that stops it", {"aspen"}, 1,
         "topolook: \"aspen\": not found: the lookup stops at line 2, \"beech\", which sorts after it; "
         "it is entered below, at line 8: topocheck --sort TOPO.DIC puts it where topo finds it\n"},
        {"past the end", {"zz"}, 1,
         "topolook: \"zz\": not found: every line sorts before it; it would stand after \"aspen\" (line 8)\n"},
        {"not coded", {"rowan"}, 1, "topolook: \"rowan\": not coded: its entry, line 5, has no code\n"},
        {"too long", {"abcdefghijklmnopqrs"}, 1,
         "topolook: \"abcdefghijklmnopqrs\": too long: it is 19 bytes; topo's prompt takes at most 18 bytes "
         "(--whole-name looks it up whole)\n"},
        {"a TAB in a name", {"a\tb"}, 1,
         "topolook: \"a\\x09b\": not found: the lookup stops at line 1, \"alder\", which sorts after it; "
         "it would stand before \"alder\" (line 1)\n"},
        {"in the order given", {"zz", "alder", "rowan"}, 1,
         "topolook: \"zz\": not found: every line sorts before it; it would stand after \"aspen\" (line 8)\n"
         "topolook: \"rowan\": not coded: its entry, line 5, has no code\n"},
        {"all answered", {"alder", "rivertown"}, 0, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> args = {"--"};
        args.insert(args.end(), r.names.begin(), r.names.end());
        EXPECT_EQ(run(args), r.status);
        EXPECT_EQ(err, r.err);
        std::vector<std::string> quiet = {"-q", "--"};
        quiet.insert(quiet.end(), r.names.begin(), r.names.end());
        EXPECT_EQ(run(quiet), r.status) << "-q: the exit status says";
        EXPECT_EQ(out + err, "") << "-q: nothing said";
    }
}

// The options, the lines they give, and the statuses.
TEST_F(LookCommand, Options)
{
    writefile(dir + "/TOPO.DIC", "a\tb*1a/:t\nalder*1a'/2b-lake/0c/1a-x/:r\nbeech*1a\ncedar*:c\nwillow*3c/4d\n");
    const struct {
        const char *what;
        std::vector<std::string> args;
        const char *input;
        int status;
        const char *out;
        const char *err;   // the start of standard error
    } rows[] = {
        {"lines", {"alder"}, "", 0,
         "alder\tRELSHIP.DOC\t:r\n"
         "alder\tSUBSTIT0.DOC\ta\\tb\n"
         "alder\tSUBSTIT0.DOC\tALDER\n"          // its first 1a has the capitals mark
         "alder\tCLASS0.DOC\t2b-lake - alder\n"  // a subclass: two lines
         "alder\tCLASS0.DOC\talder\n"
         "alder\tNOCLASS0.DOC\talder\n"
         "alder\tSUBSTIT0.DOC\tbeech\n", ""},
        {"codes", {"-c", "alder"}, "", 0,
         "alder\tSUBSTIT0.DOC\t1a\nalder\tCLASS0.DOC\t2b\nalder\tNOCLASS0.DOC\t0c\nalder\tRELSHIP.DOC\t:r\n", ""},
        {"a TAB in a name", {"-c", "a\tb"}, "", 0, "a\\tb\tSUBSTIT0.DOC\t1a\na\\tb\tRELSHIP.DOC\t:t\n", ""},
        {"names from standard input, CR LF, twice", {"-c", "-"}, "beech\r\nbeech\n", 0,
         "beech\tSUBSTIT0.DOC\t1a\n", ""},
        {"dictionary from standard input", {"-c", "-D", "-", "x"}, "x*9z\n", 0, "x\tISLANDS0.DOC\t9z\n", ""},
        {"quiet", {"-q", "alder", "beech"}, "", 0, "", ""},
        {"-c and -q", {"-c", "-q", "alder"}, "", 2, "", "topolook: -c and -q do not go together\nusage:"},
        {"no name", {}, "", 2, "", "topolook: no NAME to look up\nusage:"},
        {"unknown option", {"-x", "alder"}, "", 2, "", "topolook: unknown option -x\nusage:"},
        {"-D without a file", {"alder", "-D"}, "", 2, "", "topolook: -D needs a dictionary\nusage:"},
        {"standard input twice", {"-D", "-", "-"}, "", 2, "", "topolook: -D - and - both read standard input"},
        {"no dictionary", {"-D", "NONE.DIC", "alder"}, "", 2, "", "topolook: NONE.DIC: No such file or directory\n"},
        {"a name like an option", {"--", "-x"}, "", 1, "", "topolook: \"-x\": not found"},
        {"help", {"-h"}, "", 0, "usage: topolook [-D FILE] [--whole-name] [-c | -q] [--json | --csv] [-w DIR] NAME... | -\n", ""},
        {"--json with -q", {"--json", "-q", "alder"}, "", 2, "", "topolook: --json and -q do not go together\nusage:"},
        {"--json, a code not held, from standard input", {"--json", "-k", "-"}, "9z\n", 1,
         "{\"code\": \"9z\", \"result\": \"no entry\", \"explanation\": \"code \\\"9z\\\": no entry holds it\", "
         "\"suggestions\": [], \"line\": null}\n", ""},
        // A class by its code: cut as a code field is, each once.
        {"a code", {"-k", "1a'", "1a-x", "0c"}, "", 0,
         "1a\tSUBSTIT0.DOC\ta\\tb\n1a\tSUBSTIT0.DOC\tALDER\n0c\tNOCLASS0.DOC\talder\n1a\tSUBSTIT0.DOC\tbeech\n", ""},
        {"a code that holds a dash, asked with a mark", {"--code", "2b-lake-x"}, "", 0,
         "2b-lake\tCLASS0.DOC\talder\n", ""},
        {"codes from standard input, each line's in the order given", {"-k", "-"}, "0c\r\n2b\n", 0,
         "0c\tNOCLASS0.DOC\talder\n2b\tCLASS0.DOC\t2b-lake - alder\n2b\tCLASS0.DOC\talder\n", ""},
        // A relationship code: the entries that have it, after the class
        // codes' lines.
        {"a code no entry holds, a relationship code", {"-k", "9z", ":r", "0c"}, "", 1,
         "0c\tNOCLASS0.DOC\talder\n:r\tRELSHIP.DOC\talder\n", "topolook: code \"9z\": no entry holds it\n"},
        {"a relationship code no entry holds", {"-k", ":s"}, "", 1, "",
         "topolook: code \":s\": no entry holds it; did you mean \":c\" (1 entry), \":r\" (1) or \":t\" (1)?\n"},
        {"a relationship code with -w", {"-w", "OUT", "-k", ":r"}, "", 1, "",
         "topolook: code \":r\": is a relationship code; no class file lists it\n"},
        {"a code, quiet", {"-q", "-k", "9z", "0c"}, "", 1, "", ""},
        {"a code empty once cut", {"-k", "1a", "--", "-x"}, "", 2, "", "topolook: code \"-x\": empty once its marks are cut\nusage:"},
        {"a code with a slash", {"-k", "1a/2b"}, "", 2, "", "topolook: code \"1a/2b\": a code holds no '/'\nusage:"},
        {"no code", {"-k"}, "", 2, "", "topolook: no CODE to list\nusage:"},
        // The closest relatives of a name.
        {"related", {"-r", "beech", "alder", "nosuch"}, "", 1, "",
         "topolook: \"beech\": fewer than two class codes; its class file lists every name that shares one\n"
         "topolook: \"alder\": no entry shares two or more of its 3 class codes with it\n"
         "topolook: \"nosuch\": not found"},
        {"related, quiet", {"-q", "--related", "beech", "nosuch"}, "", 1, "", ""},
        {"related, no class code", {"-r", "cedar"}, "", 0, "",
         "topolook: \"cedar\": has no class code, so no entry shares one with it\n"},
        {"related from standard input", {"-r", "-"}, "alder\r\n", 0, "", ""},
        // Blank lines of standard input (empty, or a CR alone) are passed
        // over, for names and codes alike; a code there that cannot be
        // asked is said with its line and not answered, the others are.
        {"blank lines among codes", {"-k", "-"}, "0c\n\n\r\n2b\n\n", 0,
         "0c\tNOCLASS0.DOC\talder\n2b\tCLASS0.DOC\t2b-lake - alder\n2b\tCLASS0.DOC\talder\n", ""},
        {"blank lines among names", {"-c", "-"}, "\nbeech\r\n\r\n", 0, "beech\tSUBSTIT0.DOC\t1a\n", ""},
        {"blank lines among related names", {"-r", "-"}, "\r\n\nalder\n\n", 0, "", ""},
        {"a code of standard input that cannot be asked", {"-k", "-"}, "0c\n\n1a/2b\n-x\n", 1,
         "0c\tNOCLASS0.DOC\talder\n",
         "topolook: standard input:3: code \"1a/2b\": a code holds no '/'\n"
         "topolook: standard input:4: code \"-x\": empty once its marks are cut\n"},
        {"--json, a code of standard input that cannot be asked", {"--json", "-k", "-"}, "1a/2b\n", 1,
         "{\"code\": \"1a/2b\", \"result\": \"not a code\", \"explanation\": \"standard input:1: code "
         "\\\"1a/2b\\\": a code holds no '/'\", \"suggestions\": [], \"line\": null}\n", ""},
        // Modes that do not go together.
        // Said with the options as typed, in the order typed.
        {"-c with --code", {"-c", "-k", "1a"}, "", 2, "", "topolook: -c does not go with -k\nusage:"},
        {"-c with --related", {"-r", "-c", "alder"}, "", 2, "", "topolook: -r does not go with -c\nusage:"},
        {"-w with --related", {"-r", "-w", "OUT", "alder"}, "", 2, "", "topolook: -r does not go with -w\nusage:"},
        {"--code with --related", {"--code", "--related", "1a"}, "", 2, "", "topolook: --code and --related do not go together\nusage:"},
        {"-n with -c", {"-n", "-c", "alder"}, "", 2, "", "topolook: -n and -c do not go together\nusage:"},
        {"--count with --codes", {"--codes", "--count", "alder"}, "", 2, "", "topolook: --codes and --count do not go together\nusage:"},
        {"--csv with --json", {"--json", "--csv", "alder"}, "", 2, "", "topolook: --json and --csv do not go together\nusage:"},
        {"--whole-name with --code", {"-k", "--whole-name", "1a"}, "", 2, "", "topolook: -k does not go with --whole-name\nusage:"},
        // --related of a name that no entry shares two class codes with:
        // said, whatever its class codes; answered all the same.
        {"related, no relative", {"-r", "willow"}, "", 0, "",
         "topolook: \"willow\": no entry shares two or more of its 2 class codes with it\n"},
        {"version", {"--version"}, "", 0, "topolook " TOPO_VERSION_TEXT "\n", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        writefile(dir + "/input", r.input);
        std::vector<std::string> args = {"-c", std::string("exec \"$0\" \"$@\" <input"), TOPOLOOK_EXE};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const int status = runcommand("/bin/sh", args, dir, &out, &err);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, r.status);
        if (std::string(r.what) == "help" || std::string(r.what) == "version") {
            EXPECT_EQ(out.rfind(r.out, 0), 0u) << out;
        } else {
            EXPECT_EQ(out, r.out);
        }
        EXPECT_EQ(err.rfind(r.err, 0), 0u) << err;
    }
}

// -w: one folder a name, named by its bytes, and a line for each; a
// folder that is a link is refused for its name, the others go on; the
// dictionary is never written.
TEST_F(LookCommand, Folders)
{
    writefile(dir + "/TOPO.DIC", "Alder*1a\nalder*1a/:r\nbeech*2b\n");
    EXPECT_EQ(run({"-w", "OUT", "alder", "Alder"}), 0) << err;
    EXPECT_EQ(out, "alder\tOUT/alder\nAlder\tOUT/%41lder\n");
    EXPECT_EQ(docsin(dir + "/OUT/alder"), (filemap{{"RELSHIP.DOC", ":r\r\n"}, {"SUBSTIT0.DOC", " Alder\r\n alder\r\n"}}));
    fs::create_directory(dir + "/elsewhere");
    fs::remove_all(dir + "/OUT/alder");
    fs::create_directory_symlink(dir + "/elsewhere", dir + "/OUT/alder");
    EXPECT_EQ(run({"-w", "OUT", "alder", "beech"}), 2);
    EXPECT_EQ(err, "topolook: OUT/alder: a symbolic link\n");
    EXPECT_EQ(out, "beech\tOUT/beech\n");
    EXPECT_TRUE(fs::is_empty(dir + "/elsewhere")) << "nothing is written through the link";
    // The dictionary as a result file of a name: refused, and kept.
    fs::create_directories(dir + "/OUT2/beech");
    fs::rename(dir + "/TOPO.DIC", dir + "/OUT2/beech/CLASS0.DOC");
    fs::create_symlink("OUT2/beech/CLASS0.DOC", dir + "/TOPO.DIC");
    EXPECT_EQ(run({"-w", "OUT2", "beech"}), 2);
    EXPECT_EQ(err, "topolook: OUT2/beech/CLASS0.DOC: it is the dictionary\n");
    EXPECT_EQ(readfile(dir + "/OUT2/beech/CLASS0.DOC"), "Alder*1a\nalder*1a/:r\nbeech*2b\n");
}

// Standard output that fails, or is closed from the start, is trouble
// (exit 2), said with the write's own reason; a reader that went away with
// SIGPIPE ignored ends it with 2 and no word, as the page says; topocheck
// -o - alike.
TEST_F(LookCommand, StandardOutputThatFails)
{
    writefile(dir + "/TOPO.DIC", numbered('n', 20000));   // more hits than a pipe holds
    const struct {
        const char *what, *script;
        int status;
        const char *err;
    } rows[] = {
        {"a full device", "exec \"$0\" n00001 nosuch >/dev/full 2>err", 2,
         ""},
        {"closed from the start", "exec \"$0\" n00001 >&- 2>err", 2, "topolook: standard output: Bad file descriptor\n"},
        {"closed, with -q: nothing to write", "exec \"$0\" -q n00001 >&- 2>err", 0, ""},
        {"a pipe closed, SIGPIPE ignored", "trap '' PIPE; \"$0\" n00001 2>err | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}",
         2, ""},
        {"topocheck -o - closed from the start",
         "exec \"$(dirname \"$0\")/topocheck\" --sort -o - TOPO.DIC >&- 2>err", 2,
         "topocheck: standard output: Bad file descriptor\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const int status = runcommand("/bin/bash", {"-c", r.script, TOPOLOOK_EXE}, dir, &out, &err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == r.status) << status;
        const std::string said = readfile(dir + "/err");
        if (std::string(r.what) == "a full device") {
            EXPECT_NE(said.find("topolook: standard output: No space left on device\n"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, r.err);
        }
    }
}

// A name read from standard input is taken as topo takes a typed line:
// topo and topolook say too long of the same lines, and look up the same
// names (a NUL ends one, a CR LF's CR is dropped, a lone CR is not).
TEST_F(LookCommand, TypedLinesAsTopoTakesThem)
{
    const std::string lines[] = {
        "plain", std::string("aaaaaaaaaaaaaaaaaa\0zz", 21), std::string("ab\0cd", 5), "crlf\r", "cr\rinside",
        std::string(18, 'x'), std::string(19, 'x'), std::string(18, 'x') + "\r", std::string(19, 'x') + "\r",
        "", "\r", std::string("\0", 1), "\x1b[2J", "caf\xe9", "tab\there", "trailing ",
    };
    std::string input;
    for (const std::string &l : lines)
        input += l + "\n";
    // A dictionary that answers none: each line is either too long, or not
    // found, and topolook's explanation names the name it looked up.
    writefile(dir + "/TOPO.DIC", "\xff*1a\n");
    writefile(dir + "/names.txt", input);
    const int status = runcommand("/bin/sh", {"-c", "exec \"$0\" - <names.txt", TOPOLOOK_EXE}, dir, &out, &err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::vector<std::string> looked;
    for (size_t at = 0; at < err.size();) {
        const size_t lf = err.find('\n', at);
        looked.push_back(err.substr(at, lf - at));
        at = lf + 1;
    }
    // topo, typed the same lines: what it says of each.
    session s;
    ASSERT_TRUE(startplain(s, dir, input));
    ASSERT_TRUE(waitfor(s, "END OF INPUT"));
    waitexit(s);
    // What follows each prompt, up to the next: the answer to one line.
    std::vector<bool> toolong;
    const std::string prompt = "Type in a place name (low-case letters) => ";
    for (size_t at = s.out.find(prompt); at != std::string::npos;) {
        const size_t next = s.out.find(prompt, at + prompt.size());
        const std::string answer = s.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (answer.find("END OF INPUT") == std::string::npos)
            toolong.push_back(answer.find("NAME TOO LONG") != std::string::npos);
        at = next;
    }
    // Each name once: the lines that give the same name are answered once.
    std::vector<std::string> names;
    std::vector<bool> want;
    for (size_t k = 0; k < sizeof lines / sizeof lines[0]; k++) {
        size_t len = 0;
        std::string name;
        const bool over = typedline(lines[k].data(), lines[k].size(), &len) != 0;
        name = over ? lines[k] : lines[k].substr(0, len);
        if (over && !name.empty() && name.back() == '\r')
            name.pop_back();   // said without the CR of its CR LF
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        names.push_back(name);
        want.push_back(over);
        ASSERT_LT(k, toolong.size());
        EXPECT_EQ(over, toolong[k]) << "line " << k << ": topo and the rule disagree";
    }
    ASSERT_EQ(looked.size(), names.size()) << err;
    for (size_t k = 0; k < names.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(looked[k].find(": too long: ") != std::string::npos, bool(want[k])) << looked[k];
    }
    // The name a NUL ends is looked up as its bytes before it.
    EXPECT_NE(err.find("topolook: \"ab\": not found"), std::string::npos) << err;
    EXPECT_NE(err.find("topolook: \"aaaaaaaaaaaaaaaaaa\\x00zz\": too long"), std::string::npos) << err;
}

// A reader that goes away ends topolook as it ends grep.
TEST_F(LookCommand, PipeClosedByItsReader)
{
    writefile(dir + "/TOPO.DIC", numbered('n', 20000));
    const int status = runcommand("/bin/bash", {"-c", "exec 2>err; \"$0\" n00000 | head -n 1 >/dev/null; "
                                                      "echo \"${PIPESTATUS[0]}\"", TOPOLOOK_EXE},
                                  dir, &out, &err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(out, "141\n") << "ended by SIGPIPE";
    EXPECT_EQ(readfile(dir + "/err"), "");
}

} // namespace

// The lines topolook is to print for --related of name: the entry found
// by the plain lookup, and its relatives found the plain way.
std::vector<std::string> kinof(const std::string &path, const std::string &name)
{
    std::vector<std::string> lines;
    FILE *fp = fopen(path.c_str(), "rb");
    EXPECT_NE(fp, nullptr);
    code_entry table[NCODES] = {};
    kinask a = {name + "*", table, -1, {}};
    if (lookplain(fp, a.key.c_str(), static_cast<int>(a.key.size()), table, &a.last) == FOUND) {
        cutcodes(table, &a.last);
        EXPECT_EQ(kinplain(fp, &a), 0);
    }
    fclose(fp);
    for (const kinentry &r : a.kin) {
        std::string l;
        field(name.data(), name.size(), false, &l);
        l += "\t" + std::to_string(r.count) + "\t";
        field(r.place.data(), r.place.size(), false, &l);
        l += "\t";
        field(r.codes.data(), r.codes.size(), false, &l);
        lines.push_back(l);
    }
    return lines;
}

std::vector<std::string> splitlines(const std::string &text)
{
    std::vector<std::string> v;
    for (size_t at = 0; at < text.size();) {
        const size_t lf = text.find('\n', at);
        v.push_back(text.substr(at, lf - at));
        at = lf == std::string::npos ? text.size() : lf + 1;
    }
    return v;
}

// The dictionary of a round of the tests below: the sample first, then
// hostile ones, sorted and not; and up to n of its names, shuffled.
std::string roundtext(std::mt19937 &rng, int round)
{
    return round == 0 ? readfile(TOPO_SAMPLE "/TOPO.DIC") : hostiledict(rng, 300, round % 2 == 1);
}

std::vector<std::string> somenames(const std::string &text, std::mt19937 &rng, size_t n)
{
    std::vector<std::string> names = namesof(text);
    std::shuffle(names.begin(), names.end(), rng);
    names.resize(std::min(names.size(), n));
    return names;
}

// --related of a batch, on the sample and on hostile dictionaries (codes
// inside other codes and inside place names, lines without '*', marks,
// bytes 0x80-0xFF, NUL): each name's lines are the plain count's, in the
// order the names were given.
TEST_F(LookCommand, RelatedAgainstThePlainCount)
{
    std::mt19937 rng(30);
    for (int round = 0; round < 7; round++) {
        SCOPED_TRACE(round);
        const std::string text = roundtext(rng, round);
        writefile(dir + "/R.DIC", text);
        const std::vector<std::string> names = somenames(text, rng, 40);
        std::vector<std::string> args = {"-D", "R.DIC", "-r", "--"};
        args.insert(args.end(), names.begin(), names.end());
        const int status = run(args);
        std::vector<std::string> want;
        bool few = false, unknown = false;
        for (const std::string &name : names) {
            const std::vector<std::string> l = kinof(dir + "/R.DIC", name);
            want.insert(want.end(), l.begin(), l.end());
            std::string q = "\"";
            quotebytes(name.data(), name.size(), &q);
            few = few || err.find("topolook: " + q + "\": fewer than two class codes") != std::string::npos;
            unknown = unknown || err.find("topolook: " + q + "\": not") != std::string::npos;
        }
        EXPECT_EQ(splitlines(out), want);
        EXPECT_EQ(status, unknown ? 1 : 0) << err;
        if (round == 0) {
            EXPECT_TRUE(few) << "the sample has names of one class code";
        }
        // -q: the same status, nothing said.
        args.insert(args.begin() + 2, "-q");
        EXPECT_EQ(run(args), status);
        EXPECT_EQ(out + err, "");
    }
}

// --code against topo's own writer: each code's lines are the class file
// topo makes for an entry whose only class code it is, its folder with -w
// that file alone, in the sample and in hostile dictionaries.
TEST_F(LookCommand, CodeAgainstTopo)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE(round);
        const std::string text = roundtext(rng, round);
        writefile(dir + "/C.DIC", text);
        // The class codes of the entries, cut, and codes inside them.
        std::vector<std::string> asked = {"1", "0c", "2b", "9zz"};
        for (const std::string &l : splitlines(text)) {
            const size_t star = l.rfind('*');
            for (size_t at = star; star != std::string::npos && at < l.size();) {
                size_t slash = l.find('/', at + 1);
                std::string f = l.substr(at + 1, slash == std::string::npos ? std::string::npos : slash - at - 1);
                at = slash;
                char t[CODEMAX + 1];
                snprintf(t, sizeof t, "%.*s", static_cast<int>(std::min(f.size(), size_t{CODEMAX})), f.c_str());
                cutmarks(t);
                if (t[0] && isdigit09(static_cast<unsigned char>(t[0])) && !strchr(t, '\r'))
                    asked.push_back(t);
            }
        }
        std::sort(asked.begin(), asked.end());
        asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        std::shuffle(asked.begin(), asked.end(), rng);
        asked.resize(std::min<size_t>(asked.size(), 30));
        std::vector<std::string> args = {"-D", "C.DIC", "-k", "--"};
        args.insert(args.end(), asked.begin(), asked.end());
        const int status = run(args);
        const linemap lines = linesof(out);
        std::vector<std::string> wargs = {"-D", "C.DIC", "-k", "-w", "OUT", "--"};
        wargs.insert(wargs.end(), asked.begin(), asked.end());
        fs::remove_all(dir + "/OUT");
        EXPECT_EQ(run(wargs), status) << err;
        bool none = false;
        for (const std::string &code : asked) {
            SCOPED_TRACE(code);
            // topo's class file for one entry with this code alone.
            const std::string folder = dir + "/ref";
            fs::remove_all(folder);
            fs::create_directory(folder);
            fs::current_path(folder);
            FILE *fp = fopen((dir + "/C.DIC").c_str(), "rb");
            setcodes({code.c_str()});
            testing::internal::CaptureStdout();
            EXPECT_EQ(tmakefiles(fp), 0);
            rewind(fp);
            EXPECT_EQ(tscanplain(fp), 0);
            tcloseout();
            testing::internal::GetCapturedStdout();
            fclose(fp);
            fs::current_path(dir);
            filemap want = docsin(folder);
            want.erase("RELSHIP.DOC");
            ASSERT_EQ(want.size(), 1u);
            const std::string file = want.begin()->first;
            const bool empty = want.begin()->second.empty();
            none = none || empty;
            std::map<std::string, std::vector<std::string>> wantlines;
            if (!empty)
                wantlines[file] = linesoffile(file, want.begin()->second);
            auto got = lines.find(code);
            EXPECT_EQ(got == lines.end() ? decltype(wantlines)() : got->second, wantlines);
            const std::string wfolder = dir + "/OUT/" + foldername(code.data(), code.size());
            EXPECT_EQ(docsin(wfolder), empty ? filemap() : want) << "the class file alone";
            if (empty) {
                std::string q = "\"";
                quotebytes(code.data(), code.size(), &q);
                EXPECT_NE(err.find("code " + q + "\": no entry holds it"), std::string::npos) << err;
            }
        }
        EXPECT_EQ(status, none ? 1 : 0) << err;
    }
}

// A code is cut to its first CODEMAX bytes, as a code field is kept, and
// its lines say it cut.
TEST_F(LookCommand, CodeLongerThanItsCut)
{
    const std::string kept = "1" + std::string(CODEMAX - 1, 'k');
    writefile(dir + "/C.DIC", "place*" + kept + "x/2a\nplain*2a\n");
    for (const size_t more : {size_t{0}, size_t{1}, size_t{700}}) {
        ASSERT_EQ(run({"-D", "C.DIC", "-k", "--", kept + std::string(more, 'q')}), 0) << err;
        EXPECT_EQ(out, kept + "\tSUBSTIT0.DOC\tplace\n");
    }
}

// A JSON value, as the small parser below reads it: strict enough to
// refuse what a JSON parser refuses in the lines topolook writes.
struct jvalue {
    enum kind { NUL, BOOL, NUM, STR, ARR, OBJ } k = NUL;
    bool b = false;
    double num = 0;
    std::string s;
    std::vector<jvalue> items;
    std::vector<std::pair<std::string, jvalue>> members;

    const jvalue &operator[](const std::string &key) const
    {
        for (const auto &m : members)
            if (m.first == key)
                return m.second;
        static const jvalue none;
        ADD_FAILURE() << "no key " << key;
        return none;
    }
    std::vector<std::string> keys() const
    {
        std::vector<std::string> v;
        for (const auto &m : members)
            v.push_back(m.first);
        return v;
    }
};

struct jparser {
    const std::string &t;
    size_t at = 0;
    bool ok = true;

    void blank()
    {
        while (at < t.size() && (t[at] == ' ' || t[at] == '\t'))
            at++;
    }
    bool eat(char c)
    {
        blank();
        if (at < t.size() && t[at] == c) {
            at++;
            return true;
        }
        return false;
    }
    void fail() { ok = false; at = t.size(); }
    void utf8(unsigned cp, std::string *out)
    {
        if (cp < 0x80) {
            *out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out += static_cast<char>(0xc0 | cp >> 6);
            *out += static_cast<char>(0x80 | (cp & 63));
        } else if (cp < 0x10000) {
            *out += static_cast<char>(0xe0 | cp >> 12);
            *out += static_cast<char>(0x80 | (cp >> 6 & 63));
            *out += static_cast<char>(0x80 | (cp & 63));
        } else {
            *out += static_cast<char>(0xf0 | cp >> 18);
            *out += static_cast<char>(0x80 | (cp >> 12 & 63));
            *out += static_cast<char>(0x80 | (cp >> 6 & 63));
            *out += static_cast<char>(0x80 | (cp & 63));
        }
    }
    unsigned hex4()
    {
        if (at + 4 > t.size()) {
            fail();
            return 0;
        }
        const unsigned v = static_cast<unsigned>(std::stoul(t.substr(at, 4), nullptr, 16));
        at += 4;
        return v;
    }
    std::string str()
    {
        std::string out;
        if (!eat('"'))
            fail();
        while (ok && at < t.size() && t[at] != '"') {
            const unsigned char c = static_cast<unsigned char>(t[at++]);
            if (c < 0x20) {
                fail();   // a control character as it is: not JSON
            } else if (c != '\\') {
                out += static_cast<char>(c);
            } else {
                const char e = t[at++];
                const char *simple = strchr("\"\\/bfnrt", e);
                if (e == 'u') {
                    unsigned cp = hex4();
                    if (cp >= 0xd800 && cp < 0xdc00 && t.compare(at, 2, "\\u") == 0) {
                        at += 2;
                        cp = 0x10000 + ((cp - 0xd800) << 10) + (hex4() - 0xdc00);
                    }
                    utf8(cp, &out);
                } else if (simple && e) {
                    out += "\"\\/\b\f\n\r\t"[simple - "\"\\/bfnrt"];
                } else {
                    fail();
                }
            }
        }
        if (!eat('"'))
            fail();
        return out;
    }
    jvalue value()
    {
        jvalue v;
        blank();
        if (at >= t.size()) {
            fail();
        } else if (t[at] == '{') {
            v.k = jvalue::OBJ;
            at++;
            if (!eat('}')) {
                do {
                    std::string key = str();
                    if (!eat(':'))
                        fail();
                    v.members.push_back({key, value()});
                } while (ok && eat(','));
                if (!eat('}'))
                    fail();
            }
        } else if (t[at] == '[') {
            v.k = jvalue::ARR;
            at++;
            if (!eat(']')) {
                do
                    v.items.push_back(value());
                while (ok && eat(','));
                if (!eat(']'))
                    fail();
            }
        } else if (t[at] == '"') {
            v.k = jvalue::STR;
            v.s = str();
        } else if (t.compare(at, 4, "true") == 0 || t.compare(at, 5, "false") == 0) {
            v.k = jvalue::BOOL;
            v.b = t[at] == 't';
            at += v.b ? 4 : 5;
        } else if (t.compare(at, 4, "null") == 0) {
            at += 4;
        } else {
            size_t used = 0;
            v.k = jvalue::NUM;
            v.num = std::stod(t.substr(at), &used);
            at += used;
        }
        return v;
    }
};

jvalue parsejson(const std::string &line)
{
    jparser p{line};
    jvalue v = p.value();
    p.blank();
    EXPECT_TRUE(p.ok && p.at == line.size()) << "not JSON: " << line;
    return v;
}

// A byte string as topolook writes it: a string, or {"bytes": base64}.
std::string bytesof(const jvalue &v)
{
    if (v.k == jvalue::STR)
        return v.s;
    EXPECT_EQ(v.k, jvalue::OBJ);
    EXPECT_EQ(v.keys(), std::vector<std::string>{"bytes"});
    const std::string b64 = v["bytes"].s;
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : b64) {
        if (c == '=')
            break;
        acc = acc << 6 | static_cast<unsigned>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(acc >> bits & 0xff);
        }
    }
    std::string again;
    base64(out.data(), out.size(), &again);
    EXPECT_EQ(again, b64);
    EXPECT_FALSE(isutf8(out.data(), out.size())) << "well-formed UTF-8 goes as a string";
    return out;
}

std::string esc(const std::string &s)
{
    std::string out;
    field(s.data(), s.size(), false, &out);
    return out;
}

// --json in every mode, over the sample and hostile dictionaries: every
// line is JSON with the mode's keys in their order, and the TAB lines
// and the messages of the same run without --json are rebuilt from it
// byte for byte, with the same exit status.
TEST_F(LookCommand, JsonRebuildsTheTabLines)
{
    const std::vector<std::string> answerkeys = {"name", "file", "kind", "code", "place", "text", "capitals", "subclass", "line"};
    const std::vector<std::string> codekeys = {"code", "file", "kind", "place", "text", "capitals", "subclass", "line"};
    const std::vector<std::string> missed = {"name", "result", "explanation", "suggestions", "line"};
    std::mt19937 rng(33);
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE(round);
        const std::string text = roundtext(rng, round);
        writefile(dir + "/J.DIC", text);
        std::vector<std::string> names = somenames(text, rng, 25);
        names.insert(names.end(), {"nosuch", "rivertwon", std::string(WORDMAX + 1, 'x'), "a\xe9\x01"});
        const struct {
            const char *mode;
            std::vector<std::string> args;
        } modes[] = {{"answer", {}}, {"codes", {"-c"}}, {"code", {"-k"}}, {"related", {"-r"}}, {"write", {"-w", "W"}}};
        for (const auto &md : modes) {
            SCOPED_TRACE(md.mode);
            const std::string mode = md.mode;
            std::vector<std::string> args = {"-D", "J.DIC"};
            args.insert(args.end(), md.args.begin(), md.args.end());
            args.push_back("--");
            if (mode == "code")
                args.insert(args.end(), {"1a", "2b", "1", "0c", "9zz", ":x", "2b-k-x"});
            else
                args.insert(args.end(), names.begin(), names.end());
            fs::remove_all(dir + "/W");
            const int tabstatus = run(args);
            const std::string tabout = out, taberr = err;
            args.insert(args.begin(), "--json");
            fs::remove_all(dir + "/W");
            EXPECT_EQ(run(args), tabstatus) << err;
            EXPECT_EQ(err, "") << "with --json all is said on standard output";
            std::string rebuilt, said;
            for (const std::string &l : splitlines(out)) {
                const jvalue v = parsejson(l);
                if (v.k != jvalue::OBJ)
                    continue;
                const std::vector<std::string> keys = v.keys();
                if (!keys.empty() && keys[1] == "result") {
                    std::vector<std::string> want = missed;
                    if (mode == "code")
                        want[0] = "code";
                    EXPECT_EQ(keys, want) << l;
                    said += "topolook: " + bytesof(v["explanation"]) + "\n";
                    for (const jvalue &s : v["suggestions"].items)
                        EXPECT_EQ(s.keys(), (std::vector<std::string>{"name", "line"}));
                    continue;
                }
                if (mode == "answer") {
                    EXPECT_EQ(keys, answerkeys) << l;
                    const std::string kind = v["kind"].s;
                    EXPECT_TRUE(kind == "relationship" || kind == "class" || kind == "subclass") << l;
                    EXPECT_EQ(v["subclass"].k == jvalue::NUL, kind != "subclass") << l;
                    if (kind == "subclass") {
                        EXPECT_EQ(bytesof(v["text"]).rfind(bytesof(v["subclass"]) + " - ", 0), 0u) << l;
                    }
                    EXPECT_GE(v["line"].num, 1) << l;
                    rebuilt += esc(bytesof(v["name"])) + "\t" + v["file"].s + "\t" + esc(bytesof(v["text"])) + "\n";
                } else if (mode == "codes") {
                    EXPECT_EQ(keys, (std::vector<std::string>{"name", "file", "code", "kind"})) << l;
                    rebuilt += esc(bytesof(v["name"])) + "\t" + v["file"].s + "\t" + esc(bytesof(v["code"])) + "\n";
                } else if (mode == "code") {
                    EXPECT_EQ(keys, codekeys) << l;
                    rebuilt += esc(bytesof(v["code"])) + "\t" + v["file"].s + "\t" + esc(bytesof(v["text"])) + "\n";
                } else if (mode == "related") {
                    EXPECT_EQ(keys, (std::vector<std::string>{"name", "count", "place", "codes", "line"})) << l;
                    std::string shared;
                    for (const jvalue &c : v["codes"].items)
                        shared += (shared.empty() ? "" : "/") + bytesof(c);
                    EXPECT_EQ(static_cast<size_t>(v["count"].num), v["codes"].items.size()) << l;
                    rebuilt += esc(bytesof(v["name"])) + "\t" + std::to_string(static_cast<int>(v["count"].num)) +
                               "\t" + esc(bytesof(v["place"])) + "\t" + esc(shared) + "\n";
                } else {
                    EXPECT_EQ(keys, (std::vector<std::string>{"name", "dir"})) << l;
                    rebuilt += esc(bytesof(v["name"])) + "\t" + esc(bytesof(v["dir"])) + "\n";
                }
            }
            EXPECT_EQ(rebuilt, tabout);
            EXPECT_EQ(said, taberr);
        }
    }
}

// Every pair of modes the usage allows, with -w: the folders are those of
// -w alone, whatever goes beside it, for names and for codes alike; the
// pairs it refuses are refused whichever comes first.
TEST_F(LookCommand, ModesMeet)
{
    writefile(dir + "/TOPO.DIC", "alder*1a'/2b-lake/:r\nbeech*2b/1a\nwillow*1a/2b/1c\n");
    const struct {
        std::vector<std::string> mode;
        std::vector<std::string> asked;
        int status;
    } rows[] = {
        {{}, {"alder", "beech", "nowhere"}, 1},
        {{"-q"}, {"alder", "beech", "nowhere"}, 1},
        {{"-c"}, {"alder", "beech", "nowhere"}, 1},
        {{"--json"}, {"alder", "beech", "nowhere"}, 1},
        {{"-c", "--json"}, {"alder", "beech", "nowhere"}, 1},
        {{"-k"}, {"1a", "2b", "9z"}, 1},
        {{"-k", "-q"}, {"1a", "2b", "9z"}, 1},
        {{"-k", "--json"}, {"1a", "2b", "9z"}, 1},
        {{"--csv"}, {"alder", "beech", "nowhere"}, 1},
        {{"-c", "--csv"}, {"alder", "beech", "nowhere"}, 1},
        {{"-k", "--csv"}, {"1a", "2b", "9z"}, 1},
        {{"--whole-name"}, {"alder", "beech", "nowhere"}, 1},
        {{"--whole-name", "-q"}, {"alder", "beech", "nowhere"}, 1},
        {{"--whole-name", "-c", "--csv"}, {"alder", "beech", "nowhere"}, 1},
        {{"--whole-name", "--json"}, {"alder", "beech", "nowhere"}, 1},
    };
    std::map<bool, std::map<std::string, filemap>> want;   // by --code, by folder
    for (const auto &r : rows) {
        std::vector<std::string> args = r.mode;
        args.insert(args.end(), {"-w", "OUT", "--"});
        args.insert(args.end(), r.asked.begin(), r.asked.end());
        SCOPED_TRACE(testing::PrintToString(args));
        fs::remove_all(dir + "/OUT");
        EXPECT_EQ(run(args), r.status) << err;
        const bool bycode = r.asked[0] == "1a";
        std::map<std::string, filemap> got;
        for (const auto &e : fs::directory_iterator(dir + "/OUT"))
            got[e.path().filename().string()] = docsin(e.path().string());
        if (!want.count(bycode))
            want[bycode] = got;
        EXPECT_EQ(got, want[bycode]);
    }
    EXPECT_EQ(want[true].size(), 2u) << "a folder for each code an entry holds";
    EXPECT_EQ(want[true]["2b"], (filemap{{"CLASS0.DOC", " 2b-lake - alder\r\n alder\r\n beech\r\n willow\r\n"}}));
    const std::vector<std::vector<std::string>> refused = {
        {"-c", "-q"}, {"-q", "--json"}, {"-k", "-c"}, {"-r", "-c"}, {"-r", "-w", "OUT"}, {"-k", "-r"},
        {"-n", "-c"}, {"-n", "-q"}, {"-n", "-r"}, {"-n", "-w", "OUT"}, {"--csv", "-q"}, {"--csv", "--json"},
        {"--whole-name", "-k"}, {"--csv", "-r", "-w", "OUT"}};
    for (const auto &pair : refused) {
        for (int turn = 0; turn < 2; turn++) {
            std::vector<std::string> args = pair;
            if (turn == 1)
                std::rotate(args.begin(), args.begin() + 1, args.end());
            args.push_back("alder");
            SCOPED_TRACE(testing::PrintToString(args));
            EXPECT_EQ(run(args), 2);
            EXPECT_NE(err.find("usage:"), std::string::npos) << err;
            // The two options named as they were typed.
            const std::string said = err.substr(0, err.find('\n'));
            if (pair.size() == 2) {
                EXPECT_NE(said.find(pair[0]), std::string::npos) << said;
                EXPECT_NE(said.find(pair[1]), std::string::npos) << said;
            }
            EXPECT_EQ(out, "");
        }
    }
}

// --count: for each name, one line a file topo writes for it, the lines
// of that file counted as the TAB answer gives them (a subclass hit is
// two), RELSHIP.DOC first even when empty, the class files in the order of
// the entry's codes; with -k the class file alone; with --json an object
// a line. What is not answered is said as without --count.
TEST_F(LookCommand, Counts)
{
    writefile(dir + "/TOPO.DIC", "alder*1a'/2b-lake/:r/:s\nbeech*2b/1a\nrowan*3c\nwillow*1a/2b/1c\n");
    EXPECT_EQ(run({"-n", "willow", "nowhere", "alder", "rowan"}), 1);
    EXPECT_EQ(out, "willow\tRELSHIP.DOC\t0\n"
                   "willow\tSUBSTIT0.DOC\t3\n"
                   "willow\tCLASS0.DOC\t4\n"
                   "willow\tSUBSTIT1.DOC\t1\n"
                   "alder\tRELSHIP.DOC\t2\n"
                   "alder\tSUBSTIT0.DOC\t3\n"
                   "alder\tCLASS0.DOC\t4\n"
                   "rowan\tRELSHIP.DOC\t0\n"
                   "rowan\tGENERAL0.DOC\t1\n");
    EXPECT_EQ(err.rfind("topolook: \"nowhere\": not found", 0), 0u) << err;
    // Each count is the lines the TAB answer has for that name and file.
    for (const char *name : {"alder", "beech", "willow"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run({name}), 0);
        const linemap lines = linesof(out);
        EXPECT_EQ(run({"-n", name}), 0);
        const linemap counted = linesof(out);
        for (const auto &f : counted.at(name)) {
            ASSERT_EQ(f.second.size(), 1u);
            auto at = lines.at(name).find(f.first);
            EXPECT_EQ(f.second[0], std::to_string(at == lines.at(name).end() ? 0 : at->second.size())) << f.first;
        }
    }
    const struct {
        std::vector<std::string> args;
        int status;
        const char *out;
    } rows[] = {
        {{"-n", "-k", "1a", "9z", "2b"}, 1, "1a\tSUBSTIT0.DOC\t3\n2b\tCLASS0.DOC\t4\n"},
        {{"-n", "--json", "beech"}, 0,
         "{\"name\": \"beech\", \"file\": \"RELSHIP.DOC\", \"count\": 0}\n"
         "{\"name\": \"beech\", \"file\": \"CLASS0.DOC\", \"count\": 4}\n"
         "{\"name\": \"beech\", \"file\": \"SUBSTIT0.DOC\", \"count\": 3}\n"},
        {{"--count", "--json", "-k", "1c", "9z"}, 1,
         "{\"code\": \"1c\", \"file\": \"SUBSTIT0.DOC\", \"count\": 1}\n"
         "{\"code\": \"9z\", \"result\": \"no entry\", \"explanation\": \"code \\\"9z\\\": no entry holds it\", "
         "\"suggestions\": [], \"line\": null}\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        EXPECT_EQ(run(r.args), r.status);
        EXPECT_EQ(out, r.out);
    }
}

// A code no entry holds gets the class codes within one edit that entries
// hold, most entries first (ties in byte order), three at most, each with
// its entries counted once an entry, in the message and the JSON object;
// a code near none gets none. A relationship code is never suggested.
TEST_F(LookCommand, CodeSuggestions)
{
    std::string text;
    for (int k = 0; k < 12; k++)
        text += "a" + std::to_string(100 + k) + "*4bb/4bb'\n";   // 4bb in 12 entries, once each
    for (int k = 0; k < 9; k++)
        text += "b" + std::to_string(100 + k) + "*4gb\n";
    text += "c1*4gbc/:4gb/5x\nc2*4xbb\n";
    writefile(dir + "/TOPO.DIC", text);
    EXPECT_EQ(run({"-k", "4gbb", "4bb", "7zz"}), 1);
    EXPECT_EQ(err, "topolook: code \"4gbb\": no entry holds it; did you mean \"4bb\" (12 entries), \"4gb\" (9) or "
                   "\"4gbc\" (1)?\n"
                   "topolook: code \"7zz\": no entry holds it\n");
    EXPECT_EQ(run({"--json", "-k", "5y"}), 1);
    EXPECT_EQ(out, "{\"code\": \"5y\", \"result\": \"no entry\", \"explanation\": \"code \\\"5y\\\": no entry holds "
                   "it; did you mean \\\"5x\\\" (1 entry)?\", \"suggestions\": [{\"code\": \"5x\", \"entries\": 1}], "
                   "\"line\": null}\n");
}

// A Welsh and Breton dictionary in UTF-8: a relationship code asked in
// every printer, CSV's columns in every mode, a name longer than the
// prompt takes, and a name written in another Unicode form, in the C and
// a UTF-8 locale.
TEST_F(LookCommand, NamesInAnyScript)
{
    std::string probe;
    if (!composed("a", 1, &probe))
        GTEST_SKIP() << "built without utf8proc: no name is judged by Unicode's rules";
    const std::string decomposed = "ynys mo\xcc\x82n", composedform = "ynys m\xc3\xb4n";
    writefile(dir + "/TOPO.DIC", "kemperle*=quimper/1x\n"
                                 "pont-l'abb\xc3\xa9*=quimper-sub/2y-lake/1x\n"
                                 "quimper*1x/=kemper\n"
                                 "tyddewi, sir*\"q\"/1x\n"
                                 "t\xc5\xb7 ddewi*1x/2y\n" +
                                 decomposed + "*2y\n"
                                 "ynys-dewi-a-sir-benfro*2y\n");
    auto sh = [&](const char *locale, const std::vector<std::string> &args, const std::string &input = "") {
        writefile(dir + "/input", input);
        std::vector<std::string> a = {"-c", std::string("LC_ALL=") + locale + " exec \"$0\" \"$@\" <input", TOPOLOOK_EXE};
        a.insert(a.end(), args.begin(), args.end());
        const int status = runcommand("/bin/sh", a, dir, &out, &err);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const struct {
        const char *what;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } rows[] = {
        // A relationship code: each entry with a code field equal to it
        // once both are cut at their marks, in dictionary order.
        {"a relationship code", {"-k", "=quimper"}, 0,
         "=quimper\tRELSHIP.DOC\tkemperle\n=quimper\tRELSHIP.DOC\tpont-l'abb\xc3\xa9\n", ""},
        {"asked with a mark", {"-k", "=quimper-x"}, 0,
         "=quimper\tRELSHIP.DOC\tkemperle\n=quimper\tRELSHIP.DOC\tpont-l'abb\xc3\xa9\n", ""},
        {"counted", {"-n", "-k", "=quimper", "=kemper"}, 0, "=quimper\tRELSHIP.DOC\t2\n=kemper\tRELSHIP.DOC\t1\n", ""},
        {"in JSON", {"--json", "-k", "=kemper"}, 0,
         "{\"code\": \"=kemper\", \"file\": \"RELSHIP.DOC\", \"kind\": \"relationship\", \"place\": \"quimper\", "
         "\"text\": \"quimper\", \"capitals\": false, \"subclass\": null, \"line\": 3}\n", ""},
        {"counted in JSON", {"-n", "--json", "-k", "=kemper"}, 0,
         "{\"code\": \"=kemper\", \"file\": \"RELSHIP.DOC\", \"count\": 1}\n", ""},
        {"as CSV", {"--csv", "-k", "=kemper"}, 0, "code,file,text\r\n=kemper,RELSHIP.DOC,quimper\r\n", ""},
        {"quiet", {"-q", "-k", "=kemper"}, 0, "", ""},
        {"held by no entry", {"-k", "=kemperr"}, 1, "",
         "topolook: code \"=kemperr\": no entry holds it; did you mean \"=kemper\" (1 entry)?\n"},
        {"held by no entry, quiet", {"-q", "-k", "=kemperr"}, 1, "", ""},
        // CSV: a header row naming the columns, a field quoted where it
        // holds a comma or a quote, CR LF line ends.
        {"CSV of the lines", {"--csv", "tyddewi, sir"}, 0,
         "name,file,text\r\n\"tyddewi, sir\",RELSHIP.DOC,\"\"\"q\"\"\"\r\n"
         "\"tyddewi, sir\",SUBSTIT0.DOC,kemperle\r\n\"tyddewi, sir\",SUBSTIT0.DOC,pont-l'abb\xc3\xa9\r\n"
         "\"tyddewi, sir\",SUBSTIT0.DOC,quimper\r\n\"tyddewi, sir\",SUBSTIT0.DOC,\"tyddewi, sir\"\r\n"
         "\"tyddewi, sir\",SUBSTIT0.DOC,t\xc5\xb7 ddewi\r\n", ""},
        {"CSV of the codes", {"--csv", "-c", "quimper"}, 0,
         "name,file,code\r\nquimper,SUBSTIT0.DOC,1x\r\nquimper,RELSHIP.DOC,=kemper\r\n", ""},
        {"CSV of a subclass and a relationship code", {"--csv", "-k", "2y", "=quimper"}, 0,
         "code,file,text\r\n2y,CLASS0.DOC,2y-lake - pont-l'abb\xc3\xa9\r\n"
         "2y,CLASS0.DOC,pont-l'abb\xc3\xa9\r\n2y,CLASS0.DOC,t\xc5\xb7 ddewi\r\n2y,CLASS0.DOC," + decomposed +
         "\r\n2y,CLASS0.DOC,ynys-dewi-a-sir-benfro\r\n"
         "=quimper,RELSHIP.DOC,kemperle\r\n=quimper,RELSHIP.DOC,pont-l'abb\xc3\xa9\r\n", ""},
        {"CSV of the counts", {"--csv", "-n", "quimper"}, 0,
         "name,file,lines\r\nquimper,RELSHIP.DOC,1\r\nquimper,SUBSTIT0.DOC,5\r\n", ""},
        {"CSV of the relatives", {"--csv", "-r", "t\xc5\xb7 ddewi"}, 0,
         "name,shared,place,codes\r\nt\xc5\xb7 ddewi,2,pont-l'abb\xc3\xa9,1x/2y\r\n", ""},
        {"CSV of nothing found: the header alone", {"--csv", "nowhere"}, 1, "name,file,text\r\n",
         "topolook: \"nowhere\": not found"},
        // A name longer than the prompt takes: answered whole on demand.
        {"too long", {"ynys-dewi-a-sir-benfro"}, 1, "",
         "topolook: \"ynys-dewi-a-sir-benfro\": too long: it is 22 bytes; topo's prompt takes at most 18 bytes "
         "(--whole-name looks it up whole)\n"},
        {"the whole name", {"-c", "--whole-name", "ynys-dewi-a-sir-benfro"}, 0,
         "ynys-dewi-a-sir-benfro\tCLASS0.DOC\t2y\n", ""},
        {"the whole name from standard input", {"-c", "--whole-name", "-"}, 0, "ynys-dewi-a-sir-benfro\tCLASS0.DOC\t2y\n",
         ""},
        // The other Unicode form: told, and suggested first.
        {"a name typed composed, written decomposed", {"-c", composedform}, 1, "",
         "topolook: \"ynys m\\xc3\\xb4n\": not found: the dictionary writes \"ynys mo\\xcc\\x82n\" (line 6) with a "
         "combining accent; did you mean \"ynys mo\\xcc\\x82n\" (line 6)"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string input = r.args.back() == "-" ? "ynys-dewi-a-sir-benfro\n" : "";
        EXPECT_EQ(sh("C", r.args, input), r.status);
        EXPECT_EQ(out, r.out);
        EXPECT_EQ(err.rfind(r.err, 0), 0u) << err;
    }
    // In a UTF-8 locale lengths say characters too, names show as they
    // are, and JSON suggests the other form first.
    EXPECT_EQ(sh("C.UTF-8", {"t\xc5\xb7 ddewi, sir benfro!"}), 1);
    EXPECT_EQ(err, "topolook: \"t\xc5\xb7 ddewi, sir benfro!\": too long: it is 22 bytes (21 characters); topo's "
                   "prompt takes at most 18 bytes (--whole-name looks it up whole)\n");
    EXPECT_EQ(sh("C.UTF-8", {"--json", composedform}), 1);
    EXPECT_EQ(out.rfind("{\"name\": \"ynys m\xc3\xb4n\", \"result\": \"not found\", \"explanation\": \"\\\"ynys m\xc3\xb4n\\\": "
                        "not found: the dictionary writes \\\"" + decomposed + "\\\" (line 6) with a combining accent; "
                        "did you mean \\\"" + decomposed + "\\\" (line 6)", 0), 0u) << out;
    EXPECT_NE(out.find("\"suggestions\": [{\"name\": \"" + decomposed + "\", \"line\": 6}"), std::string::npos) << out;
    // The other way round: the dictionary composed, the name given not.
    writefile(dir + "/TOPO.DIC", composedform + "*2y\n");
    EXPECT_EQ(sh("C.UTF-8", {decomposed}), 1);
    EXPECT_EQ(err.rfind("topolook: \"" + decomposed + "\": not found: the dictionary writes \"" + composedform +
                        "\" (line 1) in Unicode's composed form, and the name given has a combining accent; did you mean \"" +
                        composedform + "\" (line 1)?", 0), 0u) << err;
    // --related of a name with two class codes and no relative: said, and
    // in JSON an object as for other names without lines.
    writefile(dir + "/TOPO.DIC", "a*1x/2y\nb*1x/3z\n");
    EXPECT_EQ(sh("C", {"--json", "-r", "a"}), 0);
    EXPECT_EQ(out, "{\"name\": \"a\", \"result\": \"no relative\", \"explanation\": \"\\\"a\\\": no entry shares two or "
                   "more of its 2 class codes with it\", \"suggestions\": [], \"line\": 1}\n");
}

// In a UTF-8 locale, the messages of topolook and topocheck show a name's
// well-formed, printable UTF-8 as it is, and escape byte by byte a
// control, a byte that is not well-formed UTF-8, and a character of the
// categories Cc, Cf, Zl, Zp, Co and Cn; in the C locale every byte from
// 0x80 up is escaped, as ever; --json's explanation follows the UTF-8 rule
// in every locale.
TEST_F(LookCommand, NamesAsTheLocaleShowsThem)
{
    const struct {
        const char *what;
        std::string name;
        std::string utf8;   // as a UTF-8 locale shows it; the C locale escapes every byte from 0x80 up
    } rows[] = {
        {"a letter with a circumflex", "ynys m\xc3\xb4n", "ynys m\xc3\xb4n"},
        {"a right-to-left override (Cf)", "a\xe2\x80\xae" "b", "a\\xe2\\x80\\xaeb"},
        {"a zero-width space (Cf)", "x\xe2\x80\x8by", "x\\xe2\\x80\\x8by"},
        {"a C1 control (Cc)", "n\xc2\x85", "n\\xc2\\x85"},
        {"a line separator (Zl)", "l\xe2\x80\xa8", "l\\xe2\\x80\\xa8"},
        {"private use (Co)", "p\xee\x80\x80", "p\\xee\\x80\\x80"},
        {"unassigned (Cn)", "u\xcd\xb8", "u\\xcd\\xb8"},
        {"a tag character (Cf, four bytes)", "t\xf3\xa0\x80\x81", "t\\xf3\\xa0\\x80\\x81"},
        {"a byte that begins nothing", "c\xc3", "c\\xc3"},
        {"an overlong form", "o\xc0\xaf", "o\\xc0\\xaf"},
    };
    auto escaped = [](const std::string &s) {
        std::string e;
        quotebytes(s.data(), s.size(), &e);
        return e;
    };
    auto injson = [](const std::string &s) {   // a backslash doubled, as a JSON string has it
        std::string j;
        for (char c : s)
            j += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return j;
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        writefile(dir + "/TOPO.DIC", r.name + "*1a\na*1a\n");
        for (const char *locale : {"C", "C.UTF-8"}) {
            SCOPED_TRACE(locale);
            const std::string shown = std::string(locale) == "C" ? escaped(r.name) : r.utf8;
            writefile(dir + "/asked", r.name + "x\n");
            const std::string sh = std::string("LC_ALL=") + locale + " exec \"$0\" \"$@\" <asked";
            runcommand("/bin/sh", {"-c", sh, TOPOLOOK_EXE, "-"}, dir, &out, &err);
            EXPECT_EQ(err.rfind("topolook: \"" + shown + "x\": not found", 0), 0u) << err;
            runcommand("/bin/sh", {"-c", sh, TOPOLOOK_EXE, "--json", "-"}, dir, &out, &err);
            EXPECT_NE(out.find("\"explanation\": \"\\\"" + injson(r.utf8) + "x\\\": not found"), std::string::npos)
                << "--json as in a UTF-8 locale: " << out;
            runcommand("/bin/sh", {"-c", sh, TOPOCHECK_EXE, "TOPO.DIC"}, dir, &out, &err);
            EXPECT_NE(out.find("TOPO.DIC:1: error: \"" + shown + "\" sorts after the entry after it"), std::string::npos)
                << out;
        }
    }
    // A name cut short never ends in part of a character: a stop line's
    // name is quoted up to its 40th byte, here inside a two-byte letter.
    const std::string longname = std::string(39, 'z') + "\xc3\xb4z";
    writefile(dir + "/TOPO.DIC", longname + "*1a\n");
    runcommand("/bin/sh", {"-c", "LC_ALL=C.UTF-8 exec \"$0\" \"$@\"", TOPOLOOK_EXE, "zz"}, dir, &out, &err);
    EXPECT_NE(err.find("\"" + std::string(39, 'z') + "\", which sorts after it"), std::string::npos) << err;
}

// Every path a message names escapes what a name escapes there (controls,
// format characters, broken sequences), in every locale and without
// quotes, while a backslash and a quote stay as they are: topocheck's
// FILE:LINE: prefix and summary, topolook's dictionary and DIR.
TEST_F(LookCommand, PathsInMessagesAreEscaped)
{
    const std::string hostile = "x\x1b]0;T\x07\xe2\x80\xae.dic";
    const std::string said = "x\\x1b]0;T\\x07\\xe2\\x80\\xae.dic";
    const std::string plain = "a\\\"b \xc3\xb4.dic";   // a backslash, a quote and a letter
    writefile(dir + "/" + hostile, "b*1a\na*1a\n");
    writefile(dir + "/" + plain, "b*1a\na*1a\n");
    writefile(dir + "/TOPO.DIC", "a*1a\n");
    writefile(dir + "/" + hostile + "D", "");   // a file where -w wants a folder
    const struct {
        const char *locale;
        bool check;                      // topocheck, else topolook
        std::vector<std::string> args;
        int status;
        std::string err;                 // what standard error (topocheck's findings: output) begins with
    } rows[] = {
        {"C.UTF-8", true, {hostile}, 1, said + ":1: error: "},
        {"C", true, {hostile}, 1, said + ":1: error: "},
        {"C.UTF-8", true, {plain}, 1, plain + ":1: error: "},
        {"C", true, {plain}, 1, "a\\\"b \\xc3\\xb4.dic:1: error: "},
        {"C.UTF-8", true, {hostile + "-missing"}, 2, "topocheck: " + said + "-missing: No such file or directory\n"},
        {"C.UTF-8", false, {"-D", hostile + "-missing", "a"}, 2, "topolook: " + said + "-missing: No such file or directory\n"},
        {"C", false, {"-D", hostile + "-missing", "a"}, 2, "topolook: " + said + "-missing: No such file or directory\n"},
        {"C.UTF-8", false, {"-w", hostile + "D", "a"}, 2, "topolook: " + said + "D: not a folder\n"},
        {"C.UTF-8", false, {"--\x1b[2J"}, 2, "topolook: unknown option --\\x1b[2J\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args) + " in " + r.locale);
        setenv("LC_ALL", r.locale, 1);
        const int status = runcommand(r.check ? TOPOCHECK_EXE : TOPOLOOK_EXE, r.args, dir, &out, &err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == r.status) << status << err;
        const std::string &got = r.check && r.status == 1 ? out : err;
        EXPECT_EQ(got.substr(0, r.err.size()), r.err) << got;
        EXPECT_EQ((out + err).find('\x1b'), std::string::npos);
        EXPECT_EQ((out + err).find('\x07'), std::string::npos);
    }
    unsetenv("LC_ALL");
}

// TOPO_VECTOR makes topolook and topocheck search with the form it names:
// every form the machine has gives the same answer as the best one; a
// name of no form, or of one the machine lacks, is said and the best one
// used.
TEST_F(LookCommand, VectorFormFromTheEnvironment)
{
    std::mt19937 rng(45);
    writefile(dir + "/TOPO.DIC", hostiledict(rng, 3000, true) + "zz*1ab/2cd/:r\n");
    const std::vector<std::vector<std::string>> asks = {{"zz"}, {"-k", "1ab"}, {"--json", "zz"}, {"-r", "zz"}};
    std::vector<std::string> want;
    unsetenv("TOPO_VECTOR");
    for (const auto &a : asks) {
        run(a);
        want.push_back(out);
    }
    std::string check, checkerr;
    runcommand(TOPOCHECK_EXE, {"TOPO.DIC"}, dir, &check, &checkerr);
    const struct {
        const char *value;
        int form;        // the form it names, or FORMBEST for none
    } rows[] = {{"scalar", FORMSCALAR}, {"sse2", FORMSSE2}, {"avx2", FORMAVX2}, {"", FORMBEST}, {"AVX2", FORMBEST},
                {"scalr", FORMBEST}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.value);
        setenv("TOPO_VECTOR", r.value, 1);
        const bool has = r.form != FORMBEST && vectorform(r.form);
        vectorform(FORMBEST);
        const std::string said = has || !*r.value ? "" : std::string("TOPO_VECTOR=") + r.value + ": no such form";
        for (size_t k = 0; k < asks.size(); k++) {
            run(asks[k]);
            EXPECT_EQ(out, want[k]);
            EXPECT_EQ(said.empty(), err.find("TOPO_VECTOR") == std::string::npos) << err;
            if (!said.empty()) {
                EXPECT_EQ(err.rfind("topolook: " + said, 0), 0u) << err;
            }
        }
        std::string o, e;
        runcommand(TOPOCHECK_EXE, {"TOPO.DIC"}, dir, &o, &e);
        EXPECT_EQ(o, check);
        if (!said.empty()) {
            EXPECT_EQ(e.rfind("topocheck: " + said, 0), 0u) << e;
        }
    }
    unsetenv("TOPO_VECTOR");
}
