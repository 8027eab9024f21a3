// The built program as a user meets it: in a terminal, and with none.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helpers.h"
#include "run/driver.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

// A small dictionary around the entry "rivertown".
const std::string roaddict = readfile(TOPO_TESTDATA "/road.dic");

const char roadsubstit[] =
    " alder\r\n lake\r\n rivertown\r\n STONE\r\n 1ab-east - zed\r\n zed\r\n";
const char roadclass[] =
    " BROOK\r\n 2cd-north - harbour\r\n harbour\r\n lake\r\n"
    " 2cd-lake - rivertown\r\n rivertown\r\n stone\r\n";

const char prompt[] = "\nType in a place name (low-case letters) => ";
const char clear[] = "\033[H\033[2J";
const char summary3[] =
    "\n 3 Streams were closed\nOpen the Text Editor. The results are in *.doc files\n";
const char summary2[] =
    "\n 2 Streams were closed\nOpen the Text Editor. The results are in *.doc files\n";

class Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = makescratch();
        writefile(dir + "/TOPO.DIC", roaddict);
    }
    void TearDown() override
    {
        if (s.pid > 0 && s.status == -1)
            waitexit(s, 0);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string file(const char *name) { return readfile(dir + "/" + name); }

    // Gets past the title block's key wait to the first prompt.
    void totheprompt(void)
    {
        ASSERT_TRUE(waitfor(s, "Press any key ...")) << s.out;
        ASSERT_TRUE(waitkeymode(s));
        sendkeys(s, " ");
        ASSERT_TRUE(waitfor(s, prompt)) << s.out;
    }

    // Lets a run with no terminal end: interrupted once its closing summary
    // is out when summary is true; otherwise it must end by itself at once,
    // with status 0, without the summary and without the pause.
    void finish(bool summary)
    {
        if (summary) {
            EXPECT_TRUE(waitfor(s, "Open the Text Editor.")) << s.out;
            kill(s.pid, SIGINT);
            EXPECT_TRUE(waitexit(s));
        } else {
            EXPECT_TRUE(waitexit(s)) << "ends at once";
            EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0) << s.status;
            EXPECT_EQ(s.out.find("Streams were closed"), std::string::npos) << s.out;
        }
    }

    // Types a name, then presses a key when asked.
    void typename_(const std::string &name)
    {
        sendkeys(s, name + "\r");
        ASSERT_TRUE(waitfor(s, "\n Press any key ...")) << s.out;
        ASSERT_TRUE(waitkeymode(s));
        sendkeys(s, "x");
    }

    std::string dir;
    session s;
};

bool interrupted(const session &s)
{
    return WIFSIGNALED(s.status) && WTERMSIG(s.status) == SIGINT;
}

// The whole road of one request, typed at a terminal: a name that is not
// there, then rivertown; the result files byte for byte; Ctrl-C in the
// final pause ends the run and leaves the terminal as it was.
TEST_F(Run, TerminalRoad)
{
    STARTPTY(s, dir);
    ASSERT_TRUE(waitfor(s, clear));
    ASSERT_TRUE(waitfor(s, "                V O V I D O V A"));
    totheprompt();
    typename_("nowhere");
    // The message comes on a fresh screen, right above the next prompt.
    ASSERT_TRUE(waitfor(s, std::string(clear) + "\n WORD NOT FOUND" + prompt)) << s.out;
    typename_("nocode");
    ASSERT_TRUE(waitfor(s, std::string(clear) + "\n WORD NOT CODED" + prompt)) << s.out;
    typename_("rivertown");
    ASSERT_TRUE(waitfor(s, "\n outcode    :x")) << s.out;
    ASSERT_TRUE(waitfor(s, std::string("\n Class   1ab - alder          ") + clear)) << s.out;
    ASSERT_TRUE(waitfor(s, std::string("\nClass 2cd   Subclass 2cd-north - harbour") + clear));
    ASSERT_TRUE(waitfor(s, summary3)) << s.out;
    EXPECT_EQ(file("RELSHIP.DOC"), ":x\r\n");
    EXPECT_EQ(file("SUBSTIT0.DOC"), roadsubstit);
    EXPECT_EQ(file("CLASS0.DOC"), roadclass);
    EXPECT_EQ(docfiles(dir), "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC");
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
    EXPECT_TRUE(interrupted(s)) << s.status;
    EXPECT_TRUE(ttysane(s));
}

// A terminal whose type is unset, empty or dumb (an editor's shell
// buffer) shows the clearing sequence as garbage: topo writes none, at the
// start, after a key or after a hit, and nothing in its place; the rest of
// the screen is the screen of a terminal that clears, less the clears.
TEST_F(Run, TerminalWithoutClearing)
{
    auto road = [&](const char *term) {
        sessionterm = term;
        s = session();
        if (!ptyavailable())
            return std::string();
        EXPECT_TRUE(startpty(s, dir));
        sessionterm = "xterm";
        EXPECT_TRUE(waitfor(s, "Press any key ..."));
        EXPECT_TRUE(waitkeymode(s));
        sendkeys(s, " ");
        EXPECT_TRUE(waitfor(s, prompt));
        typename_("rivertown");
        EXPECT_TRUE(waitfor(s, summary3)) << s.out;
        sendkeys(s, "\003");
        EXPECT_TRUE(waitexit(s));
        return s.out;
    };
    if (!ptyavailable())
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    std::string clearing = road("xterm");
    ASSERT_NE(clearing.find(clear), std::string::npos);
    for (size_t at; (at = clearing.find(clear)) != std::string::npos;)
        clearing.erase(at, strlen(clear));
    for (const char *term : {static_cast<const char *>(nullptr), "", "dumb"}) {
        SCOPED_TRACE(term ? std::string("TERM=") + term : "TERM unset");
        const std::string shown = road(term);
        EXPECT_EQ(shown.find('\033'), std::string::npos) << "no escape sequence at all";
        EXPECT_EQ(shown, clearing);
    }
}

