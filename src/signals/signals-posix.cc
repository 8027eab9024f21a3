// The signals that end the process, on POSIX systems.
#include "signals/signals.h"

#include <csignal>
#include <cstring>

void catchending(void (*handler)(int))
{
    const int sigs[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    for (int sig : sigs) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;   // ignored by whoever started us: it stays so
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = handler;
        sigfillset(&sa.sa_mask);   // one clean-up at a time
        sigaction(sig, &sa, nullptr);
    }
}
