// Runs the built topo as a user meets it: in a pseudo-terminal, or with no
// terminal at all, and reads what it shows.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

/// How long the tests wait for what they expect before they call it a
/// failure: long enough for a loaded machine and the sanitizers; a test
/// that passes never waits it out.
enum { WAITMS = 60000 };

/// The topo that the start functions below start: the one built, unless a
/// test puts a copy elsewhere.
extern const char *topopath;

struct session {
    pid_t pid = -1;
    int fd = -1;        // the terminal's master side, or the output pipe
    int infd = -1;      // with no terminal: the pipe to standard input
    std::string out;    // everything the program has shown so far; from a
                        // terminal, with the CRs before each LF dropped
    std::string crs;    // CRs held back until it is known what follows
    bool pty = false;
    size_t mark = 0;    // waitfor() looks for text after this point
    int status = -1;    // the wait status once the program has ended
    pid_t job = -1;     // with startjob(): topo itself, under the job shell
};

/// The terminal type the programs started on a pseudo-terminal get in
/// TERM ("xterm" unless a test sets another; null: none), whatever the
/// tests themselves were started with.
extern const char *sessionterm;

/// True when a pseudo-terminal can be opened here (not in a package build
/// chroot without /dev/pts, say).
bool ptyavailable(void);

/// Starts a program on a pseudo-terminal, or skips the test with the
/// reason where none can be opened.
#define STARTPTY(...)                                                             \
    do {                                                                          \
        if (!ptyavailable())                                                      \
            GTEST_SKIP() << "no pseudo-terminal can be opened here";              \
        ASSERT_TRUE(startpty(__VA_ARGS__));                                       \
    } while (0)
#define STARTJOB(...)                                                             \
    do {                                                                          \
        if (!ptyavailable())                                                      \
            GTEST_SKIP() << "no pseudo-terminal can be opened here";              \
        ASSERT_TRUE(startjob(__VA_ARGS__));                                       \
    } while (0)

/// Starts topo in folder dir inside a new pseudo-terminal, which becomes
/// its controlling terminal; keys go in through sendkeys(). With infile,
/// standard input is that file instead of the terminal.
bool startpty(session &s, const std::string &dir, const char *infile = nullptr);

/// Starts the program path with args in folder dir on a new pseudo-terminal,
/// its standard input, output and error: a command as a person runs it.
bool startptyrun(session &s, const std::string &dir, const std::string &path, const std::vector<std::string> &args);

/// Starts topo in folder dir on a new pseudo-terminal as a job shell does:
/// a helper leads the session and stays in the process group of its own,
/// topo runs in a process group of its own in the foreground (so that a
/// stop signal stops it: Linux discards one sent to an orphaned group),
/// and its pid is in s.job. inchild, when given, runs in topo's process
/// before it starts. When topo ends, the helper reads what was typed and
/// not read, shows it as "shell got: [...]", and ends as topo ended.
bool startjob(session &s, const std::string &dir, void (*inchild)(void) = nullptr);

/// Starts topo in folder dir in a new session with no controlling terminal,
/// with input as its standard input; inchild, when given, runs in the new
/// process just before topo starts.
bool startplain(session &s, const std::string &dir, const std::string &input,
                void (*inchild)(void) = nullptr);

/// Reads until text appears after the mark, then moves the mark past it.
/// Gives up after ms milliseconds, or when the program has ended.
bool waitfor(session &s, const std::string &text, int ms = WAITMS);

/// Reads what the program has shown so far, without waiting for more.
void drain(session &s);

/// Types keys on the terminal, as if at the keyboard.
void sendkeys(session &s, const std::string &keys);

/// Waits until the program has put the terminal in key mode (no line
/// mode), so that a key sent now is read as a key press and not echoed.
bool waitkeymode(const session &s, int ms = WAITMS);

/// Reads until the program ends, at most ms milliseconds, and reaps it.
/// Kills it when it is still running then. Returns true if it ended itself.
bool waitexit(session &s, int ms = WAITMS);

/// The terminal's current echo and line-mode settings, both on: true.
bool ttysane(const session &s);

/// Runs the program path with args in folder dir, no terminal and empty
/// input, and waits for it; inchild, when given, runs in the new process
/// first. Returns its wait status; out and err get what it wrote.
int runcommand(const std::string &path, const std::vector<std::string> &args,
               const std::string &dir, std::string *out, std::string *err,
               void (*inchild)(void) = nullptr);
