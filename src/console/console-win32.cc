// Console services for the Windows console.
//
// The console is the console window that standard input reads from: there
// is one when the console mode of the standard input handle can be read.
// _isatty() is no test for this: it is true for NUL.
#include "console/console.h"
#include "console/frames.h"
#include "console/sayplain.h"
#include "signals/signals.h"

#include <conio.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <shellapi.h>

namespace {

int state = -1;   // -1 undecided, 0 no console, 1 console
HANDLE conout = INVALID_HANDLE_VALUE;

// The screen buffer's mode as the program found it: the command
// interpreter shares the buffer, so the mode goes back at every end.
DWORD outmode;
bool vt;   // the console acts on escape sequences (Windows 10 and later, Wine)
bool utf8names;   // conutf8names(): the dictionary is UTF-8
UINT outpage;     // the screen's code page as the program found it


// Keys typed and not read go, so that none reaches the command interpreter,
// and the screen buffer gets its mode back.
void endconsole(void)
{
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    if (vt)
        SetConsoleMode(conout, outmode);
    if (outpage != 0 && outpage != CP_UTF8)
        SetConsoleOutputCP(outpage);   // as pageback(), on a signal too
}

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
            if (conout == INVALID_HANDLE_VALUE) {
                state = 0;
            } else {
                atsignal(endconsole);
                // Escape sequences let a frame be one write; the test
                // switch TOPO_TEST_NOVT makes the program do without.
                vt = GetConsoleMode(conout, &outmode) && !getenv("TOPO_TEST_NOVT") &&
                     SetConsoleMode(conout, outmode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
            }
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
    // The buffer is given: glibc takes the size of a buffer it makes
    // itself from the file (4 KiB), whatever size is asked.
    static char outbuf[STDOUTBUF];
    if (!conttyout())
        setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
}

namespace {
int ttyout = -1;   // undecided, or whether standard output is the console
} // namespace

bool conttyout(void)
{
    if (ttyout < 0) {
        DWORD mode;
        ttyout = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    }
    return ttyout != 0;
}

namespace {
bool single;   // c1single(): only for the tests
} // namespace

bool conutf8(void)
{
    // Every byte outside printable ASCII escaped, as ever, but where the
    // dictionary is UTF-8 and the screen shows it.
    return utf8names;
}

bool conrecodes(void)
{
    return true;
}

namespace {

// The screen's code page put back: the command interpreter shares the
// console, and a program that ends without conend() (topolook) must not
// leave it showing UTF-8.
void pageback(void)
{
    if (outpage != 0 && outpage != CP_UTF8)
        SetConsoleOutputCP(outpage);
}

} // namespace

void conutf8names(void)
{
    utf8names = true;
    if (console() && (outpage = GetConsoleOutputCP()) != CP_UTF8) {
        SetConsoleOutputCP(CP_UTF8);
        atexit(pageback);
    }
}

bool conreadname(std::string *line, bool *handled)
{
    *handled = utf8names && console();
    if (!*handled)
        return false;
    fflush(stdout);
    conflush();
    // The keys as the console has them, UTF-16, made UTF-8 here: no code
    // page of the console's holds every letter of a dictionary.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring typed;
    wchar_t buf[256];
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(in, buf, 256, &got, nullptr) || got == 0) {
            if (typed.empty())
                return false;
            break;
        }
        typed.append(buf, got);
        if (typed.back() == L'\n')
            break;
    }
    if (!typed.empty() && typed.back() == L'\n')
        typed.pop_back();
    line->clear();
    if (!typed.empty()) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(typed.size()), nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            line->assign(static_cast<size_t>(n), '\0');
            WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(typed.size()), &(*line)[0], n, nullptr, nullptr);
        }
    }
    return true;
}

bool c1single(void)
{
    // The console's code pages draw 0x80 to 0x9F as letters, never as
    // controls.
    return single;
}

void c1singleforce(bool on)
{
    single = on;
}

void conutf8force(bool on)
{
    utf8names = on;   // the rules alone: the screen is left as it is
}

bool codepage8(void)
{
    // The console draws each byte as a letter of its code page; once it
    // shows UTF-8, bytes from 0x80 up are UTF-8's.
    return !utf8names;
}

