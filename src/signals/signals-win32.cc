// The signals that end the process, on Windows: Ctrl-C, Ctrl-Break and a
// termination request, as the C runtime delivers them.
#include "signals/signals.h"

#include <csignal>

void catchending(void (*handler)(int))
{
    const int sigs[] = {SIGINT, SIGBREAK, SIGTERM};
    for (int sig : sigs)
        if (signal(sig, handler) == SIG_IGN)
            signal(sig, SIG_IGN);   // ignored by whoever started us: it stays so
}

void atstop(void (*)(void), void (*)(void))
{
    // No job control here: Ctrl-C and Ctrl-Break end the process.
}

void sizelimitfails(void)
{
    // No such signal here: such a write fails anyway.
}
