// The file services for Windows.
#define _CRT_RAND_S   // rand_s(), the system's random numbers
#include "files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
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

// The C library's errno nearest to the Windows error e, for callers that
// say strerror(errno).
int errnoof(DWORD e)
{
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

// Opens name itself, never what a reparse point at it leads to, so that
// what it is can be told from the handle and not from a name that someone
// may change in between.
HANDLE openwrite(const char *name, DWORD how)
{
    return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, how,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The same file: one volume, one file index. Wine gives a link and its
// target the same.
bool samefile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The files a Ctrl-C must remove, by their slots of the signals room: the
// temporary file of tempcreate(), and the new file createresult() is
// about to move into a name's place. Each is made and named, or moved and
// forgotten, between removestart() and removeend().
enum { TEMPSLOT = 0, NEWSLOT = 1 };

// A handle of a file made a stream for writing; null, with errno and
// *why, when it cannot be.
FILE *streamof(HANDLE f, int flags, const char *mode, const char **why)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(f), _O_BINARY | _O_WRONLY | flags);
    if (fd < 0) {
        *why = strerror(errno);
        CloseHandle(f);
        return nullptr;
    }
    FILE *fp = _fdopen(fd, mode);
    if (!fp) {
        *why = strerror(errno);
        _close(fd);
    }
    return fp;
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

bool replacetarget(const char *path, char *target, size_t room, const char **why)
{
    // Unix links look like plain files under Wine; a reparse point is what
    // Windows shows of a link, and it is refused rather than followed.
    if (snprintf(target, room, "%s", path) >= static_cast<int>(room)) {
        *why = strerror(ENAMETOOLONG);
        return false;
    }
    // Opened as it is, not followed: what it is comes from the handle.
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND)
            return true;   // a new file
        *why = syswords(e);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    const DWORD e = GetLastError();
    CloseHandle(h);
    if (!known) {
        *why = syswords(e);
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *why = "a link (reparse point)";
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        *why = "is a directory";
        return false;
    }
    if (!disk) {
        *why = notplainwhy;
        return false;
    }
    if (info.nNumberOfLinks > 1) {
        *why = "has other names (hard links), which would keep the old text";
        return false;
    }
    return true;
}

