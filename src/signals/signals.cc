// The clean-ups and the handler, the same on every platform.
#include "signals/signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A clean-up: a function alone, or one with the value it was given. A
// slot whose function is null was forgotten.
struct cleanup {
    void (*volatile plain)(void);
    void (*volatile with)(void *);
    void *volatile ctx;
};
cleanup cleanups[CLEANUPMAX];
volatile sig_atomic_t ncleanups;

void ending(int sig)
{
    for (sig_atomic_t k = ncleanups; k-- > 0;) {
        if (cleanups[k].plain)
            cleanups[k].plain();
        else if (cleanups[k].with)
            cleanups[k].with(cleanups[k].ctx);
    }
    // The signal is blocked while its handler runs: with the default
    // action back, it ends the process as soon as the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

namespace {

// Takes a slot: a forgotten one, or the next.
cleanup &newslot(void)
{
    for (sig_atomic_t k = 0; k < ncleanups; k++)
        if (!cleanups[k].plain && !cleanups[k].with)
            return cleanups[k];
    if (ncleanups == CLEANUPMAX) {
        fputs("atsignal: too many clean-ups\n", stderr);
        abort();
    }
    ncleanups = ncleanups + 1;
    if (ncleanups == 1)
        catchending(ending);
    return cleanups[ncleanups - 1];
}

} // namespace

void atsignal(void (*fn)(void))
{
    for (sig_atomic_t k = 0; k < ncleanups; k++)
        if (cleanups[k].plain == fn)
            return;
    cleanup &c = newslot();
    c.plain = fn;
}

void atsignalwith(void (*fn)(void *), void *ctx)
{
    // Filled before it is live: the function last.
    holdsignals(true);
    cleanup &c = newslot();
    c.ctx = ctx;
    c.with = fn;
    holdsignals(false);
}

void forgetsignal(void (*fn)(void *), void *ctx)
{
    holdsignals(true);
    for (sig_atomic_t k = 0; k < ncleanups; k++)
        if (cleanups[k].with == fn && cleanups[k].ctx == ctx)
            cleanups[k].with = nullptr;
    holdsignals(false);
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
