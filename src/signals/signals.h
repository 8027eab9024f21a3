// The one place for the signals that end the process.
//
// A program registers here what must be undone before it ends by a signal
// (the terminal's settings put back, a temporary file removed); the first
// registration installs one handler for the signals whose default action
// ends the process, which runs every clean-up, last registered first, and
// then lets the signal end the process as it would have, so the parent
// still sees which signal it was. A signal that was ignored when the
// program started stays ignored (a run under nohup keeps its hang-up
// ignored). signals-posix.cc and signals-win32.cc implement it; the build
// picks one.
#pragma once

enum { CLEANUPMAX = 4 };   ///< clean-ups that can be registered

/// Registers cleanup, to run in the signal handler: it may only make calls
/// that are safe there (no stdio, no allocation). A clean-up registered
/// twice runs once. More than CLEANUPMAX end the process: a fault of the
/// program's own.
void atsignal(void (*cleanup)(void));

/// Registers cleanup(ctx), as atsignal() registers a clean-up, for a value
/// of the caller's that lives until forgetsignal() with the same two:
/// the clean-ups of something a run makes and gives back, such as the
/// folders it builds. Not within holdsignals().
void atsignalwith(void (*cleanup)(void *), void *ctx);
void forgetsignal(void (*cleanup)(void *), void *ctx);

/// Registers what to do when a signal from the terminal stops the process
/// (SIGTSTP, SIGTTIN, SIGTTOU) and when SIGCONT lets it go on; both run in
/// a signal handler, under the same rules as a clean-up. One pair at most.
/// Nothing on platforms without job control.
void atstop(void (*stop)(void), void (*cont)(void));

/// Makes a write past the file-size limit fail (EFBIG) like any other
/// write, rather than end the process by SIGXFSZ. Call it before
/// atsignal(), so the signal stays out of the handler's list.
void sizelimitfails(void);

/// Holds back, while on, every signal that would end the process (those the
/// clean-ups run for), so that a few steps that belong together are all
/// done or none; off lets a signal that came meanwhile act at once. Not
/// nested.
void holdsignals(bool on);

enum {
    REMOVESLOTS = 2,         ///< files a signal may have to remove at once
    REMOVEPATHMAX = 4096,    ///< room for each one's name and its terminator
};

/// Names, in slot (0 to REMOVESLOTS - 1), a file that a signal ending the
/// process removes (as itself, never what a link leads to) before it ends
/// it: a temporary file of the program's while it is its own. Null forgets
/// it. The name is copied; one longer than REMOVEPATHMAX - 1 bytes is a
/// fault of the caller's, which checks first. The first call registers the
/// clean-up (atsignal()).
void removeonsignal(int slot, const char *path);

/// Between removestart() and removeend() a caller makes a file and names
/// it, or moves it into place and forgets it, so that no signal finds one
/// step done without the other: signals wait meanwhile (on Windows, where
/// the handler runs on a thread of its own, it waits for the caller to
/// end). Not nested, and not within holdsignals().
void removestart(void);
void removeend(void);

/// For signals.cc: installs handler for every signal of this platform that
/// ends the process, but for those ignored at start.
void catchending(void (*handler)(int));

/// For signals.cc: removeend() and removestart() in a handler, to wait for
/// the caller's step (held for good: the process ends); and the removal of
/// one file by its name, safe in a handler.
void removewait(void);
void removenow(const char *path);
