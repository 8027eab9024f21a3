// Console services for Linux and other POSIX terminals, and the start-up
// script.
//
// The console is the terminal on standard input, opened once more by its
// name for reading and writing on first use; where that fails (after su,
// the name belongs to another user), standard input itself, and for the
// screen whichever standard descriptor is that terminal. Input from a file
// or a pipe means no console (a script, cron, CI), even when standard
// output is a terminal.
#include "console/console.h"
#include "console/frames.h"
#include "console/sayplain.h"
#include "files/files.h"
#include "signals/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <clocale>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int undecided = -2;
int ttyfd = undecided;   // the console's keys, or -1 when there is none
int screenfd = -1;       // the console's screen, or -1 when it cannot be written

// The terminal's settings from before a key wait, and the key wait's own.
// While a wait has the terminal without echo and line mode, keyraw is 1:
// a signal that ends the process puts keysaved back first, one that stops
// it too (in the foreground), and SIGCONT takes keymode up again.
struct termios keysaved, keymode;
volatile sig_atomic_t keyraw = 0;

// The dispositions of SIGPIPE and SIGXFSZ when the program started, for
// the start-up script.
struct sigaction startpipe, startxfsz;

bool foreground(void)
{
    return tcgetpgrp(ttyfd) == getpgrp();
}

// When a signal ends the process: the terminal as it was, and no typed key
// left over for the shell.
void endterminal(void)
{
    if (keyraw)
        tcsetattr(ttyfd, TCSANOW, &keysaved);
    tcflush(ttyfd, TCIFLUSH);
}

// When a signal stops the process, and when it goes on.
void stopterminal(void)
{
    if (keyraw && foreground())
        tcsetattr(ttyfd, TCSANOW, &keysaved);
}

void contterminal(void)
{
    if (keyraw && foreground())
        tcsetattr(ttyfd, TCSANOW, &keymode);
}

// The same terminal as standard input, open for writing, among the
// standard descriptors: for when the terminal cannot be opened by its
// name (after su, the name belongs to another user).
int screenof(int in)
{
    struct stat a, b;
    if (fstat(in, &a) != 0)
        return -1;
    const int fds[] = {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO};
    for (int fd : fds) {
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && isatty(fd) && fstat(fd, &b) == 0 &&
            b.st_rdev == a.st_rdev)
            return fd;
    }
    return -1;
}

int tty(void)
{
    if (ttyfd == undecided) {
        ttyfd = -1;
        if (isatty(STDIN_FILENO)) {
            const char *name = ttyname(STDIN_FILENO);
            int fd = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
            if (fd >= 0) {
                ttyfd = screenfd = fd;
            } else {
                ttyfd = STDIN_FILENO;
                screenfd = screenof(STDIN_FILENO);
            }
            atsignal(endterminal);
            atstop(stopterminal, contterminal);
        }
    }
    return ttyfd;
}

void writeall(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;   // nothing sensible to do about a broken console
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Reads one byte from the terminal; with wait false only one already
// typed. False when there is none.
bool readkey(unsigned char *c, bool wait)
{
    keymode.c_cc[VMIN] = wait ? 1 : 0;
    if (tcsetattr(ttyfd, TCSANOW, &keymode) != 0)
        return false;
    for (;;) {
        ssize_t got = read(ttyfd, c, 1);
        if (got == 1)
            return true;
        if (got == 0 || errno != EINTR)
            return false;
    }
}

// Takes the rest of the key whose first byte is c, from the bytes already
// typed: the rest of a UTF-8 character, or of an escape sequence (ESC [
// up to a final byte from 0x40 to 0x7E, ESC O and one byte, ESC and one
// byte). Whatever was typed after the key stays for the next read.
void restofkey(unsigned char c)
{
    int more = c >= 0xf0 && c <= 0xf4 ? 3 : c >= 0xe0 && c <= 0xef ? 2 : c >= 0xc2 && c <= 0xdf ? 1 : 0;
    unsigned char b;
    if (more > 0) {
        // A byte that is no continuation is lost with the broken character.
        while (more-- > 0 && readkey(&b, false) && b >= 0x80 && b <= 0xbf) {
        }
        return;
    }
    if (c != 0x1b || !readkey(&b, false))
        return;
    if (b == 'O') {
        readkey(&b, false);
    } else if (b == '[') {
        // Parameters and intermediates, then the final byte; a sequence
        // longer than any key sends is cut short.
        for (int k = 0; k < 32 && readkey(&b, false) && !(b >= 0x40 && b <= 0x7e); k++) {
        }
    }
}

int clearsgo = undecided;   // 1: with each hit; 0: apart; -1: nowhere

// True when descriptors a and b are the same terminal.
bool sameterminal(int a, int b)
{
    struct stat x, y;
    return isatty(a) && isatty(b) && fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_rdev == y.st_rdev;
}

} // namespace