// Ctrl-C at every place where the program waits for the user: it ends at
// once by the interrupt, and echo and line mode are back on the terminal.
TEST_F(Run, TerminalInterruptAnywhere)
{
    for (int where = 0; where < 3; where++) {
        SCOPED_TRACE(where);
        s = session();
        STARTPTY(s, dir);
        ASSERT_TRUE(waitfor(s, "Press any key ..."));
        if (where >= 1) {
            ASSERT_TRUE(waitkeymode(s));
            sendkeys(s, " ");
            ASSERT_TRUE(waitfor(s, prompt));
        }
        if (where == 2) {
            sendkeys(s, "rivertown\r");
            ASSERT_TRUE(waitfor(s, "\n Press any key ..."));
            ASSERT_TRUE(waitkeymode(s));
        }
        sendkeys(s, "\003");
        ASSERT_TRUE(waitexit(s));
        EXPECT_TRUE(interrupted(s)) << s.status;
        EXPECT_TRUE(ttysane(s));
        EXPECT_EQ(docfiles(dir), "");
    }
}

// A key wait takes one key, shows nothing, and swallows the rest of a
// function key's sequence, which would otherwise begin the next name.
TEST_F(Run, TerminalKeyWait)
{
    STARTPTY(s, dir);
    ASSERT_TRUE(waitfor(s, "Press any key ..."));
    ASSERT_TRUE(waitkeymode(s));
    sendkeys(s, "\033[A");   // the up arrow
    ASSERT_TRUE(waitfor(s, prompt));
    EXPECT_EQ(s.out.find("[A"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find(std::string("Press any key ...") + prompt), std::string::npos) << s.out;
    typename_("rivertown");
    ASSERT_TRUE(waitfor(s, summary3)) << s.out;
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
}

// The start-up script runs first, from the working folder, before the
// screen is cleared for the title.
TEST_F(Run, TerminalStartupScript)
{
    writefile(dir + "/topo.bat", ": a comment line\necho script-ran-in-$(basename \"$PWD\")\n");
    STARTPTY(s, dir);
    ASSERT_TRUE(waitfor(s, "script-ran-in-" + fs::path(dir).filename().string()));
    ASSERT_TRUE(waitfor(s, clear));
    ASSERT_TRUE(waitfor(s, "V O V I D O V A"));
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
}

// Without the dictionary the run ends at once, with status 0 and no pause.
TEST_F(Run, TerminalNoDictionary)
{
    fs::remove(dir + "/TOPO.DIC");
    STARTPTY(s, dir);
    ASSERT_TRUE(waitfor(s, "Press any key ..."));
    ASSERT_TRUE(waitkeymode(s));
    sendkeys(s, " ");
    ASSERT_TRUE(waitfor(s, "\n Can't Open"));
    ASSERT_TRUE(waitexit(s));
    EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0) << s.status;
    EXPECT_EQ(s.out.find(prompt), std::string::npos);
}

// With no terminal at all the run never waits for a key, never prints an
// escape sequence, and writes the same files. This is the one test that
// waits out the final pause.
TEST_F(Run, NoTerminalWholeRun)
{
    ASSERT_TRUE(startplain(s, dir, "nowhere\nrivertown\n"));
    ASSERT_TRUE(waitfor(s, summary3)) << s.out;
    ASSERT_TRUE(waitexit(s, PAUSES * PAUSEMS + WAITMS));
    EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0) << s.status;
    EXPECT_EQ(s.out.find('\033'), std::string::npos);
    EXPECT_EQ(s.out.find('\r'), std::string::npos) << "title lines end in LF alone";
    EXPECT_NE(s.out.find(" For DOS exit, press Ctrl/Break                     \n"),
              std::string::npos);
    EXPECT_NE(s.out.find("\n WORD NOT FOUND"), std::string::npos);
    EXPECT_EQ(file("RELSHIP.DOC"), ":x\r\n");
    EXPECT_EQ(file("SUBSTIT0.DOC"), roadsubstit);
    EXPECT_EQ(file("CLASS0.DOC"), roadclass);
}

// Runs with no terminal that end before the pause, or are interrupted once
// the closing summary is shown.
struct PlainCase {
    const char *what;
    const char *input;
    const char *folder;     // a folder made in the way of a result file
    const char *shown;      // text the run must show
    bool summary;           // true: interrupted after the summary
    const char *files;      // the .DOC files afterwards
};

const PlainCase plaincases[] = {
    {"end of input at the prompt", "", nullptr, "\n END OF INPUT\n", false, ""},
    {"end of input after failed names", "nowhere\nnocode\n", nullptr,
     "\n WORD NOT FOUND" "\nType in a place name (low-case letters) => "
     "\n Press any key ...\n WORD NOT CODED", false, ""},
    {"name too long, then a good one", "rivertownrivertownx\nrivertown\n", nullptr,
     "\n NAME TOO LONG (18 characters at most)", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"CR LF typed line", "rivertown\r\n", nullptr, "\n 3 Streams were closed", true,
     "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"only relationship codes", "onlyrel\n", nullptr, "\n 1 Streams were closed", true,
     "RELSHIP.DOC"},
    {"relationship file blocked", "rivertown\n", "RELSHIP.DOC",
     "\n Can't Open \"RELSHIP.DOC\"", false, "RELSHIP.DOC"},
    {"class file blocked", "rivertown\n", "CLASS0.DOC",
     "\n Can't Open \"CLASS0.DOC\"", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
};

TEST_F(Run, NoTerminalCases)
{
    for (const PlainCase &c : plaincases) {
        SCOPED_TRACE(c.what);
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename() != "TOPO.DIC")
                fs::remove(e.path());
        if (c.folder)
            fs::create_directory(dir + "/" + c.folder);
        s = session();
        ASSERT_TRUE(startplain(s, dir, c.input));
        EXPECT_TRUE(waitfor(s, c.shown)) << s.out;
        finish(c.summary);
        EXPECT_EQ(docfiles(dir), c.files);
    }
    // The blocked class file: the others are still made and filled, and
    // the count leaves the missing one out.
    EXPECT_NE(s.out.find("\n 2 Streams were closed"), std::string::npos) << s.out;
    EXPECT_EQ(file("SUBSTIT0.DOC"), roadsubstit);
}

} // namespace

