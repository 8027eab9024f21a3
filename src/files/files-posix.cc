// The file services for Linux and other POSIX systems.
#include "files/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <chrono>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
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

bool replacetarget(const char *path, char *target, size_t room, const char **why)
{
    struct stat st;
    if (lstat(path, &st) != 0) {
        if (errno != ENOENT) {
            *why = strerror(errno);
            return false;
        }
        if (snprintf(target, room, "%s", path) >= static_cast<int>(room)) {
            *why = strerror(ENAMETOOLONG);
            return false;
        }
        return true;   // a new file
    }
    if (S_ISLNK(st.st_mode)) {
        // What the link leads to decides, whatever the path there: a link
        // to a pipe (/proc/self/fd/1) or to a device is no file to replace.
        if (stat(path, &st) != 0) {
            *why = errno == ENOENT ? "a link to nothing" : strerror(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            *why = S_ISDIR(st.st_mode) ? "is a directory" : notplainwhy;
            return false;
        }
        char *real = realpath(path, nullptr);
        if (!real) {
            *why = strerror(errno);
            return false;
        }
        const bool fits = snprintf(target, room, "%s", real) < static_cast<int>(room);
        free(real);
        if (!fits || stat(target, &st) != 0) {
            *why = strerror(fits ? errno : ENAMETOOLONG);
            return false;
        }
    } else if (snprintf(target, room, "%s", path) >= static_cast<int>(room)) {
        *why = strerror(ENAMETOOLONG);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? "is a directory" : notplainwhy;
        return false;
    }
    if (st.st_nlink > 1) {
        *why = "has other names (hard links), which would keep the old text";
        return false;
    }
    return true;
}

FILE *tempcreate(const char *target, const char *prefix, char *tmp, size_t room)
{
    const char *slash = strrchr(target, '/');
    const int dirlen = slash ? static_cast<int>(slash - target) + 1 : 0;
    if (snprintf(tmp, room, "%.*s%s-XXXXXX", dirlen, target, prefix) >= static_cast<int>(room) ||
        strlen(tmp) >= size_t{REMOVEPATHMAX}) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // Signals wait while the file is made and named for the clean-up, so
    // no moment is left in which a signal would leave it behind.
    removeonsignal(0, nullptr);
    removestart();
    int fd = mkstemp(tmp);
    if (fd >= 0)
        removeonsignal(0, tmp);
    removeend();
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (stat(target, &st) == 0) {
        // The owner first: a change of owner may clear the mode's set-id bits.
        mode_t mode = st.st_mode & 07777;
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not this user's to give: the file stays this user's, and a
            // set-id bit would now run as this user or this group.
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
            if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
                // Nor the group: it stays this user's group.
            }
        }
        fchmod(fd, mode);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE *fp = fdopen(fd, "wb");
    if (!fp) {
        int e = errno;
        close(fd);
        tempdone(nullptr, tmp, target, false);
        errno = e;
    }
    return fp;
}

FILE *scratchfile(void)
{
    return tmpfile();
}

int stdopen(void)
{
    // A descriptor that is closed now would be the next one open() hands
    // out: the dictionary would become standard input.
    int closed = 0;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        closed |= 1 << fd;
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    return closed;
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
    removeonsignal(0, nullptr);
    if (!ok)
        errno = e;
    return ok;
}

const char notplainwhy[] = "not a plain file";
const char dictwhy[] = "it is the dictionary";