FILE *tempcreate(const char *target, const char *prefix, char *tmp, size_t room)
{
    const char *slash = strrchr(target, '\\');
    const char *other = strrchr(target, '/');
    if (!slash || (other && other > slash))
        slash = other;
    const int dirlen = slash ? static_cast<int>(slash - target) + 1 : 0;
    // A name of our own beside target: the process number and a counter.
    for (unsigned n = 0; n < 1000; n++) {
        if (snprintf(tmp, room, "%.*s%s-%lu-%u", dirlen, target, prefix, GetCurrentProcessId(), n) >=
                static_cast<int>(room) ||
            strlen(tmp) >= size_t{REMOVEPATHMAX}) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        removeonsignal(TEMPSLOT, nullptr);
        removestart();
        int fd = _open(tmp, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0)
            removeonsignal(TEMPSLOT, tmp);   // ours now, and only now
        removeend();
        if (fd >= 0) {
            FILE *fp = _fdopen(fd, "wb");
            if (fp)
                return fp;
            _close(fd);
            tempdone(nullptr, tmp, target, false);
            return nullptr;
        }
        if (errno != EEXIST)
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

int stdopen(void)
{
    // The C runtime gives closed standard handles streams of their own,
    // whose writes fail.
    return 0;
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
        e = errnoof(GetLastError());
    }
    removestart();
    if (!ok || !keep)
        remove(tmp);
    removeonsignal(TEMPSLOT, nullptr);
    removeend();
    if (!ok)
        errno = e;
    return ok;
}

const char notplainwhy[] = "not a plain file";
const char dictwhy[] = "it is the dictionary";


FILE *createresult(const char *name, const char **why, FILE *dict)
{
    // A reparse point (a symbolic link, a junction) and a file with other
    // names are replaced; a folder or a device is refused. What the name is
    // comes from the handle it was opened by, never followed, and nothing is
    // emptied before that is known.
    HANDLE h = openwrite(name, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        const DWORD attrs = GetFileAttributesA(name);   // only to say why
        *why = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) ? notplainwhy : syswords(e);
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        *why = notplainwhy;
        return nullptr;
    }
    bool replace = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1;
    if (!replace && dict) {
        BY_HANDLE_FILE_INFORMATION d;
        HANDLE dh = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(dict)));
        if (dh != INVALID_HANDLE_VALUE && GetFileInformationByHandle(dh, &d) && samefile(d, info)) {
            // The dictionary's own name leads here: emptying it would
            // empty the dictionary.
            CloseHandle(h);
            *why = dictwhy;
            return nullptr;
        }
    }
    if (replace) {
        CloseHandle(h);
        // A new file moved into the name's place: the name may be another
        // name of a file this program holds open (the dictionary), which
        // cannot go while it is open. Until it has moved, a Ctrl-C removes
        // it.
        char tmp[REMOVEPATHMAX];
        if (snprintf(tmp, sizeof tmp, "%s.%lu.new", name, static_cast<unsigned long>(GetCurrentProcessId())) >=
            static_cast<int>(sizeof tmp)) {
            *why = strerror(ENAMETOOLONG);
            return nullptr;
        }
        removeonsignal(NEWSLOT, nullptr);
        removestart();
        h = CreateFileA(tmp, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD made = GetLastError();
        if (h != INVALID_HANDLE_VALUE)
            removeonsignal(NEWSLOT, tmp);
        removeend();
        if (h == INVALID_HANDLE_VALUE) {
            *why = syswords(made);
            return nullptr;
        }
        const bool moved = MoveFileExA(tmp, name, MOVEFILE_REPLACE_EXISTING) != 0;
        const DWORD e = GetLastError();
        removestart();
        if (!moved) {
            CloseHandle(h);
            DeleteFileA(tmp);
        }
        removeonsignal(NEWSLOT, nullptr);
        removeend();
        if (!moved) {
            *why = syswords(e);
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

bool makefolder(const char *path, bool links, const char **why)
{
    if (CreateDirectoryA(path, nullptr))
        return true;
    const DWORD e = GetLastError();
    if (e != ERROR_ALREADY_EXISTS) {
        *why = syswords(e);
        return false;
    }
    // What is there, from a handle to it, never followed.
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           (links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT) | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
    const DWORD err = GetLastError();
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    if (!known) {
        *why = syswords(err);
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *why = "a link (reparse point)";
        return false;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = "not a folder";
        return false;
    }
    return true;
}

FILE *appendresult(const char *path, const char **why)
{
    HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = syswords(GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        info.nNumberOfLinks > 1) {
        CloseHandle(h);
        *why = notplainwhy;
        return nullptr;
    }
    return streamof(h, _O_APPEND, "ab", why);
}

char pathkind(const char *path)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    if (!known)
        return 'o';
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return 'l';
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return 'd';
    return type == FILE_TYPE_DISK ? 'f' : 'o';
}

bool isstdout(const char *path)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK)
        return false;
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    const bool same = GetFileInformationByHandle(h, &a) && GetFileInformationByHandle(out, &b) && samefile(a, b);
    CloseHandle(h);
    return same;
}

bool isopenfile(const char *path, FILE *fp)
{
    if (!fp)
        return false;
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    HANDLE d = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
    const bool same = GetFileInformationByHandle(h, &a) && d != INVALID_HANDLE_VALUE &&
                      GetFileInformationByHandle(d, &b) && samefile(a, b);
    CloseHandle(h);
    return same;
}

