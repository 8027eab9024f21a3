// Console services for Linux and other POSIX terminals.
//
// The console is the terminal on standard input, opened once more by its
// name for reading and writing on first use. Input from a file or a pipe
// means no console (a script, cron, CI), even when standard output is a
// terminal.
#include "console/console.h"
#include "console/sayplain.h"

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

void endbysignal(int sig)
{
    if (keyraw)
        tcsetattr(ttyfd, TCSANOW, &keysaved);
    // End the way the signal would have ended us, so the parent shell
    // still sees an interrupt.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Runs handler on an interrupt, a quit, a termination or a hang-up.
void catchsignals(void (*handler)(int))
{
    const int sigs[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    for (int sig : sigs) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

int tty(void)
{
    if (ttyfd == undecided) {
        const char *name = isatty(STDIN_FILENO) ? ttyname(STDIN_FILENO) : nullptr;
        ttyfd = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        if (ttyfd >= 0)
            catchsignals(endbysignal);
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
        setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

FILE *conopenread(const char *name, const char **why)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer. It matters
    // for nothing else here, since a regular file never blocks.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why)
            *why = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *fp = fdopen(fd, "rb");
    if (!fp)
        close(fd);
    return fp;
}

namespace {

// The temporary file that an interrupt must remove, or empty.
char tempname[4096];

void droptemp(int sig)
{
    if (tempname[0])
        unlink(tempname);
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

FILE *contemp(const char *path, char *tmp, size_t room)
{
    if (snprintf(tmp, room, "%s.XXXXXX", path) >= static_cast<int>(room) ||
        strlen(tmp) >= sizeof tempname) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // The handler is in place before the file exists, so no moment is left
    // in which an interrupt would leave the file behind.
    catchsignals(droptemp);
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    int fd = mkstemp(tmp);
    if (fd >= 0)
        strcpy(tempname, tmp);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0)
        return nullptr;
    struct stat st;
    mode_t mode;
    if (stat(path, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    FILE *fp = fdopen(fd, "wb");
    if (!fp) {
        int e = errno;
        close(fd);
        contempdone(nullptr, tmp, path, false);
        errno = e;
    }
    return fp;
}

bool contempdone(FILE *fp, const char *tmp, const char *path, bool keep)
{
    bool ok = true;
    int e = 0;
    if (fp) {
        if (fflush(fp) != 0 || ferror(fp) || fsync(fileno(fp)) != 0) {
            ok = false;
            e = errno;
        }
        if (fclose(fp) != 0 && ok) {
            ok = false;
            e = errno;
        }
    }
    if (ok && keep && rename(tmp, path) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok || !keep)
        unlink(tmp);
    tempname[0] = '\0';
    if (!ok)
        errno = e;
    return ok;
}

bool consamefile(FILE *fp, const char *name)
{
    struct stat a, b;
    return fstat(fileno(fp), &a) == 0 && stat(name, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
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
