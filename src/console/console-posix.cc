// Console services for Linux and other POSIX terminals, and the start-up
// script.
//
// The console is the terminal on standard input, opened once more by its
// name for reading and writing on first use. Input from a file or a pipe
// means no console (a script, cron, CI), even when standard output is a
// terminal.
#include "console/console.h"
#include "console/sayplain.h"
#include "signals/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int undecided = -2;
int ttyfd = undecided;   // the console, or -1 when there is none

// The terminal's settings from before a key wait. While a wait has the
// terminal without echo and line mode, keyraw is 1 and a signal handler
// puts these settings back before the process ends.
struct termios keysaved;
volatile sig_atomic_t keyraw = 0;

// Puts the terminal back when a signal ends the process during a key wait.
void restoreterminal(void)
{
    if (keyraw)
        tcsetattr(ttyfd, TCSANOW, &keysaved);
}

int tty(void)
{
    if (ttyfd == undecided) {
        const char *name = isatty(STDIN_FILENO) ? ttyname(STDIN_FILENO) : nullptr;
        ttyfd = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        if (ttyfd >= 0)
            atsignal(restoreterminal);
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

void consetup(void)
{
    // A descriptor that is closed now would be the next one open() hands
    // out: the dictionary would become standard input.
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    // Standard output is only the progress display: when nobody reads it
    // any more, or a file grows past its limit, the write fails and the
    // run goes on to finish and report its files.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // A file or a pipe is written in large blocks; a terminal sees each
    // message at once anyway (say()).
    if (!conttyout())
        setvbuf(stdout, nullptr, _IOFBF, STDOUTBUF);
}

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

void runscript(const char *name)
{
    fflush(stdout);
    if (access(name, F_OK) != 0)
        return;
    pid_t pid = fork();
    if (pid < 0)
        return;
    if (pid == 0) {
        execl("/bin/sh", "sh", name, static_cast<char *>(nullptr));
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
