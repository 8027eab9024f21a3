#include "session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#if defined(TOPO_HAVE_PTY_H)
#include <pty.h>
#elif defined(TOPO_HAVE_UTIL_H)
#include <util.h>
#else
#include <libutil.h>
#endif
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

const char *topopath = TOPO_EXE;

namespace {

// In a new process about to start a program: the signals this test program
// ignores go back to their default, as when a shell starts it; then
// inchild, when given, changes what the test needs.
void asfromashell(void (*inchild)(void))
{
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (inchild)
        inchild();
}

using clock_type = std::chrono::steady_clock;

int msleft(clock_type::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads what is there within ms; returns false at the end of the output.
bool readsome(session &s, int ms)
{
    struct pollfd p = {s.fd, POLLIN, 0};
    int r = poll(&p, 1, ms);
    if (r <= 0)
        return true;
    char buf[4096];
    ssize_t n = read(s.fd, buf, sizeof buf);
    if (n > 0) {
        if (!s.pty) {
            s.out.append(buf, static_cast<size_t>(n));
            return true;
        }
        // A terminal turns each LF into CR LF; the screen shows the same
        // with LF alone, and the tests compare with the program's text.
        for (ssize_t i = 0; i < n; i++) {
            if (buf[i] == '\r') {
                s.crs += '\r';
                continue;
            }
            if (buf[i] != '\n')
                s.out += s.crs;
            s.crs.clear();
            s.out += buf[i];
        }
        return true;
    }
    return n < 0 && errno == EINTR;   // EIO on a terminal means all closed
}

// A new process on a new pseudo-terminal of 40 lines of 100 columns, which
// it leads as its controlling terminal, with TERM as the test wants it;
// s.pid is 0 in the new process.
bool forkterminal(session &s)
{
    struct winsize ws = {};
    ws.ws_row = 40;
    ws.ws_col = 100;
    s.pid = forkpty(&s.fd, nullptr, nullptr, &ws);
    s.pty = s.pid > 0;
    if (s.pid == 0) {
        if (sessionterm)
            setenv("TERM", sessionterm, 1);
        else
            unsetenv("TERM");
    }
    return s.pid >= 0;
}

} // namespace

const char *sessionterm = "xterm";

bool ptyavailable(void)
{
    static const int can = [] {
        const int fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd < 0)
            return 0;
        close(fd);
        return 1;
    }();
    return can != 0;
}

bool startpty(session &s, const std::string &dir, const char *infile)
{
    if (!forkterminal(s))
        return false;
    if (s.pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (infile) {
            int fd = open(infile, O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0)
                _exit(127);
            close(fd);
        }
        execl(topopath, "topo", static_cast<char *>(nullptr));
        _exit(127);
    }
    return true;
}

namespace {

// In a child: the program path with args, in folder dir; never returns.
[[noreturn]] void execin(const std::string &dir, const std::string &path, const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    if (chdir(dir.c_str()) == 0)
        execv(path.c_str(), argv.data());
    _exit(127);
}

} // namespace

bool startptyrun(session &s, const std::string &dir, const std::string &path, const std::vector<std::string> &args)
{
    if (!forkterminal(s))
        return false;
    if (s.pid == 0)
        execin(dir, path, args);
    return true;
}

namespace {

// The job shell of startjob(), in the session leader on the terminal: never
// returns.
[[noreturn]] void jobshell(const std::string &dir, void (*inchild)(void), int report)
{
    int go[2];
    if (pipe(go) != 0)
        _exit(127);
    pid_t job = fork();
    if (job < 0)
        _exit(127);
    if (job == 0) {
        setpgid(0, 0);
        char c;
        close(go[1]);
        if (read(go[0], &c, 1) != 0)   // the terminal is ours once the shell closes it
            _exit(127);
        signal(SIGTTOU, SIG_DFL);
        asfromashell(inchild);
        if (chdir(dir.c_str()) == 0)
            execl(topopath, "topo", static_cast<char *>(nullptr));
        _exit(127);
    }
    signal(SIGTTOU, SIG_IGN);
    setpgid(job, job);
    tcsetpgrp(0, job);
    close(go[0]);
    close(go[1]);
    if (write(report, &job, sizeof job) != sizeof job)
        _exit(127);
    close(report);
    int status;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    // What was typed and not read: a shell would take it as a command.
    tcsetpgrp(0, getpgrp());
    struct termios was, t;
    tcgetattr(0, &was);
    t = was;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &t);
    char left[256];
    ssize_t n = read(0, left, sizeof left);
    tcsetattr(0, TCSANOW, &was);
    std::string said = "shell got: [" + std::string(left, n > 0 ? static_cast<size_t>(n) : 0) + "]\n";
    if (write(1, said.data(), said.size()) < 0)
        _exit(127);
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

} // namespace

