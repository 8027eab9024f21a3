// Console services and the run's messages.
//
// Everything that touches the terminal or the operating system sits behind
// this header; console-posix.cc and console-win32.cc implement it, and the
// build picks one. The rest of the program only sees the effects below.
#pragma once

/// Prints a message to standard output, printf style. When standard output
/// is the terminal the message is flushed at once, so that it is on the
/// screen before the program goes on. Redirected output is flushed before
/// every wait for the user and at the end (see conflush()), so it is
/// complete wherever anyone could look at it, without a write per message.
void say(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/// Writes console text, which has CR LF line ends, to standard output with
/// LF alone, and flushes it: what a direct console write does when there is
/// no console.
void sayplain(const char *text);

/// True when standard output is a terminal. Decided once.
bool conttyout(void);

/// Clears the console window. Without a terminal it does nothing.
void conclear(void);

/// Waits for one key press on the console, without echo and without Enter.
/// The key itself is dropped. The interrupt key still ends the process.
/// Without a terminal it returns at once.
void conwaitkey(void);

/// Writes text straight to the console, not through standard output. The
/// text carries CR LF line ends. Without a terminal it goes to standard
/// output, with plain line ends.
void conwrite(const char *text);

/// Runs the start-up script "topo.bat" from the working directory through
/// the command interpreter, if the file exists. Its outcome is ignored.
void conscript(void);

/// Pauses the process for ms milliseconds.
void consleep(int ms);

/// Behaves from now on as if there were no terminal: used by the unit
/// tests, which must never clear or wait on the screen they run in.
void conplain(void);