bool folderlist(const char *path, std::vector<folderentry> *out, const char **why)
{
    const std::string pattern = std::string(path) + "\\*";
    WIN32_FIND_DATAA e;
    HANDLE h = FindFirstFileA(pattern.c_str(), &e);
    if (h == INVALID_HANDLE_VALUE) {
        *why = syswords(GetLastError());
        return false;
    }
    do {
        if (strcmp(e.cFileName, ".") == 0 || strcmp(e.cFileName, "..") == 0)
            continue;
        const std::string full = std::string(path) + "\\" + e.cFileName;
        const char kind = pathkind(full.c_str());
        out->push_back({e.cFileName, kind ? kind : 'o'});
    } while (FindNextFileA(h, &e));
    const DWORD err = GetLastError();
    FindClose(h);
    if (err != ERROR_NO_MORE_FILES) {
        *why = syswords(err);
        return false;
    }
    return true;
}

bool renamepath(const char *from, const char *to)
{
    // Without MOVEFILE_REPLACE_EXISTING: a name in the way stays.
    if (MoveFileExA(from, to, 0))
        return true;
    errno = errnoof(GetLastError());
    return false;
}

bool exchangepaths(const char *, const char *)
{
    errno = ENOSYS;   // no exchange of two names in one step here
    return false;
}

dropped dropresults(const char *path, bool (*keep)(const char *name), std::string *foreign)
{
    // No handle of a folder to remove its entries by: the folder is opened
    // as itself, and held open while it is emptied, so that it cannot be
    // moved or replaced meanwhile; its entries are removed by name.
    HANDLE dir = CreateFileA(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            return dropped::missing;
        errno = errnoof(e);
        return dropped::failed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(dir, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(dir);
        return dropped::notfolder;
    }
    std::vector<folderentry> list;
    const char *why = nullptr;
    dropped r = dropped::gone;
    if (!folderlist(path, &list, &why)) {
        errno = EIO;
        r = dropped::failed;
    }
    for (const folderentry &e : list) {
        if (r == dropped::gone && (e.kind != 'f' || !keep(e.name.c_str()))) {
            *foreign = e.name;
            r = dropped::foreign;
        }
    }
    for (const folderentry &e : list) {
        if (r != dropped::gone)
            break;
        const std::string full = std::string(path) + "\\" + e.name;
        if (!DeleteFileA(full.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            errno = errnoof(GetLastError());
            r = dropped::failed;
            *foreign = e.name;
        }
    }
    CloseHandle(dir);
    if (r == dropped::gone && !RemoveDirectoryA(path)) {
        const DWORD e = GetLastError();
        errno = errnoof(e);
        r = dropped::failed;
        foreign->clear();
        list.clear();
        if (e == ERROR_DIR_NOT_EMPTY && folderlist(path, &list, &why) && !list.empty()) {
            *foreign = list[0].name;
            r = dropped::foreign;
        }
    }
    return r;
}

bool removeitself(const char *path)
{
    const char kind = pathkind(path);
    const DWORD attrs = GetFileAttributesA(path);
    // A link to a folder is removed as a folder is, and never followed.
    const bool folder = kind == 'd' || (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY));
    if (folder ? RemoveDirectoryA(path) : DeleteFileA(path))
        return true;
    errno = errnoof(GetLastError());
    return false;
}

bool takelock(const char *path, bool create, bool wait, filelock *l)
{
    for (;;) {
        // Open with no sharing: nobody else opens it, nor removes it,
        // while it is held, and it is given back when its holder ends.
        HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                               create ? OPEN_ALWAYS : OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info;
            if (!GetFileInformationByHandle(h, &info) ||
                (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
                CloseHandle(h);
                errno = EINVAL;
                return false;
            }
            l->handle = reinterpret_cast<long long>(h);
            return true;
        }
        const DWORD e = GetLastError();
        if (e != ERROR_SHARING_VIOLATION || !wait) {
            errno = e == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : errnoof(e);
            return false;
        }
        Sleep(10);
    }
}

void droplock(filelock *l, const char *path, bool remove)
{
    if (l->handle < 0)
        return;
    HANDLE h = reinterpret_cast<HANDLE>(l->handle);
    if (remove) {
        // Removed through the handle that holds it: marked for deletion,
        // it goes when the handle closes.
        FILE_DISPOSITION_INFO gone = {TRUE};
        if (!SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone))
            (void)path;
    }
    CloseHandle(h);
    l->handle = -1;
}