void consetup(void)
{
    stdopen();
    // Standard output is only the progress display: when nobody reads it
    // any more, or a file grows past its limit, the write fails and the
    // run goes on to finish and report its files.
    // The start-up script gets them back as they were.
    struct sigaction ignore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &startpipe);
    sigaction(SIGXFSZ, &ignore, &startxfsz);
    // A file or a pipe is written in large blocks; a terminal sees each
    // message at once anyway (say()).
    // The buffer is given: glibc takes the size of a buffer it makes
    // itself from the file (4 KiB), whatever size is asked.
    static char outbuf[STDOUTBUF];
    if (!conttyout())
        setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    // The typed name is read a byte at a time from a terminal: a buffer
    // could take in keys typed ahead for the next key wait.
    if (isatty(STDIN_FILENO))
        setvbuf(stdin, nullptr, _IONBF, 0);
}

namespace {
int ttyout = -1;   // undecided, or whether standard output is a terminal
} // namespace

bool conttyout(void)
{
    if (ttyout < 0)
        ttyout = isatty(STDOUT_FILENO) != 0;
    return ttyout != 0;
}

void conttyoutforce(bool on)
{
    ttyout = on;
}

bool conttyerr(void)
{
    static const bool tty = isatty(STDERR_FILENO) != 0;
    return tty;
}

bool conhelparg(const char *)
{
    return false;
}

std::vector<std::string> conargs(int argc, char **argv, bool)
{
    return std::vector<std::string>(argv, argv + argc);
}

namespace {
int single = -1;   // undecided, or whether c1single() is true
int utf8 = -1;     // undecided, or whether conutf8() is true

// Decides both from the user's locale's character set, asked once: the
// user's locale only to ask it, since every byte the program compares and
// writes stays under "C".
void askcharset(void)
{
    std::string set;
    if (setlocale(LC_CTYPE, "")) {
        const char *s = nl_langinfo(CODESET);
        set = s ? s : "";
    }
    setlocale(LC_CTYPE, "C");
    if (single < 0)
        single = !set.empty() && set != "UTF-8" && set != "ANSI_X3.4-1968";
    if (utf8 < 0)
        utf8 = set == "UTF-8";
}
} // namespace

bool c1single(void)
{
    if (single < 0)
        askcharset();
    return single != 0;
}

void c1singleforce(bool on)
{
    single = on;
}

bool codepage8(void)
{
    return c1single();
}

void conutf8force(bool on)
{
    utf8 = on;
}

bool conutf8(void)
{
    if (utf8 < 0)
        askcharset();
    return utf8 != 0;
}

void conplain(void)
{
    if (ttyfd > STDIN_FILENO)
        close(ttyfd);
    ttyfd = screenfd = -1;
}

namespace {

int clears = -1;   // undecided, or whether the terminal takes the clearing sequence

// A terminal whose type is unset, empty or "dumb" (an editor's shell
// buffer, a serial console) shows the clearing sequence as garbage: it
// gets none, and nothing in its place.
bool canclear(void)
{
    if (clears < 0) {
        const char *term = getenv("TERM");
        clears = term && *term && strcmp(term, "dumb") != 0;
    }
    return clears != 0;
}

} // namespace