namespace {

// Opens name for writing without following a link at its last component,
// without blocking on a FIFO, and without emptying anything yet.
int openwrite(const char *name, int excl)
{
    return open(name, O_WRONLY | O_CREAT | excl | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
}

// What name is, not followed: 'l' a symbolic link, 'f' a regular file,
// 'o' something else, 0 nothing.
char kindof(const char *name)
{
    struct stat st;
    if (lstat(name, &st) != 0)
        return 0;
    return S_ISLNK(st.st_mode) ? 'l' : S_ISREG(st.st_mode) ? 'f' : 'o';
}

} // namespace

FILE *createresult(const char *name, const char **why, FILE *dict)
{
    int fd = openwrite(name, 0);
    bool replace = false;
    if (fd < 0) {
        const int e = errno;
        const char kind = kindof(name);
        if (kind == 'o') {
            // A FIFO without a reader (ENXIO), a folder (EISDIR), ...
            *why = notplainwhy;
            return nullptr;
        }
        if (kind != 'l') {
            *why = strerror(e);
            errno = e;   // kept for the caller: EMFILE asks it to make room
            return nullptr;
        }
        replace = true;   // a symbolic link, dangling or not
    } else {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            *why = strerror(errno);
            close(fd);
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            *why = notplainwhy;
            close(fd);
            return nullptr;
        }
        struct stat d;
        if (st.st_nlink > 1) {
            replace = true;   // emptying it would empty its other names
            close(fd);
        } else if (dict && fstat(fileno(dict), &d) == 0 && d.st_dev == st.st_dev && d.st_ino == st.st_ino) {
            // The dictionary's own name is a link to this one: emptying it
            // would empty the dictionary.
            *why = dictwhy;
            close(fd);
            return nullptr;
        }
    }
    if (replace) {
        if (unlink(name) != 0 || (fd = openwrite(name, O_EXCL)) < 0) {
            *why = strerror(errno);
            return nullptr;
        }
    }
    int flags = fcntl(fd, F_GETFL);
    FILE *fp = nullptr;
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && ftruncate(fd, 0) == 0)
        fp = fdopen(fd, "wb");
    if (!fp) {
        *why = strerror(errno);
        close(fd);
    }
    return fp;
}

namespace {

// When the file was last changed, in nanoseconds: the field is spelt
// st_mtim on Linux and in POSIX 2008, st_mtimespec on macOS and the BSDs;
// where CMake found neither, whole seconds.
long long mtimeof(const struct stat &s)
{
#if defined(TOPO_STAT_MTIM)
    return static_cast<long long>(s.st_mtim.tv_sec) * 1000000000LL + s.st_mtim.tv_nsec;
#elif defined(TOPO_STAT_MTIMESPEC)
    return static_cast<long long>(s.st_mtimespec.tv_sec) * 1000000000LL + s.st_mtimespec.tv_nsec;
#else
    return static_cast<long long>(s.st_mtime) * 1000000000LL;
#endif
}

} // namespace

bool stampof(FILE *fp, filestamp *st)
{
    struct stat s;
    if (fstat(fileno(fp), &s) != 0)
        return false;
    st->size = static_cast<long long>(s.st_size);
    st->mtime = mtimeof(s);
    return true;
}

bool makefolder(const char *path, bool links, const char **why)
{
    if (mkdir(path, 0777) == 0)
        return true;
    if (errno != EEXIST) {
        *why = strerror(errno);
        return false;
    }
    struct stat st;
    if ((links ? stat(path, &st) : lstat(path, &st)) != 0) {
        *why = strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *why = "a symbolic link";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = "not a folder";
        return false;
    }
    return true;
}