namespace {

// The faults found by running topo as a hostile or unlucky user would. Each
// row sets up the folder (and the process) as the fault needs, runs topo
// with no terminal, and says how the run must end.
struct FaultCase {
    const char *what;
    void (*setup)(const std::string &dir);
    void (*inchild)(void);
    const char *input;
    const char *shown;       // text the run must show, or null
    bool summary;            // true: goes on to the summary; false: ends at once
    const char *files;       // the .DOC files afterwards
};

void linkclass(const std::string &dir)
{
    ASSERT_EQ(symlink("TOPO.DIC", (dir + "/CLASS0.DOC").c_str()), 0);
}
void hardlinkclass(const std::string &dir)
{
    ASSERT_EQ(link((dir + "/TOPO.DIC").c_str(), (dir + "/CLASS0.DOC").c_str()), 0);
}
void linkrelship(const std::string &dir)
{
    ASSERT_EQ(symlink("TOPO.DIC", (dir + "/RELSHIP.DOC").c_str()), 0);
}
// A folder beside the dictionary's, as someone else's files would be.
const char outside[] = "-outside";
void linkout(const std::string &dir)
{
    writefile(dir + outside + "/bashrc", "keep me\n");
    ASSERT_EQ(symlink((dir + outside + "/bashrc").c_str(), (dir + "/CLASS0.DOC").c_str()), 0);
}
void linknothing(const std::string &dir)
{
    ASSERT_EQ(symlink((dir + outside + "/nothing").c_str(), (dir + "/CLASS0.DOC").c_str()), 0);
}
void hardlinkout(const std::string &dir)
{
    writefile(dir + outside + "/bashrc", "keep me\n");
    ASSERT_EQ(link((dir + outside + "/bashrc").c_str(), (dir + "/SUBSTIT0.DOC").c_str()), 0);
}
void fiforelship(const std::string &dir)
{
    ASSERT_EQ(mkfifo((dir + "/RELSHIP.DOC").c_str(), 0600), 0);
}
void fifoclass(const std::string &dir)
{
    ASSERT_EQ(mkfifo((dir + "/CLASS0.DOC").c_str(), 0600), 0);
}
void linkfifo(const std::string &dir)
{
    ASSERT_EQ(mkfifo((dir + outside + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink((dir + outside + "/fifo").c_str(), (dir + "/CLASS0.DOC").c_str()), 0);
}
// The dictionary's own name a link to a result file's: that file is the
// dictionary, and emptying it would lose it.
void dictisclass(const std::string &dir)
{
    fs::rename(dir + "/TOPO.DIC", dir + "/CLASS0.DOC");
    ASSERT_EQ(symlink("CLASS0.DOC", (dir + "/TOPO.DIC").c_str()), 0);
}
void dictisrelship(const std::string &dir)
{
    fs::rename(dir + "/TOPO.DIC", dir + "/RELSHIP.DOC");
    ASSERT_EQ(symlink("RELSHIP.DOC", (dir + "/TOPO.DIC").c_str()), 0);
}
void dictmissing(const std::string &dir)
{
    fs::remove(dir + "/TOPO.DIC");
}
void dictfolder(const std::string &dir)
{
    fs::remove(dir + "/TOPO.DIC");
    fs::create_directory(dir + "/TOPO.DIC");
}
void dictfifo(const std::string &dir)
{
    fs::remove(dir + "/TOPO.DIC");
    ASSERT_EQ(mkfifo((dir + "/TOPO.DIC").c_str(), 0600), 0);
}
void dictzero(const std::string &dir)
{
    fs::remove(dir + "/TOPO.DIC");
    ASSERT_EQ(symlink("/dev/zero", (dir + "/TOPO.DIC").c_str()), 0);
}
// A regular file whose every read fails with an I/O error.
void dictunreadable(const std::string &dir)
{
    fs::remove(dir + "/TOPO.DIC");
    ASSERT_EQ(symlink("/proc/self/mem", (dir + "/TOPO.DIC").c_str()), 0);
}

void closestdin(void)
{
    close(0);
    close(2);
}
void filelimit(void)
{
    struct rlimit r = {20, 20};   // bytes: RELSHIP.DOC fits, the class files do not
    setrlimit(RLIMIT_FSIZE, &r);
}
void tinylimit(void)
{
    struct rlimit r = {2, 2};   // bytes: not even RELSHIP.DOC fits
    setrlimit(RLIMIT_FSIZE, &r);
}

const FaultCase faultcases[] = {
    {"standard input and error closed", nullptr, closestdin, "", "\n END OF INPUT\n", false, ""},
    // A link in the way of a result file is replaced by the file; what it
    // leads to keeps what it holds.
    {"class file is a link to the dictionary", linkclass, nullptr, "rivertown\n",
     "\n 3 Streams were closed", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"class file is a hard link to the dictionary", hardlinkclass, nullptr, "rivertown\n",
     "\n 3 Streams were closed", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"relationship file is a link to the dictionary", linkrelship, nullptr, "rivertown\n",
     "\n 3 Streams were closed", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"class file is a link to a file outside", linkout, nullptr, "rivertown\n",
     "\n 3 Streams were closed", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"class file is a link to nothing", linknothing, nullptr, "rivertown\n",
     "\n 3 Streams were closed", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"class file is a hard link to a file outside", hardlinkout, nullptr, "rivertown\n",
     "\n 3 Streams were closed", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"class file is a link to a FIFO", linkfifo, nullptr, "rivertown\n",
     "\n 3 Streams were closed", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    // A FIFO is refused at once: the run never waits for a reader.
    {"relationship file is a FIFO", fiforelship, nullptr, "rivertown\n",
     "\n Can't Open \"RELSHIP.DOC\"\n   not a plain file", false, "RELSHIP.DOC"},
    {"class file is a FIFO", fifoclass, nullptr, "rivertown\n",
     "\n Can't Open \"CLASS0.DOC\"\n   not a plain file\n 2 Streams were closed", true,
     "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"dictionary is a link to the class file", dictisclass, nullptr, "rivertown\n",
     "\n Can't Open \"CLASS0.DOC\"\n   it is the dictionary\n 2 Streams were closed", true,
     "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"dictionary is a link to the relationship file", dictisrelship, nullptr, "rivertown\n",
     "\n Can't Open \"RELSHIP.DOC\"\n   it is the dictionary", false, "RELSHIP.DOC"},
    // The dictionary's failures name the file and the reason, and end the
    // line, as a result file's do.
    {"no dictionary", dictmissing, nullptr, "rivertown\n",
     "\n Can't Open\n   \"TOPO.DIC\": No such file or directory\n", false, ""},
    {"dictionary is a folder", dictfolder, nullptr, "rivertown\n",
     "\n Can't Open\n   \"TOPO.DIC\": is a directory\n", false, ""},
    {"dictionary is a FIFO", dictfifo, nullptr, "rivertown\n",
     "\n Can't Open\n   \"TOPO.DIC\": not a regular file\n", false, ""},
    {"dictionary is a device", dictzero, nullptr, "rivertown\n",
     "\n Can't Open\n   \"TOPO.DIC\": not a regular file\n", false, ""},
    {"dictionary cannot be read", dictunreadable, nullptr, "rivertown\n",
     "\n Can't Read \"TOPO.DIC\"\n   Input/output error\n", false, ""},
    {"file-size limit", nullptr, filelimit, "rivertown\n",
     "\n Can't Write \"SUBSTIT0.DOC\"\n   File too large\n Can't Write \"CLASS0.DOC\"\n   File too large"
     "\n 1 Streams were closed", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
    {"file-size limit below RELSHIP.DOC", nullptr, tinylimit, "rivertown\n",
     "\n Can't Write \"RELSHIP.DOC\"\n   File too large", true, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC"},
};

TEST_F(Run, Faults)
{
    for (const FaultCase &c : faultcases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::remove_all(dir + outside);
        fs::create_directory(dir);
        fs::create_directory(dir + outside);
        writefile(dir + "/TOPO.DIC", roaddict);
        if (c.setup)
            c.setup(dir);
        s = session();
        ASSERT_TRUE(startplain(s, dir, c.input, c.inchild));
        EXPECT_TRUE(waitfor(s, c.shown)) << s.out;
        finish(c.summary);
        EXPECT_EQ(docfiles(dir), c.files);
        if (fs::is_regular_file(dir + "/TOPO.DIC") &&
            (!fs::is_symlink(dir + "/TOPO.DIC") || c.setup == dictisclass || c.setup == dictisrelship)) {
            EXPECT_EQ(file("TOPO.DIC"), roaddict) << "the dictionary is never written";
        }
        if (fs::exists(dir + outside + "/bashrc")) {
            EXPECT_EQ(readfile(dir + outside + "/bashrc"), "keep me\n") << "nothing outside is written";
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir + outside + "/nothing"))) << "nothing is made outside";
        if (c.summary && std::string(c.shown).find("Can't") == std::string::npos) {
            EXPECT_EQ(file("CLASS0.DOC"), roadclass);
            EXPECT_FALSE(fs::is_symlink(dir + "/CLASS0.DOC"));
        }
        fs::remove_all(dir + outside);
    }
}

void closestdout(void)
{
    close(1);
}

// Standard output closed at start: the first file opened would take its
// place, and the progress display would be written into it. The run must
// still make its files as usual (nothing shows, so the test waits for the
// class files to be complete) and leave the dictionary alone.
TEST_F(Run, StandardOutputClosedAtStart)
{
    ASSERT_TRUE(startplain(s, dir, "rivertown\n", closestdout));
    bool done = false;
    for (int k = 0; k < WAITMS / 50 && !done; k++) {
        done = file("CLASS0.DOC") == roadclass;
        if (!done)
            usleep(50000);
    }
    EXPECT_TRUE(done) << file("CLASS0.DOC");
    kill(s.pid, SIGINT);
    EXPECT_TRUE(waitexit(s));
    EXPECT_EQ(s.out, "") << "standard error gets nothing";
    EXPECT_EQ(file("RELSHIP.DOC"), ":x\r\n");
    EXPECT_EQ(file("SUBSTIT0.DOC"), roadsubstit);
    EXPECT_EQ(file("TOPO.DIC"), roaddict);
}

// Standard output is only the progress display: when its reader goes away
// the run still finishes its class files.
TEST_F(Run, OutputPipeClosedByItsReader)
{
    ASSERT_TRUE(startplain(s, dir, "rivertown\n"));
    close(s.fd);
    s.fd = -1;
    bool done = false;
    for (int i = 0; i < 500 && !done; i++) {
        done = file("CLASS0.DOC") == roadclass && file("SUBSTIT0.DOC") == roadsubstit;
        if (!done)
            usleep(10000);
    }
    EXPECT_TRUE(done) << "CLASS0.DOC: " << file("CLASS0.DOC");
    EXPECT_EQ(waitpid(s.pid, &s.status, WNOHANG), 0) << "still alive, in its final pause";
    kill(s.pid, SIGKILL);
    waitpid(s.pid, &s.status, 0);
}

// A class file that cannot be made is named again on the last screen, just
// before the summary, however many hits cleared the screen after it.
TEST_F(Run, TerminalFailureOnTheLastScreen)
{
    fs::create_directory(dir + "/CLASS0.DOC");
    STARTPTY(s, dir);
    totheprompt();
    typename_("rivertown");
    ASSERT_TRUE(waitfor(s, "Open the Text Editor.")) << s.out;
    std::string last = s.out.substr(s.out.rfind(clear) + strlen(clear));
    EXPECT_NE(last.find("\n Can't Open \"CLASS0.DOC\"\n   not a plain file\n 2 Streams were closed"),
              std::string::npos) << last;
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
}

// Bytes of the dictionary never act on the terminal: escape and OSC
// sequences and a C1 control show as stand-ins on the screen, and reach
// the class file as they are.
TEST_F(Run, TerminalNeverShowsControlBytes)
{
    writefile(dir + "/TOPO.DIC", "a\x1b]0;owned\x07*1ab\n"
                                 "b\x1b[8mhidden*1ab\n"
                                 "c\xc2\x9b" "6n*1ab\n"
                                 "rivertown*1ab/:x\n");
    STARTPTY(s, dir);
    totheprompt();
    typename_("rivertown");
    ASSERT_TRUE(waitfor(s, summary2)) << s.out;
    std::string screen = s.out;
    for (size_t at; (at = screen.find(clear)) != std::string::npos;)
        screen.erase(at, strlen(clear));
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << "only the program's own clears are escape sequences";
    EXPECT_EQ(screen.find("\xc2\x9b"), std::string::npos);
    EXPECT_NE(screen.find("\n Class   1ab - a^[]0;owned^G"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n Class   1ab - b^[[8mhidden   "), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n Class   1ab - cM-^[6n        "), std::string::npos) << screen;
    EXPECT_EQ(file("SUBSTIT0.DOC"), " a\x1b]0;owned\x07\r\n b\x1b[8mhidden\r\n c\xc2\x9b" "6n\r\n rivertown\r\n");
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
}

// A signal that ends the process during a key wait gives the terminal back
// first, and the process still ends by that signal.
TEST_F(Run, TerminalSignalAtKeyWait)
{
    for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        s = session();
        STARTPTY(s, dir);
        ASSERT_TRUE(waitfor(s, "Press any key ..."));
        ASSERT_TRUE(waitkeymode(s));
        kill(s.pid, sig);
        ASSERT_TRUE(waitexit(s));
        EXPECT_TRUE(WIFSIGNALED(s.status) && WTERMSIG(s.status) == sig) << s.status;
        EXPECT_TRUE(ttysane(s));
    }
}

// True when process pid is stopped.
bool stopped(pid_t pid)
{
    std::string stat = readfile("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && stat.compare(paren + 2, 1, "T") == 0;
}

// True once signal sig sent to pid is no longer pending and pid sleeps
// again: its handler has run to its end (or the signal was ignored).
bool handled(pid_t pid, int sig)
{
    const std::string status = readfile("/proc/" + std::to_string(pid) + "/status");
    auto field = [&](const char *name) {
        size_t at = status.find(std::string("\n") + name + ":\t");
        return at == std::string::npos ? std::string() : status.substr(at + strlen(name) + 3, 16);
    };
    const unsigned long long bit = 1ULL << (sig - 1);
    return field("State").rfind("S", 0) == 0 && !(std::stoull(field("SigPnd"), nullptr, 16) & bit) &&
           !(std::stoull(field("ShdPnd"), nullptr, 16) & bit);
}

// Waits, with a deadline for a loaded machine, until handled().
bool waithandled(pid_t pid, int sig)
{
    for (int k = 0; k < WAITMS / 10; k++) {
        if (handled(pid, sig))
            return true;
        usleep(10000);
    }
    return false;
}

// topo leading its own session (tmux new-session topo, xterm -e topo),
// as the test's terminal makes it: a stop signal at a key wait is dropped
// by the kernel, no SIGCONT follows, and the key wait must still have its
// mode: a key ends it, unechoed.
TEST_F(Run, TerminalStopThatNeverComes)
{
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(sig));
        s = session();
        STARTPTY(s, dir);
        ASSERT_TRUE(waitfor(s, "Press any key ..."));
        ASSERT_TRUE(waitkeymode(s));
        kill(s.pid, sig);
        ASSERT_TRUE(waithandled(s.pid, sig));
        EXPECT_FALSE(stopped(s.pid));
        ASSERT_TRUE(waitkeymode(s)) << "the key wait has its mode";
        const size_t before = s.out.size();
        sendkeys(s, "x");
        ASSERT_TRUE(waitfor(s, prompt)) << s.out;
        EXPECT_EQ(s.out.find('x', before), std::string::npos) << "the key is not echoed: " << s.out.substr(before);
        sendkeys(s, "\003");
        ASSERT_TRUE(waitexit(s));
        EXPECT_TRUE(interrupted(s)) << s.status;
    }
}

// A stop at a key wait gives the terminal back while stopped; going on in
// the foreground takes the key wait up again, and a key then goes on.
TEST_F(Run, TerminalStopAndContinue)
{
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(sig));
        s = session();
        STARTJOB(s, dir);
        ASSERT_TRUE(waitfor(s, "Press any key ..."));
        ASSERT_TRUE(waitkeymode(s));
        kill(s.job, sig);
        for (int k = 0; k < WAITMS / 10 && !stopped(s.job); k++)
            usleep(10000);
        ASSERT_TRUE(stopped(s.job));
        EXPECT_TRUE(ttysane(s)) << "echo and line mode while stopped";
        kill(s.job, SIGCONT);
        ASSERT_TRUE(waitkeymode(s)) << "the key wait again";
        sendkeys(s, " ");
        ASSERT_TRUE(waitfor(s, prompt)) << s.out;
        sendkeys(s, "\003");
        ASSERT_TRUE(waitexit(s));
        EXPECT_TRUE(interrupted(s)) << s.status;
        EXPECT_TRUE(ttysane(s));
    }
}

void ignorehangup(void)
{
    signal(SIGHUP, SIG_IGN);
}

// A hang-up ignored by whoever started topo (nohup) stays ignored.
TEST_F(Run, IgnoredHangupStaysIgnored)
{
    STARTJOB(s, dir, ignorehangup);
    ASSERT_TRUE(waitfor(s, "Press any key ..."));
    ASSERT_TRUE(waitkeymode(s));
    kill(s.job, SIGHUP);
    ASSERT_TRUE(waithandled(s.job, SIGHUP));
    EXPECT_EQ(kill(s.job, 0), 0) << "still running";
    EXPECT_TRUE(waitkeymode(s)) << "still waiting for the key";
    sendkeys(s, " ");
    ASSERT_TRUE(waitfor(s, prompt)) << s.out;
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
    EXPECT_TRUE(interrupted(s)) << s.status;
}

// Keys typed ahead in one burst are each taken where they were meant: a
// name, a key, the next name, a key.
TEST_F(Run, TerminalTypedAhead)
{
    STARTPTY(s, dir);
    totheprompt();
    sendkeys(s, "nosuchname\rkrivertown\rk");
    ASSERT_TRUE(waitfor(s, "\n WORD NOT FOUND")) << s.out;
    ASSERT_TRUE(waitfor(s, summary3)) << s.out;
    EXPECT_EQ(file("CLASS0.DOC"), roadclass);
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
}

// An arrow key is one key, and so is a letter of two bytes in UTF-8: none
// of their bytes turns up in the next name, and what was typed after them
// is still there for the next read.
TEST_F(Run, TerminalOneKeyAtATime)
{
    STARTPTY(s, dir);
    ASSERT_TRUE(waitfor(s, "Press any key ..."));
    ASSERT_TRUE(waitkeymode(s));
    sendkeys(s, "\x1b[Anosuchname\r");
    ASSERT_TRUE(waitfor(s, "\n Press any key ...")) << s.out;
    ASSERT_TRUE(waitkeymode(s));
    sendkeys(s, "\xc3\xa9rivertown\rk");
    ASSERT_TRUE(waitfor(s, "\n WORD NOT FOUND")) << s.out;
    ASSERT_TRUE(waitfor(s, summary3)) << s.out;
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
}

// Keys typed in the final pause never reach the shell after the run.
TEST_F(Run, TerminalKeysInThePauseAreDropped)
{
    STARTJOB(s, dir);
    totheprompt();
    typename_("rivertown");
    ASSERT_TRUE(waitfor(s, summary3)) << s.out;
    sendkeys(s, "q\r");
    ASSERT_TRUE(waitfor(s, "q")) << "the pause echoes what is typed: the keys are in";
    kill(s.job, SIGINT);
    ASSERT_TRUE(waitexit(s));
    EXPECT_NE(s.out.find("shell got: []"), std::string::npos) << s.out;
}

void dropprivileges(void)
{
    if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(126);
}

// After su, the terminal's name belongs to someone else and cannot be
// opened again: the run uses the descriptors it was given, keys and screen.
TEST_F(Run, TerminalNotReopenable)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run topo as another user on this terminal";
    if (!ptyavailable())
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    // The other user cannot enter the clone when it lies in a folder only
    // its owner can enter (mktemp -d, /root): topo and the folder it runs
    // in are copies in a folder of their own that anyone can enter.
    char top[] = "/tmp/topo-other-XXXXXX";
    ASSERT_NE(mkdtemp(top), nullptr);
    const std::string exe = std::string(top) + "/topo", run = std::string(top) + "/run";
    fs::copy_file(TOPO_EXE, exe);
    fs::create_directory(run);
    fs::copy_file(dir + "/TOPO.DIC", run + "/TOPO.DIC");
    ASSERT_EQ(chmod(top, 0755), 0);
    ASSERT_EQ(chmod(run.c_str(), 0777), 0);
    pid_t probe = fork();
    if (probe == 0) {
        dropprivileges();
        _exit(access(exe.c_str(), X_OK) == 0 && access((run + "/TOPO.DIC").c_str(), R_OK) == 0 ? 0 : 1);
    }
    int probed = -1;
    waitpid(probe, &probed, 0);
    if (!WIFEXITED(probed) || WEXITSTATUS(probed) != 0) {
        fs::remove_all(top);
        GTEST_SKIP() << "the other user cannot reach " << top << " (/tmp is not open to all here)";
    }
    topopath = exe.c_str();
    const bool started = startjob(s, run, dropprivileges);
    topopath = TOPO_EXE;
    struct cleanup {
        std::string top;
        ~cleanup() { fs::remove_all(top); }
    } gone{top};
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitfor(s, "                V O V I D O V A")) << "the title on the screen";
    totheprompt();
    typename_("rivertown");
    ASSERT_TRUE(waitfor(s, std::string("\n Class   1ab - alder          ") + clear)) << s.out;
    ASSERT_TRUE(waitfor(s, summary3)) << s.out;
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
    EXPECT_TRUE(ttysane(s));
}