bool lockfolder(const heldfolder &dir, const char *lockname, filelock *l)
{
    const std::string path = dir.path + "\\" + lockname;
    for (int denied = 0;;) {
        // Held open with no sharing; gone when its handle closes, so that
        // nothing of it stays in the folder.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            l->handle = reinterpret_cast<long long>(h);
            return true;
        }
        // Another run holds it (a sharing violation, as long as it takes),
        // or it is being removed (access denied for a moment; for longer,
        // the folder cannot be written).
        const DWORD e = GetLastError();
        if (e != ERROR_SHARING_VIOLATION && (e != ERROR_ACCESS_DENIED || ++denied > 200)) {
            errno = errnoof(e);
            return false;
        }
        Sleep(10);
    }
}

void unlockfolder(filelock *l)
{
    if (l->handle >= 0)
        CloseHandle(reinterpret_cast<HANDLE>(l->handle));
    l->handle = -1;
}

bool removefile(const char *path)
{
    if (DeleteFileA(path))
        return true;
    errno = errnoof(GetLastError());
    return false;
}

bool removefolder(const char *path)
{
    if (RemoveDirectoryA(path))
        return true;
    errno = errnoof(GetLastError());
    return false;
}

bool samename(const char *a, const char *b)
{
    return _stricmp(a, b) == 0;
}

long processid(void)
{
    return static_cast<long>(GetCurrentProcessId());
}

bool processgone(long pid)
{
    if (pid <= 0)
        return false;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return GetLastError() == ERROR_INVALID_PARAMETER;   // no such process
    const bool gone = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

unsigned long long randomid(void)
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    unsigned long long r = static_cast<unsigned long long>(t.QuadPart) * 0x9e3779b97f4a7c15ull;
    r ^= static_cast<unsigned long long>(GetTickCount64()) << 20;
    r ^= static_cast<unsigned long long>(GetCurrentProcessId()) << 40;
    unsigned int more = 0;
    if (rand_s(&more) == 0)
        r ^= more;
    return r;
}

int streamsleft(void)
{
    // The C runtime's own limit on open streams, less a margin.
    const int left = _getmaxstdio() - 16;
    return left < 1 ? 1 : left;
}

void stdbinary(FILE *fp)
{
    fflush(fp);
    _setmode(_fileno(fp), _O_BINARY);
}

namespace {

HANDLE handleof(const heldfolder &h)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h.handle));
}

// Opens the folder path and holds it: shared for reading and writing but
// not for deleting, so that no one can move, rename or remove it while it
// is held; never a reparse point unless links. False, with errno and
// *why.
bool holdpath(const std::string &path, bool links, heldfolder *h, const char **why)
{
    HANDLE d = CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           (links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT) | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (d == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        *why = syswords(e);
        errno = errnoof(e);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(d, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(d);
        *why = "not a folder";
        errno = ENOTDIR;
        return false;
    }
    h->handle = static_cast<long long>(reinterpret_cast<intptr_t>(d));
    h->dev = info.dwVolumeSerialNumber;
    h->ino = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    h->path = path;
    return true;
}

std::string inside(const heldfolder &h, const char *name)
{
    return h.path + "\\" + name;
}

} // namespace

bool holdfolder(const char *path, heldfolder *h, const char **why)
{
    return holdpath(path, true, h, why);
}

bool buildfolder(const heldfolder &top, const char *name, heldfolder *h, const char **why)
{
    const std::string path = inside(top, name);
    if (!CreateDirectoryA(path.c_str(), nullptr)) {
        const DWORD e = GetLastError();
        *why = syswords(e);
        errno = errnoof(e);
        return false;
    }
    return holdpath(path, false, h, why);
}

