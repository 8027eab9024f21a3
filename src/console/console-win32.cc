// Console services for the Windows console.
//
// The console is the console window that standard input reads from: there
// is one when the console mode of the standard input handle can be read.
// _isatty() is no test for this: it is true for NUL.
#include "console/console.h"
#include "console/sayplain.h"
#include "signals/signals.h"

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

// Keys typed and not read go, so that none reaches the command interpreter.
void flushkeys(void)
{
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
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
            if (conout == INVALID_HANDLE_VALUE)
                state = 0;
            else
                atsignal(flushkeys);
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
        setvbuf(stdout, nullptr, _IOFBF, STDOUTBUF);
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

void conttyoutforce(bool on)
{
    ttyout = on;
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

void conend(void)
{
    fflush(stdout);
    if (console())
        flushkeys();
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
    Sleep(static_cast<DWORD>(ms));
}
