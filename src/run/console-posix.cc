// Console services for Linux and other POSIX terminals.
//
// "The console" is the controlling terminal, /dev/tty, decided once on first
// use. With no controlling terminal (a script, cron, CI) key waits return at
// once, clearing writes nothing and direct writes go to standard output, so
// such a run never hangs and never prints escape sequences.
#include "run/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int undecided = -2;
int ttyfd = undecided;   // the controlling terminal, or -1 when there is none

// The terminal's settings from before a key wait. While a wait has the
// terminal without echo and line mode, keyraw is 1 and a signal handler
// puts these settings back before the process ends.
struct termios keysaved;
volatile sig_atomic_t keyraw = 0;

void endbysignal(int sig)
{
    if (keyraw)
        tcsetattr(ttyfd, TCSANOW, &keysaved);
    // End the way the signal would have ended us, so the parent shell
    // still sees an interrupt.
    signal(sig, SIG_DFL);
    raise(sig);
}

int tty(void)
{
    if (ttyfd == undecided) {
        ttyfd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ttyfd >= 0) {
            const int sigs[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
            for (int sig : sigs) {
                struct sigaction sa;
                memset(&sa, 0, sizeof sa);
                sa.sa_handler = endbysignal;
                sigemptyset(&sa.sa_mask);
                sigaction(sig, &sa, nullptr);
            }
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

} // namespace

bool conttyout(void)
{
    static const bool out = isatty(STDOUT_FILENO) != 0;
    return out;
}

void conplain(void)
{
    if (ttyfd >= 0)
        close(ttyfd);
    ttyfd = -1;
}

void conclear(void)
{
    if (tty() < 0)
        return;
    fflush(stdout);
    // Cursor home, then erase the whole display.
    static const char clear[] = "\033[H\033[2J";
    writeall(ttyfd, clear, sizeof clear - 1);
}

void conwaitkey(void)
{
    fflush(stdout);
    if (tty() < 0)
        return;
    if (tcgetattr(ttyfd, &keysaved) != 0)
        return;
    struct termios raw = keysaved;
    // Keep ISIG, so that Ctrl-C still interrupts; Ctrl-Z is read as a key,
    // since a stopped program would leave the shell without echo.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    keyraw = 1;
    if (tcsetattr(ttyfd, TCSANOW, &raw) == 0) {
        char key[32];
        while (read(ttyfd, key, 1) < 0 && errno == EINTR) {
        }
        // A function or arrow key sends several bytes at once; take them
        // all, or the rest would turn up in the next typed line.
        raw.c_cc[VMIN] = 0;
        if (tcsetattr(ttyfd, TCSANOW, &raw) == 0)
            while (read(ttyfd, key, sizeof key) > 0) {
            }
    }
    tcsetattr(ttyfd, TCSANOW, &keysaved);
    keyraw = 0;
}

void conwrite(const char *text)
{
    fflush(stdout);
    if (tty() >= 0) {
        writeall(ttyfd, text, strlen(text));
        return;
    }
    sayplain(text);
}

void conscript(void)
{
    fflush(stdout);
    if (access("topo.bat", F_OK) != 0)
        return;
    pid_t pid = fork();
    if (pid < 0)
        return;
    if (pid == 0) {
        execl("/bin/sh", "sh", "topo.bat", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void consleep(int ms)
{
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}
