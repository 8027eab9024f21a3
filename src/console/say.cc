// The console services that are the same on every platform.
#include "console/console.h"
#include "console/sayplain.h"

#include <cstdarg>
#include <cstdio>

void say(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    if (conttyout())
        fflush(stdout);
}

void sayraw(const char *p, size_t n)
{
    fwrite(p, 1, n, stdout);
    if (conttyout())
        fflush(stdout);
}

void sayplain(const char *text)
{
    for (const char *p = text; *p; p++)
        if (!(p[0] == '\r' && p[1] == '\n'))
            putchar(static_cast<unsigned char>(*p));
    fflush(stdout);
}
