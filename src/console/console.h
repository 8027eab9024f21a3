// Console services and the few other calls into the operating system.
//
// Everything that touches the terminal or the operating system sits behind
// this header; console-posix.cc and console-win32.cc implement it, and the
// build picks one. The rest of the program only sees the effects below.
//
// "The console" means one thing on every platform: the terminal (Windows:
// the console window) that standard input comes from. It is decided once.
// When standard input is a file or a pipe there is no console, even if the
// program was started from one: key waits return at once, nothing is
// cleared, and direct writes go to standard output with plain line ends, so
// such a run never waits for a key and never prints an escape sequence.
#pragma once

#include <cstdio>

/// Makes the process safe to run whatever it was started with: standard
/// input, output and error are open (onto the null device when they were
/// not), so no file the program opens can take their place; a write to a
/// pipe nobody reads or past a file-size limit fails like any other write
/// instead of ending the process; and standard output that is no terminal
/// gets a large buffer. Call it first, before anything is written.
void consetup(void);

/// Prints a message to standard output, printf style. When standard output
/// is a terminal the message is flushed at once, so that it is on the
/// screen before the program goes on. Redirected output is flushed before
/// every wait for the user and at the end (see conwaitkey(), waitend()), so
/// it is complete wherever anyone could look at it, without a write per
/// message.
void say(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/// Writes the n bytes at p to standard output as say() writes a message:
/// for the messages printed too often for printf.
void sayraw(const char *p, size_t n);

/// True when standard output is a terminal. Decided once.
bool conttyout(void);

/// Clears the console window. Without a console it does nothing.
void conclear(void);

/// Waits for one key press on the console, without echo and without Enter.
/// The key itself is dropped. The interrupt key still ends the process.
/// Without a console it returns at once.
void conwaitkey(void);

/// Writes text straight to the console, not through standard output. The
/// text carries CR LF line ends. Without a console it goes to standard
/// output, with plain line ends.
void conwrite(const char *text);

/// Runs the start-up script "topo.bat" from the working directory through
/// the command interpreter, if the file exists. Its outcome is ignored.
void conscript(void);

/// Pauses the process for ms milliseconds.
void consleep(int ms);

/// Opens the file name for reading in binary mode, but only when it is a
/// regular file (a link to one is fine): a FIFO, a device or a directory
/// gives null at once, without waiting for a writer. Null also when it
/// cannot be opened. With why, *why then says the reason in a few words.
FILE *conopenread(const char *name, const char **why = nullptr);

/// Creates a new file for writing in the folder of path, under a name of
/// its own that it puts in tmp (room bytes), with the permissions path has
/// (or a new file would have). Until contempdone(), an interrupt or a
/// termination signal removes it before the process ends. Null, with
/// errno set, when it cannot be created.
FILE *contemp(const char *path, char *tmp, size_t room);

/// Makes the temporary file complete: flushes fp to the disk and closes
/// it. Then, when keep is true, moves tmp into the place of path,
/// replacing any file there in one step; otherwise removes tmp. Returns
/// false, with errno set and tmp removed, when any of it fails.
bool contempdone(FILE *fp, const char *tmp, const char *path, bool keep);

/// True when name is the very file that fp reads or writes, under this name
/// or another (a link). False when name does not exist.
bool consamefile(FILE *fp, const char *name);

/// Behaves from now on as if there were no console: used by the unit
/// tests, which must never clear or wait on the screen they run in.
void conplain(void);