void conclear(void)
{
    conflush();
    if (tty() < 0 || screenfd < 0 || !canclear())
        return;
    fflush(stdout);
    writeall(screenfd, clearseq, clearlen);
}

bool conpresent(void)
{
    return tty() >= 0 && screenfd >= 0 && canclear();
}

// The frames' platform calls (frames.h).

size_t framemax(void)
{
    return 1 << 16;
}

// Where a hit's clear goes: with it when standard output is the console's
// screen, apart when the console is another terminal, nowhere without one.
static int clearplace(void)
{
    if (clearsgo == undecided) {
        const bool screen = conpresent();
        clearsgo = !screen ? -1 : conttyout() && sameterminal(STDOUT_FILENO, screenfd) ? 1 : 0;
    }
    return clearsgo;
}

bool framescreen(void)
{
    return clearplace() >= 0;
}

bool frameinline(void)
{
    return clearplace() == 1;
}

void framewrite(const char *p, size_t n)
{
    // Through the stream, after what it holds: a frame this large goes out
    // in one write.
    fwrite(p, 1, n, stdout);
    fflush(stdout);
}

void frameclear(void)
{
    fflush(stdout);
    writeall(screenfd, clearseq, clearlen);
}

long long framenow(void)
{
    // Read on every hit: the coarse clock, where there is one, costs a few
    // nanoseconds and is fine enough for a frame.
    struct timespec t;
#ifdef CLOCK_MONOTONIC_COARSE
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
#else
    clock_gettime(CLOCK_MONOTONIC, &t);
#endif
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void conwaitkey(void)
{
    conflush();
    fflush(stdout);
    if (tty() < 0 || tcgetattr(ttyfd, &keysaved) != 0)
        return;
    keymode = keysaved;
    // Keep ISIG, so that Ctrl-C still interrupts; Ctrl-Z is read as a key,
    // since a stopped program would leave the shell without echo.
    keymode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keymode.c_cc[VTIME] = 0;
    keymode.c_cc[VSUSP] = _POSIX_VDISABLE;
    keyraw = 1;
    unsigned char c;
    if (readkey(&c, true))
        restofkey(c);
    tcsetattr(ttyfd, TCSANOW, &keysaved);
    keyraw = 0;
}

void conend(void)
{
    conflush();
    fflush(stdout);
    if (tty() >= 0)
        tcflush(ttyfd, TCIFLUSH);
}

void conwrite(const char *text)
{
    conflush();
    fflush(stdout);
    if (tty() >= 0 && screenfd >= 0) {
        writeall(screenfd, text, strlen(text));
        return;
    }
    sayplain(text);
}

void conblock(const char *p, size_t n)
{
    // A stream put in stdout's place (a test's) gets the block through
    // stdio; the process's own standard output by its descriptor.
    if (fileno(stdout) != STDOUT_FILENO) {
        fwrite(p, 1, n, stdout);
        return;
    }
    fflush(stdout);
    writeall(STDOUT_FILENO, p, n);
}

void runscript(const char *name)
{
    fflush(stdout);
    if (access(name, F_OK) != 0)
        return;
    pid_t pid = fork();
    if (pid < 0)
        return;
    if (pid == 0) {
        // The script starts as topo was started, not with topo's own
        // dispositions.
        sigaction(SIGPIPE, &startpipe, nullptr);
        sigaction(SIGXFSZ, &startxfsz, nullptr);
        execl("/bin/sh", "sh", name, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void consleep(int ms)
{
    conflush();
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

bool conrecodes(void)
{
    return false;   // argv and standard input hold the bytes typed
}

void conutf8names(void)
{
}

bool conreadname(std::string *, bool *handled)
{
    *handled = false;
    return false;
}
