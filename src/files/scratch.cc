// The file services that are the same on every platform.
#include "files/files.h"

#include <cerrno>

// Copies standard input in 64 KiB blocks to a scratch file the caller must close.
FILE *stdincopy(void)
{
    stdbinary(stdin);
    FILE *scratch = scratchfile();
    if (!scratch)
        return nullptr;
    char buf[1 << 16];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, stdin)) > 0)
        if (fwrite(buf, 1, got, scratch) != got) {
            // fclose() may change errno, which the caller reports.
            const int e = errno;
            fclose(scratch);
            errno = e;
            return nullptr;
        }
    // fread() gives 0 at an error too, and buffered writes may fail only when flushed.
    if (ferror(stdin) || fflush(scratch) != 0) {
        const int e = errno;
        fclose(scratch);
        errno = e;
        return nullptr;
    }
    rewind(scratch);
    return scratch;
}
