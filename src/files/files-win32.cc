// The file services for Windows.
#include "files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "signals/signals.h"

FILE *openread(const char *name, const char **why)
{
    FILE *fp = fopen(name, "rb");
    if (!fp) {
        if (why)
            *why = strerror(errno);
        return nullptr;
    }
    struct _stat64 st;
    if (_fstat64(_fileno(fp), &st) != 0 || !(st.st_mode & _S_IFREG)) {
        if (why)
            *why = "not a regular file";
        fclose(fp);
        return nullptr;
    }
    return fp;
}

namespace {

// The temporary file that an interrupt must remove, or empty.
char tempname[MAX_PATH + 16];

void droptemp(void)
{
    if (tempname[0])
        remove(tempname);
}

} // namespace

FILE *tempcreate(const char *path, char *tmp, size_t room)
{
    atsignal(droptemp);
    // A name of our own beside path: the process number and a counter.
    for (unsigned n = 0; n < 1000; n++) {
        if (snprintf(tmp, room, "%s.%lu-%u", path, GetCurrentProcessId(), n) >=
                static_cast<int>(room) ||
            strlen(tmp) >= sizeof tempname) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        strcpy(tempname, tmp);
        int fd = _open(tmp, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            FILE *fp = _fdopen(fd, "wb");
            if (fp)
                return fp;
            _close(fd);
            remove(tmp);
        }
        tempname[0] = '\0';
        if (fd >= 0 || errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

bool tempdone(FILE *fp, const char *tmp, const char *path, bool keep)
{
    bool ok = true;
    int e = 0;
    if (fp) {
        if (fflush(fp) != 0 || ferror(fp) || _commit(_fileno(fp)) != 0) {
            ok = false;
            e = errno;
        }
        if (fclose(fp) != 0 && ok) {
            ok = false;
            e = errno;
        }
    }
    if (ok && keep && !MoveFileExA(tmp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        e = EACCES;
    }
    if (!ok || !keep)
        remove(tmp);
    tempname[0] = '\0';
    if (!ok)
        errno = e;
    return ok;
}

// The identity of an open file: its volume and its index there.
static bool fileid(HANDLE h, BY_HANDLE_FILE_INFORMATION *info)
{
    return h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, info);
}

bool samefile(FILE *fp, const char *name)
{
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION a, b;
    bool same = fileid(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp))), &a) &&
                fileid(h, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return same;
}
