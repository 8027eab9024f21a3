// The clean-ups and the handler, the same on every platform.
#include "signals/signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {

char removing[REMOVESLOTS][REMOVEPATHMAX];   // each slot's file, or empty

void dropnamed(void)
{
    removewait();   // a step under way is finished first
    for (auto &path : removing)
        if (path[0])
            removenow(path);
}

} // namespace

void removeonsignal(int slot, const char *path)
{
    atsignal(dropnamed);
    char *to = removing[slot];
    if (!path) {
        to[0] = '\0';
        return;
    }
    // The last byte first, the first last: a signal between finds either
    // no name or the whole of it.
    to[0] = '\0';
    snprintf(to + 1, REMOVEPATHMAX - 1, "%s", path + (path[0] ? 1 : 0));
    to[0] = path[0];
}
