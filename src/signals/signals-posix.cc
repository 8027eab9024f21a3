// The signals that end the process, and those that stop it, on POSIX
// systems.
#include "signals/signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

// Every signal whose default action ends the process and that a program
// may catch. The real-time signals follow, from SIGRTMIN on: the C library
// keeps those below it for itself.
const int endingsigs[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

const int stoppingsigs[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Installs handler for sig, unless whoever started us ignores it.
void catchone(int sig, void (*handler)(int))
{
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return;   // ignored: it stays so
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigfillset(&sa.sa_mask);   // one handler at a time, SIGTTOU blocked too
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void (*volatile onstop)(void);
void (*volatile oncont)(void);

// Stops the process as the signal would have, with onstop() run first;
// when it goes on, the handler is back for the next time.
void stopping(int sig)
{
    const int e = errno;
    if (onstop)
        onstop();
    signal(sig, SIG_DFL);
    sigset_t one, old;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, &old);
    raise(sig);   // stopped here until SIGCONT
    sigprocmask(SIG_SETMASK, &old, nullptr);
    catchone(sig, stopping);
    // Going on, whether a SIGCONT came or the stop never happened: the
    // kernel drops it for a process group with no parent in the session
    // (topo leading its own session, in tmux or xterm -e), and then no
    // SIGCONT follows to take the terminal up again.
    if (oncont)
        oncont();
    errno = e;
}

void continuing(int)
{
    const int e = errno;
    if (oncont)
        oncont();
    errno = e;
}

} // namespace

void catchending(void (*handler)(int))
{
    for (int sig : endingsigs)
        catchone(sig, handler);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        catchone(sig, handler);
#endif
}

void atstop(void (*stop)(void), void (*cont)(void))
{
    if (onstop)
        return;
    onstop = stop;
    oncont = cont;
    for (int sig : stoppingsigs)
        catchone(sig, stopping);
    catchone(SIGCONT, continuing);
}

void sizelimitfails(void)
{
    signal(SIGXFSZ, SIG_IGN);
}

void holdsignals(bool on)
{
    // Every signal: SIGKILL and SIGSTOP cannot be held, and are no
    // clean-up's.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(on ? SIG_BLOCK : SIG_UNBLOCK, &all, nullptr);
}

namespace {
sigset_t removemask;   // the signals before removestart()
} // namespace

void removestart(void)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &removemask);
}

void removeend(void)
{
    sigprocmask(SIG_SETMASK, &removemask, nullptr);
}

void removewait(void)
{
    // A handler runs between two steps of the program's own thread: there
    // is no step under way to wait for.
}

void removenow(const char *path)
{
    unlink(path);
}
