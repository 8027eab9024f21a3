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

FILE *openread(const char *name, const char **why)
{
    // Shared for deleting too: a result file that is another name of the
    // dictionary (a hard link) must be removable while the dictionary is
    // read.
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (why)
            *why = syswords(GetLastError());
        return nullptr;
    }
    if (GetFileType(h) != FILE_TYPE_DISK || (GetFileAttributesA(name) & FILE_ATTRIBUTE_DIRECTORY)) {
        if (why)
            *why = "not a regular file";
        CloseHandle(h);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    FILE *fp = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (!fp) {
        if (why)
            *why = strerror(errno);
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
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

bool replacetarget(const char *path, char *target, size_t room, const char **why)
{
    // Unix links look like plain files under Wine; a reparse point is what
    // Windows shows of a link, and it is refused rather than followed.
    if (snprintf(target, room, "%s", path) >= static_cast<int>(room)) {
        *why = strerror(ENAMETOOLONG);
        return false;
    }
    const DWORD attrs = GetFileAttributesA(path);
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return true;   // a new file
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        *why = "a link (reparse point)";
        return false;
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        *why = "is a directory";
        return false;
    }
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = syswords(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    const bool many = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1;
    CloseHandle(h);
    if (!disk) {
        *why = "not a regular file";
        return false;
    }
    if (many) {
        *why = "has other names (hard links), which would keep the old text";
        return false;
    }
    return true;
}

FILE *tempcreate(const char *target, const char *prefix, char *tmp, size_t room)
{
    atsignal(droptemp);
    const char *slash = strrchr(target, '\\');
    const char *other = strrchr(target, '/');
    if (!slash || (other && other > slash))
        slash = other;
    const int dirlen = slash ? static_cast<int>(slash - target) + 1 : 0;
    // A name of our own beside target: the process number and a counter.
    for (unsigned n = 0; n < 1000; n++) {
        if (snprintf(tmp, room, "%.*s%s-%lu-%u", dirlen, target, prefix, GetCurrentProcessId(), n) >=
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

FILE *scratchfile(void)
{
    // tmpfile() would make its file in the root of the drive, where a user
    // may not write: the user's own folder for such files instead.
    char dir[MAX_PATH + 1], name[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n > sizeof dir || GetTempFileNameA(dir, "tpc", 0, name) == 0) {
        errno = EACCES;
        return nullptr;
    }
    int fd = _open(name, _O_CREAT | _O_TRUNC | _O_RDWR | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE *fp = _fdopen(fd, "w+b");
    if (!fp)
        _close(fd);
    return fp;
}

void stdopen(void)
{
    // The C runtime gives closed standard handles streams of their own.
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
        // A new file moved into the name's place: the name may be another
        // name of a file this program holds open (the dictionary), which
        // cannot go while it is open.
        char tmp[MAX_PATH + 32];
        snprintf(tmp, sizeof tmp, "%s.%lu.new", name, static_cast<unsigned long>(GetCurrentProcessId()));
        h = CreateFileA(tmp, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            *why = syswords(GetLastError());
            return nullptr;
        }
        if (!MoveFileExA(tmp, name, MOVEFILE_REPLACE_EXISTING)) {
            *why = syswords(GetLastError());
            CloseHandle(h);
            DeleteFileA(tmp);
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