void letgo(heldfolder *h)
{
    if (h->handle >= 0)
        CloseHandle(handleof(*h));
    h->handle = -1;
}

const char movedwhy[] = "the folder being built was moved or replaced; nothing swapped in";

bool rehold(const heldfolder &top, const char *name, heldfolder *h, const char **why)
{
    if (h->handle >= 0)
        return true;
    heldfolder again;
    if (!holdpath(inside(top, name), false, &again, why)) {
        if (errno == ENOENT || errno == ENOTDIR)
            *why = movedwhy;
        return false;
    }
    if (again.dev != h->dev || again.ino != h->ino) {
        letgo(&again);
        *why = movedwhy;
        errno = ENOENT;
        return false;
    }
    h->handle = again.handle;
    return true;
}

bool holdsat(const heldfolder &top, const char *name, const heldfolder &h)
{
    const std::string path = inside(top, name);
    HANDLE d = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (d == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool same = GetFileInformationByHandle(d, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.dwVolumeSerialNumber == h.dev &&
                      ((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) == h.ino;
    CloseHandle(d);
    return same;
}

FILE *createin(const heldfolder &h, const char *name, const char **why)
{
    // CREATE_NEW: only a file made here; the folder, held, cannot have
    // been replaced meanwhile.
    const std::string path = inside(h, name);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        *why = syswords(e);
        errno = e == ERROR_TOO_MANY_OPEN_FILES ? EMFILE : errnoof(e);
        return nullptr;
    }
    return streamof(f, 0, "wb", why);
}

FILE *appendin(const heldfolder &h, const char *name, const char **why)
{
    return appendresult(inside(h, name).c_str(), why);
}

bool syncopen(FILE *fp)
{
    if (fflush(fp) != 0)
        return false;
    HANDLE f = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
    if (f == INVALID_HANDLE_VALUE || !FlushFileBuffers(f)) {
        errno = EIO;
        return false;
    }
    return true;
}

bool syncin(const heldfolder &h, const char *name)
{
    const std::string path = inside(h, name);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        errno = errnoof(GetLastError());
        return false;
    }
    const bool ok = FlushFileBuffers(f) != 0;
    if (!ok)
        errno = errnoof(GetLastError());
    CloseHandle(f);
    return ok;
}

bool syncfolder(const heldfolder &)
{
    // A folder's entries cannot be flushed through a handle for listing:
    // NTFS writes them through its journal, as each file was flushed.
    return true;
}

bool renamein(const heldfolder &top, const char *from, const char *to, heldfolder *moving)
{
    // The held folder denies the rename: let go of it for the move, which
    // the caller has checked just before and checks again after.
    if (moving)
        letgo(moving);
    if (MoveFileExA(inside(top, from).c_str(), inside(top, to).c_str(), 0))
        return true;
    errno = errnoof(GetLastError());
    return false;
}

bool exchangein(const heldfolder &, const char *, const char *)
{
    errno = ENOSYS;   // no exchange of two names in one step here
    return false;
}

int unbuild(const heldfolder &top, const char *name, heldfolder *h, const char *const *names, size_t n)
{
    // Run on a thread of its own by a Ctrl-C. A folder not held is reached
    // by its path only while its name is still the folder.
    if (h->handle < 0 && !holdsat(top, name, *h))
        return 0;
    int first = 0;
    for (size_t k = 0; k < n; k++) {
        const std::string path = inside(*h, names[k]);
        if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND && first == 0)
            first = errnoof(GetLastError());
    }
    if (first != 0 || !holdsat(top, name, *h))
        return first;
    letgo(h);   // held, the folder cannot be removed
    if (!RemoveDirectoryA(inside(top, name).c_str()))
        first = errnoof(GetLastError());
    return first;
}