bool conttyerr(void)
{
    DWORD mode;
    static const bool tty = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    return tty;
}

bool conhelparg(const char *word)
{
    return strcmp(word, "/?") == 0;
}

std::vector<std::string> conargs(int argc, char **argv, bool utf8)
{
    // The C runtime made argv in the ANSI code page; the console may use
    // another for typed keys (chcp 850 on a Western desk): the wide
    // command line, in the console's input code page, is what topo would
    // have read for the same keys; for a UTF-8 dictionary, in UTF-8.
    const UINT page = utf8 ? CP_UTF8 : GetConsoleCP();
    int n = 0;
    LPWSTR *wide = page ? CommandLineToArgvW(GetCommandLineW(), &n) : nullptr;
    if (!wide || n != argc) {
        if (wide)
            LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 0; i < n; i++) {
        const int len = WideCharToMultiByte(page, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(len > 0 ? static_cast<size_t>(len) : 1, '\0');
        if (len > 0)
            WideCharToMultiByte(page, 0, wide[i], -1, &a[0], len, nullptr, nullptr);
        a.resize(strlen(a.c_str()));
        args.push_back(a);
    }
    LocalFree(wide);
    return args;
}

void conttyoutforce(bool on)
{
    ttyout = on;
}

void conplain(void)
{
    state = 0;
}

namespace {

// Blanks the screen buffer and puts the cursor home: the escape sequence
// where the console takes it, otherwise through the console calls.
void clearscreen(void)
{
    DWORD done;
    if (vt) {
        WriteConsoleA(conout, clearseq, clearlen, &done, nullptr);
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(conout, &info))
        return;
    // Blank every cell of the buffer with the current colours, then home.
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home = {0, 0};
    FillConsoleOutputCharacterA(conout, ' ', cells, home, &done);
    FillConsoleOutputAttribute(conout, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(conout, home);
}

} // namespace

void conclear(void)
{
    conflush();
    if (!console())
        return;
    fflush(stdout);
    clearscreen();
}

bool conpresent(void)
{
    return console();
}

// The frames' platform calls (frames.h).

size_t framemax(void)
{
    return 1 << 14;   // WriteConsoleA's own buffer is no larger
}

bool framescreen(void)
{
    return console();
}

bool frameinline(void)
{
    // With escape sequences, hits and clears in the frame in their order;
    // without, the hits, and one clear at the frame's end.
    return vt;
}

void framewrite(const char *p, size_t n)
{
    if (!console()) {
        // No console: the hits go to standard output as any other text.
        fwrite(p, 1, n, stdout);
        return;
    }
    fflush(stdout);
    DWORD done;
    WriteConsoleA(conout, p, static_cast<DWORD>(n), &done, nullptr);
}

void frameclear(void)
{
    fflush(stdout);
    clearscreen();
}

long long framenow(void)
{
    static const LONGLONG hz = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<long long>(t.QuadPart / hz) * 1000000000LL + static_cast<long long>(t.QuadPart % hz) * 1000000000LL / hz;
}

void conwaitkey(void)
{
    conflush();
    fflush(stdout);
    if (!console())
        return;
    int key = _getch();
    if (key == 0 || key == 0xE0)
        _getch();   // a function or arrow key comes as two codes
    else if (key == 3)
        raise(SIGINT);   // Ctrl-C read as a key still ends the run
}

void conend(void)
{
    conflush();
    fflush(stdout);
    if (console())
        endconsole();
}

void conblock(const char *p, size_t n)
{
    // Through the stream: its mode decides the line ends of a console.
    fwrite(p, 1, n, stdout);
}

void conwrite(const char *text)
{
    conflush();
    fflush(stdout);
    if (console()) {
        DWORD done;
        WriteConsoleA(conout, text, static_cast<DWORD>(strlen(text)), &done, nullptr);
        return;
    }
    sayplain(text);   // the text stream writes the CR of each LF itself
}

void runscript(const char *name)
{
    fflush(stdout);
    if (_access(name, 0) != 0)
        return;
    // The command interpreter looks in the working folder first.
    system(name);
}

void consleep(int ms)
{
    conflush();
    Sleep(static_cast<DWORD>(ms));
}
