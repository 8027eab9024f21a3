// The file services for Linux and other POSIX systems.
#include "files/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "signals/signals.h"

FILE *openread(const char *name, const char **why)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer. It matters
    // for nothing else here, since a regular file never blocks.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = strerror(errno);
        return nullptr;
    }
    struct stat st;
    const char *bad = nullptr;
    int flags;
    if (fstat(fd, &st) != 0)
        bad = strerror(errno);
    else if (!S_ISREG(st.st_mode))
        bad = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    else if ((flags = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        bad = strerror(errno);
    FILE *fp = bad ? nullptr : fdopen(fd, "rb");
    if (!fp) {
        if (why)
            *why = bad ? bad : strerror(errno);
        close(fd);
    }
    return fp;
}

namespace {

// The temporary file that an interrupt must remove, or empty.
char tempname[PATHMAX];

void droptemp(void)
{
    if (tempname[0])
        unlink(tempname);
}

} // namespace

FILE *tempcreate(const char *path, char *tmp, size_t room)
{
    if (snprintf(tmp, room, "%s.XXXXXX", path) >= static_cast<int>(room) ||
        strlen(tmp) >= sizeof tempname) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // The clean-up is in place before the file exists, and signals wait
    // while it is made, so no moment is left in which a signal would leave
    // the file behind.
    atsignal(droptemp);
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    int fd = mkstemp(tmp);
    if (fd >= 0)
        strcpy(tempname, tmp);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0)
        return nullptr;
    struct stat st;
    mode_t mode;
    if (stat(path, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    FILE *fp = fdopen(fd, "wb");
    if (!fp) {
        int e = errno;
        close(fd);
        tempdone(nullptr, tmp, path, false);
        errno = e;
    }
    return fp;
}

bool tempdone(FILE *fp, const char *tmp, const char *path, bool keep)
{
    bool ok = true;
    int e = 0;
    if (fp) {
        if (fflush(fp) != 0 || ferror(fp) || fsync(fileno(fp)) != 0) {
            ok = false;
            e = errno;
        }
        if (fclose(fp) != 0 && ok) {
            ok = false;
            e = errno;
        }
    }
    if (ok && keep && rename(tmp, path) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok || !keep)
        unlink(tmp);
    tempname[0] = '\0';
    if (!ok)
        errno = e;
    return ok;
}

bool samefile(FILE *fp, const char *name)
{
    struct stat a, b;
    return fstat(fileno(fp), &a) == 0 && stat(name, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}