// The start-up script starts with the signals topo was started with, not
// with those topo ignores for its own writes.
TEST_F(Run, ScriptStartsWithTheCallersSignals)
{
    writefile(dir + "/topo.bat", ": a start-up script\n"
                                 "yes 2>yes.err | head -n 1 >/dev/null\n"
                                 "grep SigIgn /proc/$$/status >ignored.txt\n");
    ASSERT_TRUE(startplain(s, dir, ""));
    ASSERT_TRUE(waitfor(s, "END OF INPUT")) << s.out;
    ASSERT_TRUE(waitexit(s));
    EXPECT_EQ(file("yes.err"), "") << "yes ends by SIGPIPE, without a word";
    std::string ign = file("ignored.txt");
    unsigned long long mask = std::stoull(ign.substr(ign.find(':') + 1), nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << ign;
    EXPECT_EQ(mask & (1ull << (SIGXFSZ - 1)), 0u) << ign;
}

// A dictionary changed while it is read (an editor saving in place) is
// said on the last screen; the files written stay. The scan is held up by
// its own output, which nobody reads until the dictionary is cut short.
TEST_F(Run, DictionaryChangedWhileRead)
{
    writefile(dir + "/TOPO.DIC", "aaa*1a\n" + numbered('b', 40000));
    ASSERT_TRUE(startplain(s, dir, "aaa\n"));
    // Held in the scan by its own output, which nobody reads yet: asleep
    // once the class file is there.
    for (int k = 0; k < WAITMS / 10 && !(fs::exists(dir + "/SUBSTIT0.DOC") && handled(s.pid, SIGCONT)); k++)
        usleep(10000);
    fs::resize_file(dir + "/TOPO.DIC", 0);
    ASSERT_TRUE(waitfor(s, "\n TOPO.DIC changed while it was read\n 2 Streams were closed")) << s.out.substr(s.out.size() > 300 ? s.out.size() - 300 : 0);
    finish(true);
    EXPECT_EQ(docfiles(dir), "RELSHIP.DOC SUBSTIT0.DOC");
}

// Hits at the top of a long scan, and none after them, are on the screen
// about a frame later, not with the summary at its end. The test lets topo
// run in short slices and looks at the screen between them, so however
// loaded the machine, it finds them there while the scan still reads.
TEST_F(Run, TerminalScatteredHitsShowInTime)
{
    writefile(dir + "/TOPO.DIC", "rivertown*1ab\nriverville*1ab\n");
    // A long tail without a hit: a hole, quick to make and to read.
    fs::resize_file(dir + "/TOPO.DIC", 512u << 20);
    STARTPTY(s, dir);
    totheprompt();
    sendkeys(s, "rivertown\r");
    ASSERT_TRUE(waitfor(s, "\n Press any key ...")) << s.out;
    ASSERT_TRUE(waitkeymode(s));
    sendkeys(s, "x");
    kill(s.pid, SIGSTOP);
    bool shown = false;
    for (int k = 0; k < 20000 && !shown; k++) {
        kill(s.pid, SIGCONT);
        usleep(500);
        kill(s.pid, SIGSTOP);
        while (!stopped(s.pid) && kill(s.pid, 0) == 0)
            usleep(100);
        drain(s);
        shown = s.out.find("\n Class   1ab - riverville") != std::string::npos;
    }
    EXPECT_TRUE(shown) << s.out;
    EXPECT_EQ(s.out.find("Streams were closed"), std::string::npos) << "the scan goes on";
    kill(s.pid, SIGCONT);
    ASSERT_TRUE(waitfor(s, "Streams were closed", 60000));
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
}

// A single byte from 0x80 to 0x9F is a control on a terminal whose
// character set is a single-byte one (0x9B begins a control sequence), a
// letter's byte in UTF-8: topo shows it by the user's locale.
TEST_F(Run, TerminalSingleByteControlsByLocale)
{
    // A locale with a single-byte character set, made where this user may.
    const std::string locales = dir + "-locales";
    fs::create_directory(locales);
    const std::string make = "localedef -i en_US -f ISO-8859-1 " + locales + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    if (system(make.c_str()) != 0 || !fs::exists(locales + "/en_US.ISO-8859-1")) {
        fs::remove_all(locales);
        GTEST_SKIP() << "localedef cannot make en_US.ISO-8859-1 here (Debian: apt-get install locales)";
    }
    writefile(dir + "/TOPO.DIC", "rivertown*1ab\nz\x9b" "2Jz*1ab\n");
    const struct {
        const char *locale;
        const char *shown;
    } rows[] = {
        {"C", "\n Class   1ab - z\\x9b" "2Jz"},
        {"C.UTF-8", "\n Class   1ab - z\\x9b" "2Jz"},
        {"en_US.ISO-8859-1", "\n Class   1ab - zM-^[2Jz"},
    };
    setenv("LOCPATH", locales.c_str(), 1);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.locale);
        setenv("LC_ALL", r.locale, 1);
        s = session();
        STARTPTY(s, dir);
        totheprompt();
        typename_("rivertown");
        EXPECT_TRUE(waitfor(s, r.shown)) << s.out;
        EXPECT_TRUE(waitfor(s, "Streams were closed")) << s.out;
        sendkeys(s, "\003");
        ASSERT_TRUE(waitexit(s));
        EXPECT_EQ(file("SUBSTIT0.DOC"), " rivertown\r\n z\x9b" "2Jz\r\n") << "the file keeps the bytes";
    }
    unsetenv("LC_ALL");
    unsetenv("LOCPATH");
    fs::remove_all(locales);
}

