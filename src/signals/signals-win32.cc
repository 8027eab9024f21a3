// The signals that end the process, on Windows: Ctrl-C, Ctrl-Break and a
// termination request, as the C runtime delivers them.
#include "signals/signals.h"

#include <csignal>

#include <windows.h>

namespace {

// The C runtime cannot block a signal: while held, the handler notes it
// and returns, and holdsignals(false) lets it act. Its handler runs on a
// thread of its own, and the runtime puts SIG_DFL back before each call.
void (*volatile ending)(int);
volatile sig_atomic_t held, pending;

void holding(int sig)
{
    if (held) {
        pending = sig;
        signal(sig, holding);
        return;
    }
    ending(sig);
}

} // namespace

void catchending(void (*handler)(int))
{
    ending = handler;
    const int sigs[] = {SIGINT, SIGBREAK, SIGTERM};
    for (int sig : sigs)
        if (signal(sig, holding) == SIG_IGN)
            signal(sig, SIG_IGN);   // ignored by whoever started us: it stays so
}

void holdsignals(bool on)
{
    held = on;
    if (!on && pending && ending) {
        const int sig = pending;
        pending = 0;
        ending(sig);
    }
}

void atstop(void (*)(void), void (*)(void))
{
    // No job control here: Ctrl-C and Ctrl-Break end the process.
}

void sizelimitfails(void)
{
    // No such signal here: such a write fails anyway.
}

namespace {
// A step that makes a file and names it, and the handler's look at the
// names, one at a time: the handler runs on a thread of its own.
SRWLOCK removelock = SRWLOCK_INIT;
} // namespace

void removestart(void)
{
    AcquireSRWLockExclusive(&removelock);
}

void removeend(void)
{
    ReleaseSRWLockExclusive(&removelock);
}

void removewait(void)
{
    // Held on: the process ends by this signal, and no file is made after.
    AcquireSRWLockExclusive(&removelock);
}

void removenow(const char *path)
{
    DeleteFileA(path);
}