FILE *appendresult(const char *path, const char **why)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? "a symbolic link" : strerror(errno);
        return nullptr;
    }
    struct stat st;
    int flags;
    FILE *fp = nullptr;
    if (fstat(fd, &st) != 0)
        *why = strerror(errno);
    else if (!S_ISREG(st.st_mode) || st.st_nlink > 1)
        *why = notplainwhy;
    else if ((flags = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        *why = strerror(errno);
    else if (!(fp = fdopen(fd, "ab")))
        *why = strerror(errno);
    if (!fp)
        close(fd);
    return fp;
}

namespace {

// The descriptors open now, counted in /proc/self/fd or /dev/fd (the
// folder's own descriptor not counted); -1 where neither can be read.
long openfiles(void)
{
    for (const char *dir : {"/proc/self/fd", "/dev/fd"}) {
        DIR *d = opendir(dir);
        if (!d)
            continue;
        long n = 0;
        while (const struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                n++;
        closedir(d);
        return n > 0 ? n - 1 : 0;
    }
    return -1;
}

} // namespace

int streamsleft(void)
{
    // A margin of 8 beside the descriptors open now covers a scratch copy,
    // a folder being read and what the C library opens itself; where they
    // cannot be counted, 16 beside the limit covers the standard three and
    // the dictionary too, and an open that fails says the rest.
    struct rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
        return 1000;
    const long open = openfiles();
    const long left = static_cast<long>(r.rlim_cur) - (open >= 0 ? open + 8 : 16);
    return left < 1 ? 1 : left > 100000 ? 100000 : static_cast<int>(left);
}

char pathkind(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return 0;
    if (S_ISLNK(st.st_mode))
        return 'l';
    if (S_ISDIR(st.st_mode))
        return 'd';
    return S_ISREG(st.st_mode) ? 'f' : 'o';
}

bool isstdout(const char *path)
{
    struct stat a, b;
    return stat(path, &a) == 0 && fstat(STDOUT_FILENO, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isopenfile(const char *path, FILE *fp)
{
    struct stat a, b;
    return fp && lstat(path, &a) == 0 && fstat(fileno(fp), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool folderlist(const char *path, std::vector<folderentry> *out, const char **why)
{
    DIR *d = opendir(path);
    if (!d) {
        *why = strerror(errno);
        return false;
    }
    errno = 0;
    while (const struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        const std::string full = std::string(path) + "/" + e->d_name;
        const char kind = pathkind(full.c_str());
        out->push_back({e->d_name, kind ? kind : 'o'});
        errno = 0;
    }
    const int e = errno;
    closedir(d);
    if (e != 0) {
        *why = strerror(e);
        return false;
    }
    return true;
}

bool renamepath(const char *from, const char *to)
{
    // rename() would replace an empty folder or a file at to: ask first,
    // so a name in the way is never lost. What comes between the look and
    // the rename is the caller's own folder.
    if (pathkind(to) != 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from, to) == 0;
}

bool exchangepaths(const char *a, const char *b)
{
#if defined(RENAME_EXCHANGE)
    return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0;
#else
    (void)a;
    (void)b;
    errno = ENOSYS;
    return false;
#endif
}

namespace {

// The entries of the open folder d, "." and ".." left out, from its start;
// false, with errno, when it cannot be read.
bool entriesof(DIR *d, std::vector<std::string> *names)
{
    rewinddir(d);
    errno = 0;
    while (const struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names->push_back(e->d_name);
        errno = 0;
    }
    return errno == 0;
}

// The first entry of the open folder fd that is not a regular file keep()
// accepts, into *foreign; false when there is none.
bool firstforeign(int fd, const std::vector<std::string> &names, bool (*keep)(const char *), std::string *foreign)
{
    for (const std::string &n : names) {
        struct stat st;
        if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || !keep(n.c_str())) {
            *foreign = n;
            return true;
        }
    }
    return false;
}

} // namespace

dropped dropresults(const char *path, bool (*keep)(const char *name), std::string *foreign)
{
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT)
            return dropped::missing;
        errno = e;
        return e == ELOOP || e == ENOTDIR ? dropped::notfolder : dropped::failed;
    }
    // The one descriptor: the listing reads it, the removals go through it.
    DIR *d = fdopendir(fd);
    if (!d) {
        const int e = errno;
        close(fd);
        errno = e;
        return dropped::failed;
    }
    std::vector<std::string> names;
    dropped r = dropped::gone;
    int e = 0;
    if (!entriesof(d, &names)) {
        e = errno;
        r = dropped::failed;
    } else if (firstforeign(fd, names, keep, foreign)) {
        r = dropped::foreign;
    } else {
        for (const std::string &n : names) {
            if (unlinkat(fd, n.c_str(), 0) != 0 && errno != ENOENT) {
                e = errno;
                r = dropped::failed;
                *foreign = n;
                break;
            }
        }
    }
    // rmdir() never follows a link at path: what was put there meanwhile
    // is left, and so is a folder in which something came.
    if (r == dropped::gone && rmdir(path) != 0) {
        e = errno;
        r = dropped::failed;
        foreign->clear();
        names.clear();
        if ((e == ENOTEMPTY || e == EEXIST) && entriesof(d, &names) && !names.empty()) {
            *foreign = names[0];
            r = dropped::foreign;
        }
    }
    closedir(d);
    errno = e;
    return r;
}

bool removeitself(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return false;
    return (S_ISDIR(st.st_mode) ? rmdir(path) : unlink(path)) == 0;
}

bool takelock(const char *path, bool create, bool wait, filelock *l)
{
    const int fd = open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0)
        return false;
    struct stat st;
    int e = 0;
    if (fstat(fd, &st) != 0)
        e = errno;
    else if (!S_ISREG(st.st_mode))
        e = EINVAL;
    else
        while (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
            if (errno != EINTR) {
                e = errno;
                break;
            }
        }
    if (e != 0) {
        close(fd);
        errno = e;
        return false;
    }
    l->handle = fd;
    return true;
}

void droplock(filelock *l, const char *path, bool remove)
{
    if (l->handle < 0)
        return;
    if (remove)
        unlink(path);
    close(static_cast<int>(l->handle));   // the lock goes with the descriptor
    l->handle = -1;
}

bool lockfolder(const heldfolder &dir, const char *, filelock *l)
{
    const int fd = static_cast<int>(dir.handle);
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    l->handle = fd;
    l->borrowed = true;
    return true;
}

void unlockfolder(filelock *l)
{
    if (l->handle >= 0) {
        if (l->borrowed)
            flock(static_cast<int>(l->handle), LOCK_UN);
        else
            close(static_cast<int>(l->handle));
    }
    l->handle = -1;
}

bool removefile(const char *path)
{
    return unlink(path) == 0;
}

bool removefolder(const char *path)
{
    return rmdir(path) == 0;
}

bool samename(const char *a, const char *b)
{
    return strcmp(a, b) == 0;
}

long processid(void)
{
    return static_cast<long>(getpid());
}

bool processgone(long pid)
{
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

unsigned long long randomid(void)
{
    unsigned long long r = 0;
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (read(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r))
            r = 0;
        close(fd);
    }
    const unsigned long long t = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return r ^ (t * 0x9e3779b97f4a7c15ull) ^ static_cast<unsigned long long>(getpid()) << 40;
}

void stdbinary(FILE *)
{
    // A stream carries bytes as they are here.
}

namespace {

// Fills the identity of h from its descriptor; false, with errno.
bool identify(heldfolder *h)
{
    struct stat st;
    if (fstat(static_cast<int>(h->handle), &st) != 0)
        return false;
    h->dev = static_cast<unsigned long long>(st.st_dev);
    h->ino = static_cast<unsigned long long>(st.st_ino);
    return true;
}

int fdof(const heldfolder &h)
{
    return static_cast<int>(h.handle);
}

// A descriptor made into a stream for writing: non-blocking mode off, a
// regular file with no other name only. -1 closes it and fails.
FILE *writestream(int fd, const char *mode, const char **why)
{
    struct stat st;
    int flags;
    FILE *fp = nullptr;
    int e = 0;
    if (fstat(fd, &st) != 0)
        e = errno;
    else if (!S_ISREG(st.st_mode) || st.st_nlink > 1)
        e = EPERM, *why = notplainwhy;
    else if ((flags = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        e = errno;
    else if (!(fp = fdopen(fd, mode)))
        e = errno;
    if (!fp) {
        if (e != EPERM)
            *why = strerror(e);
        close(fd);
        errno = e;
    }
    return fp;
}

} // namespace

bool holdfolder(const char *path, heldfolder *h, const char **why)
{
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ENOTDIR ? "not a folder" : strerror(errno);
        return false;
    }
    h->handle = fd;
    h->path = path;
    if (!identify(h)) {
        *why = strerror(errno);
        letgo(h);
        return false;
    }
    return true;
}

bool buildfolder(const heldfolder &top, const char *name, heldfolder *h, const char **why)
{
    if (mkdirat(fdof(top), name, 0777) != 0) {
        *why = strerror(errno);
        return false;
    }
    // O_NOFOLLOW: what stands at the name between the two calls may be a
    // link someone put there; then it is not the folder made here, and the
    // identity check below says so.
    const int fd = openat(fdof(top), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        *why = e == ELOOP || e == ENOTDIR ? "replaced while it was made" : strerror(e);
        errno = e;
        return false;
    }
    h->handle = fd;
    h->path = top.path + "/" + name;
    if (!identify(h)) {
        const int e = errno;
        *why = strerror(e);
        letgo(h);
        errno = e;
        return false;
    }
    return true;
}

void letgo(heldfolder *h)
{
    if (h->handle >= 0)
        close(fdof(*h));
    h->handle = -1;
}

namespace {

// The folder name of top opened, never through a link, when it is the
// folder h was; -1, with errno, otherwise.
int reopen(const heldfolder &top, const char *name, const heldfolder &h)
{
    const int fd = openat(fdof(top), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == h.dev &&
        static_cast<unsigned long long>(st.st_ino) == h.ino)
        return fd;
    close(fd);
    errno = ESTALE;
    return -1;
}

} // namespace

const char movedwhy[] = "the folder being built was moved or replaced; nothing swapped in";

bool rehold(const heldfolder &top, const char *name, heldfolder *h, const char **why)
{
    if (h->handle >= 0)
        return true;
    const int fd = reopen(top, name, *h);
    if (fd < 0) {
        const int e = errno;
        *why = e == ESTALE || e == ENOENT || e == ELOOP || e == ENOTDIR ? movedwhy : strerror(e);
        errno = e;
        return false;
    }
    h->handle = fd;
    return true;
}

bool holdsat(const heldfolder &top, const char *name, const heldfolder &h)
{
    struct stat st;
    return fstatat(fdof(top), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           static_cast<unsigned long long>(st.st_dev) == h.dev && static_cast<unsigned long long>(st.st_ino) == h.ino;
}

FILE *createin(const heldfolder &h, const char *name, const char **why)
{
    const int fd = openat(fdof(h), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = strerror(errno);
        return nullptr;
    }
    return writestream(fd, "wb", why);
}

FILE *appendin(const heldfolder &h, const char *name, const char **why)
{
    const int fd = openat(fdof(h), name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        *why = e == ELOOP ? "a symbolic link" : strerror(e);
        errno = e;
        return nullptr;
    }
    return writestream(fd, "ab", why);
}

bool syncopen(FILE *fp)
{
    return fflush(fp) == 0 && fsync(fileno(fp)) == 0;
}

bool syncin(const heldfolder &h, const char *name)
{
    const int fd = openat(fdof(h), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    const int e = errno;
    close(fd);
    errno = e;
    return ok;
}

bool syncfolder(const heldfolder &h)
{
    // Some file systems cannot sync a folder (EINVAL): what they keep of
    // its entries reaches the disk their own way.
    return fsync(fdof(h)) == 0 || errno == EINVAL;
}

bool renamein(const heldfolder &top, const char *from, const char *to, heldfolder *)
{
#if defined(RENAME_NOREPLACE)
    if (renameat2(fdof(top), from, fdof(top), to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
#endif
    // Where the system cannot refuse by itself: ask first, so a name in the
    // way is never lost. What comes between the look and the rename is in
    // the caller's folder, under its lock.
    struct stat st;
    if (fstatat(fdof(top), to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameat(fdof(top), from, fdof(top), to) == 0;
}

bool exchangein(const heldfolder &top, const char *a, const char *b)
{
#if defined(RENAME_EXCHANGE)
    return renameat2(fdof(top), a, fdof(top), b, RENAME_EXCHANGE) == 0;
#else
    (void)top;
    (void)a;
    (void)b;
    errno = ENOSYS;
    return false;
#endif
}

int unbuild(const heldfolder &top, const char *name, heldfolder *h, const char *const *names, size_t n)
{
    const int fd = h->handle >= 0 ? fdof(*h) : reopen(top, name, *h);
    if (fd < 0)
        return errno == ENOENT ? 0 : errno;
    int first = 0;
    for (size_t k = 0; k < n; k++)
        if (unlinkat(fd, names[k], 0) != 0 && errno != ENOENT && first == 0)
            first = errno;
    if (fd != fdof(*h))
        close(fd);
    // By its name only while the name is still the folder held: a link or
    // another folder put there meanwhile is left as it is.
    if (first == 0 && holdsat(top, name, *h) && unlinkat(fdof(top), name, AT_REMOVEDIR) != 0)
        first = errno;
    return first;
}
