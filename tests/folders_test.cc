// topolook -w against crashes and neighbours: a run killed at any step of
// its swap, a run of another process or machine beside it, runs on one
// folder at once, a folder changed under a run, and few descriptors. The
// steps are reached by strace's fault injection where it is installed.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helpers.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

using filemap = std::map<std::string, std::string>;

// The files of a folder, by name; empty when there is no such folder.
filemap filesin(const std::string &folder)
{
    filemap m;
    if (!fs::is_directory(fs::symlink_status(folder)))
        return m;
    for (const auto &e : fs::directory_iterator(folder))
        m[e.path().filename().string()] = readfile(e.path().string());
    return m;
}

std::set<std::string> entries(const std::string &folder)
{
    std::set<std::string> s;
    for (const auto &e : fs::directory_iterator(folder))
        s.insert(e.path().filename().string());
    return s;
}

std::string strace(void)
{
    for (const char *p : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
        if (access(p, X_OK) == 0)
            return p;
    return "";
}

class Folders : public InScratch {
protected:
    std::string out, err;
    int run(const std::vector<std::string> &args, void (*inchild)(void) = nullptr)
    {
        const int status = runcommand(TOPOLOOK_EXE, args, dir, &out, &err, inchild);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
    }
    // topolook under strace, its faults injected as rules say.
    void traced(const std::vector<std::string> &rules, const std::vector<std::string> &args)
    {
        // LeakSanitizer cannot run under ptrace: a sanitized build's leak
        // check is left out of the traced run.
        std::vector<std::string> all = {"-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0"};
        for (const std::string &r : rules) {
            all.push_back("-e");
            all.push_back(r);
        }
        all.push_back(TOPOLOOK_EXE);
        all.insert(all.end(), args.begin(), args.end());
        runcommand(strace(), all, dir, &out, &err);
    }
};

const char earlierdict[] = "alham*2ab\nrivertown*1a/2ab/:r\nwillow*1a\n";
const char laterdict[] = "alham*2ab\nrivertown*1a/6w/:s\nwillow*1a/6w\n";

// A run killed by SIGKILL at any step of its swap, where the system
// exchanges two folders in one step and where it cannot (renameat2() made
// to fail as an old kernel or another file system fails it): the name's
// folder holds the earlier answer or the new one, whole, once the next run
// of another name has put right what the killed one left; and nothing of
// the killed run stays.
TEST_F(Folders, SwapSurvivesSigkillAtAnyStep)
{
    if (strace().empty())
        GTEST_SKIP() << "strace is not installed";
    writefile(dir + "/TOPO.DIC", earlierdict);
    ASSERT_EQ(run({"-w", "E", "rivertown"}), 0) << err;
    const filemap earlier = filesin(dir + "/E/rivertown");
    writefile(dir + "/TOPO.DIC", laterdict);
    ASSERT_EQ(run({"-w", "L", "rivertown"}), 0) << err;
    const filemap later = filesin(dir + "/L/rivertown");
    ASSERT_NE(earlier, later);
    ASSERT_EQ(earlier.size(), 3u);
    const struct {
        const char *what;
        const char *noexchange;   // a rule that makes the exchange fail, or null
        const char *step;         // the system call killed at
        int most;                 // its calls in a run to try
    } rows[] = {
        {"exchange", nullptr, "renameat2", 1},
        {"exchange, the removal of the earlier folder", nullptr, "unlinkat", 3},
        {"exchange, the earlier folder's rmdir", nullptr, "rmdir", 1},
        {"exchange, the lock file's removal", nullptr, "unlink", 1},
        {"aside and in", "inject=renameat2:error=ENOSYS", "renameat", 2},
        {"aside and in, the removal of the aside folder", "inject=renameat2:error=ENOSYS", "unlinkat", 3},
        {"aside and in, the aside folder's rmdir", "inject=renameat2:error=ENOSYS", "rmdir", 1},
    };
    int n = 0;
    for (const auto &row : rows) {
        for (int when = 1; when <= row.most; when++) {
            SCOPED_TRACE(std::string(row.what) + ", call " + std::to_string(when));
            const std::string r = "R" + std::to_string(n++);
            writefile(dir + "/TOPO.DIC", earlierdict);
            ASSERT_EQ(run({"-w", r, "rivertown"}), 0) << err;
            writefile(dir + "/TOPO.DIC", laterdict);
            std::vector<std::string> rules;
            if (row.noexchange)
                rules.push_back(row.noexchange);
            rules.push_back("inject=" + std::string(row.step) + ":signal=SIGKILL:when=" + std::to_string(when));
            traced(rules, {"-w", r, "rivertown"});
            // The next run, of another name, puts right what it left.
            EXPECT_EQ(run({"-w", r, "alham"}), 0) << err;
            const filemap now = filesin(dir + "/" + r + "/rivertown");
            EXPECT_TRUE(now == earlier || now == later) << testing::PrintToString(now);
            EXPECT_EQ(entries(dir + "/" + r), (std::set<std::string>{"alham", "rivertown"}));
        }
    }
}

// What another run has in DIR is never taken for a leftover while its lock
// is held, whatever its process number says (it may run in another PID
// namespace or on another machine); once its lock can be taken, its
// folders go, an aside folder whose name's folder is missing goes back in
// its place, and a link or a file with their names is removed as itself,
// never followed.
TEST_F(Folders, LeftoversByTheirLock)
{
    writefile(dir + "/TOPO.DIC", earlierdict);
    fs::create_directories(dir + "/R");
    fs::create_directories(dir + "/outside");
    writefile(dir + "/outside/SUBSTIT0.DOC", "keep");
    // A live run of a process this machine does not have.
    const std::string live = "4194305-00000000000000aa";
    writefile(dir + "/R/.topolook." + live, "");
    const int fd = open((dir + "/R/.topolook." + live).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    fs::create_directories(dir + "/R/.topolook-willow." + live);
    writefile(dir + "/R/.topolook-willow." + live + "/SUBSTIT0.DOC", " willow\r\n");
    // A run that ended between the two steps of a swap: willow's folder is
    // aside, the new one built.
    const std::string dead = "4194306-00000000000000bb";
    writefile(dir + "/R/.topolook." + dead, "");
    fs::create_directories(dir + "/R/.topolook-willow." + dead + ".old");
    writefile(dir + "/R/.topolook-willow." + dead + ".old/SUBSTIT0.DOC", " earlier\r\n");
    fs::create_directories(dir + "/R/.topolook-willow." + dead);
    writefile(dir + "/R/.topolook-willow." + dead + "/SUBSTIT0.DOC", " new\r\n");
    // Links and a file with the runs' names.
    fs::create_directory_symlink("../outside", dir + "/R/.topolook-alham." + dead);
    fs::create_directory_symlink("../outside", dir + "/R/.topolook-alham." + dead + ".old");
    writefile(dir + "/R/.topolook-beech." + dead, "a file");

    EXPECT_EQ(run({"-w", "R", "rivertown"}), 0) << err;
    EXPECT_EQ(entries(dir + "/R"), (std::set<std::string>{".topolook." + live, ".topolook-willow." + live,
                                                          "rivertown", "willow"}));
    EXPECT_EQ(filesin(dir + "/R/willow"), (filemap{{"SUBSTIT0.DOC", " earlier\r\n"}})) << "put back";
    EXPECT_EQ(filesin(dir + "/outside"), (filemap{{"SUBSTIT0.DOC", "keep"}})) << "no link followed";

    close(fd);   // the live run ends
    EXPECT_EQ(run({"-w", "R", "rivertown"}), 0) << err;
    EXPECT_EQ(entries(dir + "/R"), (std::set<std::string>{"rivertown", "willow"}));
}

// What a neighbour does to a name's folder while a run builds the new one
// is seen when the run swaps it in, under the folder's lock: a file added
// to it, or the folder replaced by a link to a folder outside DIR. The name
// is refused (exit 2, the folder and what is in the way said), nothing is
// removed, and nothing outside DIR is touched. The test takes DIR's lock
// while the run scans, so the change lands before the run's swap.
TEST_F(Folders, ChangedWhileTheRunScans)
{
    writefile(dir + "/TOPO.DIC", numbered('n', 20000));   // every line a hit of 1a
    const struct {
        const char *what;
        void (*change)(const std::string &dir);
        const char *said;
    } rows[] = {
        {"a file added", [](const std::string &d) { writefile(d + "/W/n00000/notes.txt", "mine"); },
         "topolook: W/n00000: holds \"notes.txt\", which topolook did not write; nothing replaced\n"},
        {"a link put in its place",
         [](const std::string &d) {
             fs::remove_all(d + "/W/n00000");
             fs::create_directory_symlink("../outside", d + "/W/n00000");
         },
         "topolook: W/n00000: a symbolic link\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(dir + "/W");
        fs::remove_all(dir + "/outside");
        fs::create_directories(dir + "/W/n00000");
        writefile(dir + "/W/n00000/SUBSTIT0.DOC", " earlier\r\n");
        fs::create_directories(dir + "/outside");
        writefile(dir + "/outside/SUBSTIT0.DOC", "keep");
        std::vector<std::string> args = {"-w", "W"};
        for (int k = 0; k < 200; k++) {
            char name[16];
            snprintf(name, sizeof name, "n%05d", k * 50);
            args.push_back(name);
        }
        int outpipe[2], errpipe[2];
        ASSERT_EQ(pipe(outpipe), 0);
        ASSERT_EQ(pipe(errpipe), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::vector<char *> argv = {const_cast<char *>("topolook")};
            for (std::string &a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            dup2(outpipe[1], 1);
            dup2(errpipe[1], 2);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            execv(TOPOLOOK_EXE, argv.data());
            _exit(127);
        }
        close(outpipe[1]);
        close(errpipe[1]);
        auto building = [&] {
            for (const auto &e : fs::directory_iterator(dir + "/W"))
                if (e.path().filename().string().rfind(".topolook-", 0) == 0)
                    return true;
            return false;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAITMS);
        while (!building() && std::chrono::steady_clock::now() < until)
            usleep(200);
        const int lock = open((dir + "/W").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        row.change(dir);
        close(lock);
        std::string said;
        char buf[4096];
        for (ssize_t n; (n = read(errpipe[0], buf, sizeof buf)) > 0;)
            said.append(buf, static_cast<size_t>(n));
        for (ssize_t n; (n = read(outpipe[0], buf, sizeof buf)) > 0;) {
        }
        close(outpipe[0]);
        close(errpipe[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        EXPECT_EQ(said, row.said);
        EXPECT_EQ(filesin(dir + "/outside"), (filemap{{"SUBSTIT0.DOC", "keep"}}));
        if (fs::is_directory(fs::symlink_status(dir + "/W/n00000"))) {
            EXPECT_EQ(filesin(dir + "/W/n00000"),
                      (filemap{{"SUBSTIT0.DOC", " earlier\r\n"}, {"notes.txt", "mine"}}));
        }
        for (const std::string &e : entries(dir + "/W"))
            EXPECT_NE(e.rfind(".topolook", 0), 0u) << e;
    }
}

// Runs on one folder at once take turns where they meet: every run
// answers (exit 0, nothing said), the name's folder is whole after each
// round, and nothing of theirs stays. Six at a time, forty times: without
// the turns, a few of 240 runs failed.
TEST_F(Folders, RunsBesideEachOther)
{
    writefile(dir + "/TOPO.DIC", earlierdict);
    ASSERT_EQ(run({"-w", "ONE", "rivertown"}), 0) << err;
    const filemap want = filesin(dir + "/ONE/rivertown");
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        std::vector<pid_t> pids;
        for (int k = 0; k < 6; k++) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Whatever a run says is a fault here: it goes to the
                // exit status.
                if (chdir(dir.c_str()) != 0 || !freopen("/dev/null", "w", stdout) ||
                    !freopen(("err" + std::to_string(k)).c_str(), "w", stderr))
                    _exit(127);
                execl(TOPOLOOK_EXE, "topolook", "-w", "R", "rivertown", static_cast<char *>(nullptr));
                _exit(127);
            }
            pids.push_back(pid);
        }
        for (pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(readfile(dir + "/err" + std::to_string(k)), "");
        EXPECT_EQ(entries(dir + "/R"), std::set<std::string>{"rivertown"});
        EXPECT_EQ(filesin(dir + "/R/rivertown"), want);
    }
}

void thirteenfiles(void)
{
    struct rlimit r = {13, 13};
    setrlimit(RLIMIT_NOFILE, &r);
}

void fivefiles(void)
{
    struct rlimit r = {5, 5};
    setrlimit(RLIMIT_NOFILE, &r);
}

// Few descriptors: an entry with nine class codes comes out whole where
// thirteen may be open (its files and the folders they are made in take
// turns; DIR and the run's lock stay open throughout), and where too few are left
// for the run's own, it says so and leaves nothing of its own behind.
TEST_F(Folders, FewDescriptors)
{
    std::string text;
    std::vector<std::string> names;
    for (int k = 0; k < 21; k++) {
        char line[64];
        snprintf(line, sizeof line, "n%02d*1a/2b/3c/4d/5e/6f/7g/8h/9i/:r\n", k);
        text += line;
        names.push_back(std::string(line, 3));
    }
    writefile(dir + "/TOPO.DIC", text);
    std::vector<std::string> args = {"-w", "FREE"};
    args.insert(args.end(), names.begin(), names.end());
    ASSERT_EQ(run(args), 0) << err;
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime opens files of its own (to check a virtual call), which the limit leaves none for";
#endif
    args[1] = "THIRTEEN";
    EXPECT_EQ(run(args, thirteenfiles), 0) << err;
    EXPECT_EQ(err, "");
    for (const std::string &n : names)
        EXPECT_EQ(filesin(dir + "/THIRTEEN/" + n), filesin(dir + "/FREE/" + n)) << n;
    args[1] = "FIVE";
    EXPECT_EQ(run(args, fivefiles), 2);
    EXPECT_NE(err, "");
    if (fs::exists(dir + "/FIVE")) {
        for (const std::string &e : entries(dir + "/FIVE"))
            EXPECT_NE(e.rfind(".topolook", 0), 0u) << e;
    }
}

// A removal that fails after the swap (an error injected into unlinkat()
// or rmdir(), or a file of the earlier folder made immutable) never costs
// the new answer: the name's folder holds it whole and it is listed; the
// earlier folder is left aside under a leftover name and said, with the
// file and the reason (status 2), and a later run removes it.
TEST_F(Folders, AFailedRemovalKeepsTheNewAnswer)
{
    if (strace().empty())
        GTEST_SKIP() << "strace is not installed";
    writefile(dir + "/TOPO.DIC", laterdict);
    ASSERT_EQ(run({"-w", "L", "rivertown"}), 0) << err;
    const filemap later = filesin(dir + "/L/rivertown");
    const struct {
        const char *what;
        const char *noexchange;   // a rule that makes the exchange fail, or null
        const char *fault;        // the rule that makes a removal fail, or null for the immutable file
        const char *said;         // what the message names after the leftover folder
    } rows[] = {
        {"exchange, a file's removal", nullptr, "inject=unlinkat:error=EIO:when=2", "/RELSHIP.DOC: Input/output error"},
        {"exchange, the folder's rmdir", nullptr, "inject=rmdir:error=EIO", ": Input/output error"},
        {"aside and in, a file's removal", "inject=renameat2:error=ENOSYS", "inject=unlinkat:error=EPERM:when=1",
         "/CLASS0.DOC: Operation not permitted"},
        {"aside and in, the folder's rmdir", "inject=renameat2:error=ENOSYS", "inject=rmdir:error=EIO",
         ": Input/output error"},
        {"exchange, an immutable file", nullptr, nullptr, "/CLASS0.DOC: Operation not permitted"},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string r = "R" + std::to_string(n++);
        writefile(dir + "/TOPO.DIC", earlierdict);
        ASSERT_EQ(run({"-w", r, "rivertown"}), 0) << err;
        writefile(dir + "/TOPO.DIC", laterdict);
        std::vector<std::string> rules;
        if (row.noexchange)
            rules.push_back(row.noexchange);
        const std::string pinned = dir + "/" + r + "/rivertown/CLASS0.DOC";
        if (row.fault) {
            rules.push_back(row.fault);
        } else {
            std::string o, e;
            const int st = runcommand("/usr/bin/chattr", {"+i", pinned}, dir, &o, &e);
            if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
                std::cout << "the immutable row is left out: chattr +i fails here (" << e << ")\n";
                continue;
            }
            rules.push_back("trace=none");
        }
        traced(rules, {"-w", r, "rivertown"});
        std::string leftover;
        for (const std::string &e : entries(dir + "/" + r))
            if (e.rfind(".topolook-rivertown.", 0) == 0)
                leftover = e;
        if (!row.fault) {
            std::string o, e;
            runcommand("/usr/bin/chattr", {"-i", dir + "/" + r + "/" + leftover + "/CLASS0.DOC"}, dir, &o, &e);
        }
        EXPECT_EQ(out, "rivertown\t" + r + "/rivertown\n");
        EXPECT_EQ(filesin(dir + "/" + r + "/rivertown"), later);
        ASSERT_NE(leftover, "");
        EXPECT_EQ(leftover.substr(leftover.size() - 4), ".old");
        EXPECT_NE(err.find("topolook: " + r + "/" + leftover + row.said), std::string::npos) << err;
        EXPECT_NE(err.find("left aside"), std::string::npos) << err;
        // The next run removes what was left aside.
        EXPECT_EQ(run({"-w", r, "alham"}), 0) << err;
        EXPECT_EQ(entries(dir + "/" + r), (std::set<std::string>{"alham", "rivertown"}));
        EXPECT_EQ(filesin(dir + "/" + r + "/rivertown"), later);
    }
}

// Where the new folder cannot be put in after the earlier one went aside
// (the rename made to fail), the earlier one goes back: the name keeps the
// earlier answer whole, nothing is listed, and nothing of the run stays.
TEST_F(Folders, AFailedRenameKeepsTheEarlierAnswer)
{
    if (strace().empty())
        GTEST_SKIP() << "strace is not installed";
    writefile(dir + "/TOPO.DIC", earlierdict);
    ASSERT_EQ(run({"-w", "R", "rivertown"}), 0) << err;
    const filemap earlier = filesin(dir + "/R/rivertown");
    writefile(dir + "/TOPO.DIC", laterdict);
    // The first renameat() puts the earlier folder aside, the second the
    // new one in.
    traced({"inject=renameat2:error=ENOSYS", "inject=renameat:error=EIO:when=2"}, {"-w", "R", "rivertown"});
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "topolook: R/rivertown: Input/output error\n");
    EXPECT_EQ(filesin(dir + "/R/rivertown"), earlier);
    EXPECT_EQ(entries(dir + "/R"), (std::set<std::string>{"rivertown"}));
}

// The folder being built, moved away while the run is stopped and a link
// to another folder put at its name: nothing is written or removed
// through the link, whether the run goes on (its parked files opened
// again under few descriptors too) or is ended by Ctrl-C; the name is
// refused with the reason, nothing is listed, and the link is never made
// the answer.
TEST_F(Folders, AFolderReplacedByALinkIsNeverFollowed)
{
    if (strace().empty())
        GTEST_SKIP() << "strace is not installed";
    // Enough hits that the files are parked and opened again under a limit.
    std::string text = "alham*2ab\n";
    for (int k = 0; k < 40; k++)
        text += "r" + std::to_string(100 + k) + "*1a/2ab/3c/4d/5e/6f/7g/8h/9i\n";
    text += "rivertown*1a/2ab/3c/4d/5e/6f/7g/8h/9i/:r\n";
    writefile(dir + "/TOPO.DIC", text);
    const struct {
        const char *what;
        int signal;            // sent before it goes on, or 0
        void (*inchild)(void);
    } rows[] = {
        {"goes on", 0, nullptr},
        {"goes on with few descriptors", 0, thirteenfiles},
        {"Ctrl-C", SIGINT, nullptr},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
#if defined(__SANITIZE_ADDRESS__)
        if (row.inchild)
            continue;   // the sanitizers' runtime opens files of its own, which the limit leaves none for
#endif
        const std::string r = "R" + std::to_string(n), other = dir + "/OTHER" + std::to_string(n), moved = dir + "/MOVED" + std::to_string(n);
        n++;
        fs::create_directory(other);
        writefile(other + "/SUBSTIT0.DOC", "someone else's\r\n");
        writefile(other + "/RELSHIP.DOC", "someone else's\r\n");
        const filemap before = filesin(other);
        // Stopped at its first sync: RELSHIP.DOC is written, the class
        // files wait parked for the scan.
        // strace says when the stop has taken hold: only then is it swapped.
        const std::string log = dir + "/strace" + std::to_string(n) + ".log";
        std::vector<std::string> args = {"-f", "-qq", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=fsync",
                                         "-e", "inject=fsync:signal=SIGSTOP:when=1", TOPOLOOK_EXE, "-w", r, "rivertown"};
        int status = -1;
        std::string o, e;
        std::thread t([&] { status = runcommand(strace(), args, dir, &o, &e, row.inchild); });
        long pid = 0;
        std::string temp;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool stopped = false;
        while (!stopped && std::chrono::steady_clock::now() < end) {
            usleep(5000);
            const std::string said = readfile(log);
            const size_t at = said.find(" --- stopped by SIGSTOP ---");
            if (at == std::string::npos)
                continue;
            const size_t start = said.rfind('\n', at);
            pid = atol(said.c_str() + (start == std::string::npos ? 0 : start + 1));
            for (const std::string &x : entries(dir + "/" + r))
                if (x.rfind(".topolook-rivertown.", 0) == 0)
                    temp = x;
            stopped = pid > 0 && !temp.empty();
        }
        if (!stopped) {
            t.join();
            FAIL() << "the run did not stop at its first sync: " << e;
        }
        fs::rename(dir + "/" + r + "/" + temp, moved);
        fs::create_directory_symlink(other, dir + "/" + r + "/" + temp);
        if (row.signal)
            kill(static_cast<pid_t>(pid), row.signal);
        kill(static_cast<pid_t>(pid), SIGCONT);
        t.join();
        EXPECT_EQ(filesin(other), before);
        EXPECT_EQ(o, "");
        EXPECT_TRUE(fs::is_symlink(dir + "/" + r + "/" + temp));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/" + r + "/rivertown")));
        if (row.signal) {
            EXPECT_NE(status, 0);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
            EXPECT_EQ(e, "topolook: " + r + "/rivertown: the folder being built was moved or replaced; nothing swapped in\n");
        }
        // Its own folder, moved, was emptied through its handle.
        EXPECT_TRUE(filesin(moved).empty()) << testing::PrintToString(filesin(moved));
    }
}

} // namespace