bool startjob(session &s, const std::string &dir, void (*inchild)(void))
{
    int report[2];
    if (pipe(report) != 0 || !forkterminal(s))
        return false;
    if (s.pid == 0) {
        close(report[0]);
        jobshell(dir, inchild, report[1]);
    }
    close(report[1]);
    bool got = read(report[0], &s.job, sizeof s.job) == sizeof s.job;
    close(report[0]);
    return got;
}

bool startplain(session &s, const std::string &dir, const std::string &input,
                void (*inchild)(void))
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return false;
    // The input goes into the pipe before the program starts, so that a
    // program that ends without reading it (no dictionary, a folder in its
    // place) cannot make the write fail; a pipe holds 64 KiB, far more than
    // any test types.
    signal(SIGPIPE, SIG_IGN);
    if (input.size() > 65536 || write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return false;
    s.pid = fork();
    if (s.pid < 0)
        return false;
    if (s.pid == 0) {
        setsid();   // no controlling terminal from here on
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        asfromashell(inchild);
        if (chdir(dir.c_str()) == 0)
            execl(topopath, "topo", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    s.fd = out[0];
    close(in[1]);
    s.infd = -1;
    return true;
}

bool waitfor(session &s, const std::string &text, int ms)
{
    auto end = clock_type::now() + std::chrono::milliseconds(ms);
    for (;;) {
        size_t at = s.out.find(text, s.mark);
        if (at != std::string::npos) {
            s.mark = at + text.size();
            return true;
        }
        if (msleft(end) == 0 || !readsome(s, msleft(end)))
            return s.out.find(text, s.mark) != std::string::npos;
    }
}

void drain(session &s)
{
    for (size_t before = s.out.size() + 1; s.out.size() != before;) {
        before = s.out.size();
        if (!readsome(s, 0))
            break;
    }
}

void sendkeys(session &s, const std::string &keys)
{
    if (write(s.fd, keys.data(), keys.size()) < 0) {
    }
}

bool waitexit(session &s, int ms)
{
    auto end = clock_type::now() + std::chrono::milliseconds(ms);
    while (msleft(end) > 0 && readsome(s, msleft(end))) {
    }
    bool ended = waitpid(s.pid, &s.status, WNOHANG) == s.pid;
    if (!ended) {
        // A program that closed its output may still be on its way out.
        while (msleft(end) > 0 && !ended) {
            usleep(10000);
            ended = waitpid(s.pid, &s.status, WNOHANG) == s.pid;
        }
    }
    if (!ended) {
        kill(s.pid, SIGKILL);
        waitpid(s.pid, &s.status, 0);
    }
    return ended;
}

bool ttysane(const session &s)
{
    struct termios t;
    if (tcgetattr(s.fd, &t) != 0)
        return false;
    return (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
}

bool waitkeymode(const session &s, int ms)
{
    auto end = clock_type::now() + std::chrono::milliseconds(ms);
    for (;;) {
        struct termios t;
        if (tcgetattr(s.fd, &t) == 0 && !(t.c_lflag & ICANON))
            return true;
        if (msleft(end) == 0)
            return false;
        usleep(2000);
    }
}

int runcommand(const std::string &path, const std::vector<std::string> &args,
               const std::string &dir, std::string *out, std::string *err,
               void (*inchild)(void))
{
    int o[2], e[2];
    if (pipe(o) != 0 || pipe(e) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(o[1], 1);
        dup2(e[1], 2);
        close(o[0]);
        close(e[0]);
        asfromashell(inchild);
        execin(dir, path, args);
    }
    close(o[1]);
    close(e[1]);
    out->clear();
    err->clear();
    // Both pipes at once, so that neither can fill up and stall the other.
    struct pollfd p[2] = {{o[0], POLLIN, 0}, {e[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && poll(p, 2, 30000) > 0) {
        for (int k = 0; k < 2; k++) {
            if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t n = read(p[k].fd, buf, sizeof buf);
            if (n > 0) {
                (k == 0 ? out : err)->append(buf, static_cast<size_t>(n));
            } else {
                close(p[k].fd);
                p[k].fd = -1;
                open--;
            }
        }
    }
    int status;
    waitpid(pid, &status, 0);
    return status;
}