// Ctrl-C in the middle of a dense scan, whose hits go out in frames: the
// run ends by the interrupt, and echo and line mode are there.
TEST_F(Run, TerminalInterruptDuringTheScan)
{
    writefile(dir + "/TOPO.DIC", numbered('p', 30000));
    STARTPTY(s, dir);
    totheprompt();
    typename_("p00000");
    ASSERT_TRUE(waitfor(s, "\n Class    1a - p00100")) << s.out.substr(0, 2000);
    sendkeys(s, "\003");
    ASSERT_TRUE(waitexit(s));
    EXPECT_TRUE(interrupted(s)) << s.status;
    EXPECT_TRUE(ttysane(s));
    EXPECT_EQ(s.out.find("Streams were closed"), std::string::npos) << "interrupted before the end";
}

// Names from a file while the screen is a terminal: without a terminal on
// standard input there is no console, so no key wait and no escape sequence.
TEST_F(Run, TerminalScreenNamesFromAFile)
{
    writefile(dir + "/names.txt", "nowhere\nrivertown\n");
    STARTPTY(s, dir, "names.txt");
    ASSERT_TRUE(waitfor(s, summary3)) << s.out;
    EXPECT_EQ(s.out.find('\033'), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("V O V I D O V A"), std::string::npos);
    EXPECT_EQ(file("CLASS0.DOC"), roadclass);
    sendkeys(s, "\003");   // not the console: the interrupt still comes through
    ASSERT_TRUE(waitexit(s));
}

} // namespace

