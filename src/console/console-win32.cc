// Console services for the Windows console.
//
// The console is the console window that standard input reads from: there
// is one when the console mode of the standard input handle can be read.
// _isatty() is no test for this: it is true for NUL.
#include "console/console.h"
#include "console/sayplain.h"

#include <conio.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

int state = -1;   // -1 undecided, 0 no console, 1 console
HANDLE conout = INVALID_HANDLE_VALUE;

bool console(void)
{
    if (state < 0) {
        DWORD mode;
        state = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) ? 1 : 0;
        if (state) {
            // CONOUT$ is the console screen even when standard output is
            // redirected.
            conout = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
            if (conout == INVALID_HANDLE_VALUE)
                state = 0;
        }
    }
    return state == 1;
}

} // namespace

void consetup(void)
{
    // The C runtime gives closed standard handles streams of their own, and
    // there is no signal for a broken pipe or a file-size limit here. A
    // file or a pipe is written in large blocks.
    if (!conttyout())
        setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

FILE *conopenread(const char *name, const char **why)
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

void droptemp(int sig)
{
    if (tempname[0])
        remove(tempname);
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

FILE *contemp(const char *path, char *tmp, size_t room)
{
    signal(SIGINT, droptemp);
    signal(SIGBREAK, droptemp);
    signal(SIGTERM, droptemp);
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

bool contempdone(FILE *fp, const char *tmp, const char *path, bool keep)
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

bool consamefile(FILE *fp, const char *name)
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

bool conttyout(void)
{
    static const bool out = [] {
        DWORD mode;
        return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    }();
    return out;
}

void conplain(void)
{
    state = 0;
}

void conclear(void)
{
    if (!console())
        return;
    fflush(stdout);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(conout, &info))
        return;
    // Blank every cell of the buffer with the current colours, then home.
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home = {0, 0};
    DWORD done;
    FillConsoleOutputCharacterA(conout, ' ', cells, home, &done);
    FillConsoleOutputAttribute(conout, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(conout, home);
}

void conwaitkey(void)
{
    fflush(stdout);
    if (!console())
        return;
    int key = _getch();
    if (key == 0 || key == 0xE0)
        _getch();   // a function or arrow key comes as two codes
    else if (key == 3)
        raise(SIGINT);   // Ctrl-C read as a key still ends the run
}

void conwrite(const char *text)
{
    fflush(stdout);
    if (console()) {
        DWORD done;
        WriteConsoleA(conout, text, static_cast<DWORD>(strlen(text)), &done, nullptr);
        return;
    }
    sayplain(text);   // the text stream writes the CR of each LF itself
}

void conscript(void)
{
    fflush(stdout);
    if (_access("topo.bat", 0) != 0)
        return;
    // The command interpreter looks in the working folder first.
    system("topo.bat");
}

void consleep(int ms)
{
    Sleep(static_cast<DWORD>(ms));
}
