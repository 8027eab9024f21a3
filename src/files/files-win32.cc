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

const char notplain[] = "not a plain file";

namespace {

// The system's words for error e, without the line end and the full stop.
const char *syswords(DWORD e)
{
    static char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, e, 0,
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.' || text[n - 1] == ' '))
        n--;
    if (n == 0)
        snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(e));
    else
        text[n] = '\0';
    return text;
}

HANDLE openwrite(const char *name, DWORD how)
{
    return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, how,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

FILE *createresult(const char *name, const char **why)
{
    // A reparse point (a symbolic link, a junction) and a file with other
    // names are replaced; a folder or a device is refused.
    const DWORD attrs = GetFileAttributesA(name);
    bool replace = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!replace && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = notplain;
        return nullptr;
    }
    HANDLE h = INVALID_HANDLE_VALUE;
    if (!replace) {
        h = openwrite(name, OPEN_ALWAYS);
        if (h == INVALID_HANDLE_VALUE) {
            *why = syswords(GetLastError());
            return nullptr;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(h) != FILE_TYPE_DISK) {
            CloseHandle(h);
            *why = notplain;
            return nullptr;
        }
        if (GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1) {
            CloseHandle(h);
            replace = true;
        }
    }
    if (replace) {
        if (!DeleteFileA(name) || (h = openwrite(name, CREATE_NEW)) == INVALID_HANDLE_VALUE) {
            *why = syswords(GetLastError());
            return nullptr;
        }
    }
    if (!SetEndOfFile(h)) {
        *why = syswords(GetLastError());
        CloseHandle(h);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        *why = strerror(errno);
        CloseHandle(h);
        return nullptr;
    }
    FILE *fp = _fdopen(fd, "wb");
    if (!fp) {
        *why = strerror(errno);
        _close(fd);
    }
    return fp;
}

bool stampof(FILE *fp, filestamp *st)
{
    BY_HANDLE_FILE_INFORMATION info;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return false;
    st->size = static_cast<long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    st->mtime = static_cast<long long>(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    return true;
}
