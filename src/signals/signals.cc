// The clean-ups and the handler, the same on every platform.
#include "signals/signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

void (*volatile cleanups[CLEANUPMAX])(void);
volatile sig_atomic_t ncleanups;

void ending(int sig)
{
    for (sig_atomic_t k = ncleanups; k-- > 0;)
        cleanups[k]();
    // The signal is blocked while its handler runs: with the default
    // action back, it ends the process as soon as the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void atsignal(void (*cleanup)(void))
{
    for (sig_atomic_t k = 0; k < ncleanups; k++)
        if (cleanups[k] == cleanup)
            return;
    if (ncleanups == CLEANUPMAX) {
        fputs("atsignal: too many clean-ups\n", stderr);
        abort();
    }
    cleanups[ncleanups] = cleanup;
    ncleanups = ncleanups + 1;
    if (ncleanups == 1)
        catchending(ending);
}