namespace {

// topo --help, -h and --version answer at once, whatever else stands on
// the command line, without the start-up script and without a dictionary;
// any other argument is ignored as ever (the run then starts: with no
// input it ends at the prompt).
TEST_F(InScratch, TopoHelpAndVersion)
{
    writefile(dir + "/topo.bat", "touch SCRIPT-RAN\n");
    const struct {
        std::vector<std::string> args;
        const char *starts;
    } rows[] = {
        {{"--help"}, "usage: topo\n"},
        {{"-h"}, "usage: topo\n"},
        {{"anything", "--help"}, "usage: topo\n"},
        {{"--version"}, "topo " TOPO_VERSION_TEXT "\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        std::string out, err;
        const int status = runcommand(TOPO_EXE, r.args, dir, &out, &err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(out.rfind(r.starts, 0), 0u) << out;
        EXPECT_EQ(err, "");
        EXPECT_FALSE(fs::exists(dir + "/SCRIPT-RAN")) << "topo.bat ran";
    }
    std::string out, err;
    runcommand(TOPO_EXE, {"--verbose"}, dir, &out, &err);
    EXPECT_NE(out.find("Can't Open"), std::string::npos) << "an argument it does not know is ignored: " << out;
}

} // namespace

// On a terminal, what a message escapes is escaped on the screen too, in
// the same form: topo's hits and topolook's lines, in the C locale and in
// a UTF-8 one. A right-to-left override, an isolate, a zero-width space, a
// lone 0xFF and a combining mark at a name's start could otherwise reorder
// or hide what a person reads. The files keep every byte.
TEST_F(Run, ScreensEscapeWhatMessagesEscape)
{
    const std::string names[] = {
        "tr\xe2\x80\xae" "ab",        // U+202E
        "tr\xe2\x81\xa6" "cd",        // U+2066
        "tr\xe2\x80\x8b" "ef",        // U+200B
        "tr\xff" "gh",                // not UTF-8
        "tr\xc3\xb4" "ij",            // o with a circumflex: a letter
    };
    std::string dict = "rivertown*1ab\n";
    for (const std::string &n : names)
        dict += n + "*1ab\n";
    dict += "\xcc\x82tr*1ab\n";   // a combining circumflex at the start, sorted last
    writefile(dir + "/TOPO.DIC", dict);
    const struct {
        const char *locale;
        const char *shown[6];
    } rows[] = {
        {"C.UTF-8", {"tr\\xe2\\x80\\xaeab", "tr\\xe2\\x81\\xa6cd", "tr\\xe2\\x80\\x8bef", "tr\\xffgh", "tr\xc3\xb4ij", "\\xcc\\x82tr"}},
        {"C", {"tr\\xe2\\x80\\xaeab", "tr\\xe2\\x81\\xa6cd", "tr\\xe2\\x80\\x8bef", "tr\\xffgh", "tr\\xc3\\xb4ij", "\\xcc\\x82tr"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.locale);
        setenv("LC_ALL", r.locale, 1);
        // topo's screen: each hit as it is shown.
        s = session();
        STARTPTY(s, dir);
        totheprompt();
        typename_("rivertown");
        EXPECT_TRUE(waitfor(s, "Streams were closed")) << s.out;
        for (const char *want : r.shown)
            EXPECT_NE(s.out.find(std::string("1ab - ") + want), std::string::npos) << want << "\n" << s.out;
        sendkeys(s, "\003");
        ASSERT_TRUE(waitexit(s));
        EXPECT_NE(file("SUBSTIT0.DOC").find(" tr\xe2\x80\xae" "ab\r\n"), std::string::npos) << "the file keeps the bytes";
        // topolook's lines on a terminal.
        session l;
        ASSERT_TRUE(startptyrun(l, dir, TOPOLOOK_EXE, {"rivertown"}));
        ASSERT_TRUE(waitexit(l));
        for (const char *want : r.shown)
            EXPECT_NE(l.out.find(std::string("rivertown\tSUBSTIT0.DOC\t") + want + "\n"), std::string::npos) << want << "\n" << l.out;
    }
    unsetenv("LC_ALL");
}
