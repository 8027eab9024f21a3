/*
 * Formats messages onto stdout, flushing for terminals.
 */
#include "run/console.h"

#include <cstdarg>
#include <cstdio>

void say(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    // Redirected text stays in stdio's buffer.
    if (conttyout())
        fflush(stdout);
}
