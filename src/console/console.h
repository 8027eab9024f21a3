// Console services: the terminal, standard input and output, the start-up
// script and the pause.
//
// Everything that touches the terminal sits behind this header;
// console-posix.cc and console-win32.cc implement it, and the build picks
// one. The rest of the program only sees the effects below. The file
// system has a room of its own (files/), and so have the signals that end
// the process (signals/).
//
// "The console" means one thing on every platform: the terminal (Windows:
// the console window) that standard input comes from. It is decided once.
// When standard input is a file or a pipe there is no console, even if the
// program was started from one: key waits return at once, nothing is
// cleared, and direct writes go to standard output with plain line ends, so
// such a run never waits for a key and never prints an escape sequence.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "vector/bits.h"

enum { STDOUTBUF = 1 << 16 };   ///< the buffer of standard output that is no terminal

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
void say(const char *fmt, ...) TOPO_PRINTF(1, 2);

/// True when standard output is a terminal (Windows: the console). Decided
/// once.
bool conttyout(void);

/// True when standard error is a terminal (Windows: the console). Decided
/// once.
bool conttyerr(void);

/// The command line's words as bytes, one for each of argv. On Windows,
/// in the console's input code page, as the console turns typed keys into
/// bytes, so that a name given there is the name topo gets when it is
/// typed, or with utf8 in UTF-8, from the wide command line; elsewhere argv
/// as it is. For names only: a path is argv's, in
/// the code page the file functions take.
std::vector<std::string> conargs(int argc, char **argv, bool utf8 = false);

/// True where names reach the program in an encoding of the platform's
/// choosing unless it asks for UTF-8 (Windows: the ANSI and the console's
/// code pages): there a dictionary in UTF-8 (utf8dict()) asks for UTF-8,
/// by conargs() with utf8, conutf8names() and conreadname(). False
/// elsewhere, where the bytes typed are the bytes given.
bool conrecodes(void);

/// From now on names typed at the console come in UTF-8 (conreadname()),
/// the console's screen shows UTF-8, and messages and stand-ins follow the
/// UTF-8 rules (conutf8()); the screen's code page goes back at the end.
/// Nothing where conrecodes() is false.
void conutf8names(void);

/// Reads a line typed at the console as UTF-8, its LF dropped, into
/// *line, after conutf8names(): true, or false at the end of input. Where
/// names are not read so (no console, no conutf8names(), not Windows),
/// false with *handled false: the caller reads standard input itself.
bool conreadname(std::string *line, bool *handled);

/// True for the word that asks a command for its help where the platform
/// has one of its own beside -h: "/?" on Windows; nothing elsewhere, where
/// it could be a file's name.
bool conhelparg(const char *word);

/// Makes conttyout() say on from now on: for the tests, which must see
/// what a terminal would be shown without one.
void conttyoutforce(bool on);

enum {
    SHOWNMAX = 256,   ///< the longest text shown() takes
    STANDINMAX = 4,   ///< the most bytes standin() writes for one byte
};

/// Writes the n bytes at p to out as the terminal must show bytes that
/// come from outside (the dictionary, the keyboard), and returns how many
/// it wrote; out has room for STANDINMAX * n. A byte below 0x20 is shown
/// as ^ and a letter (^[ for ESC), 0x7F as ^?, and a C1 control as M-^@
/// to M-^_, as cat -v shows them, so that none acts as a control. A C1
/// control is C2 80 to C2 9F written in UTF-8; where bytes from 0x80 up
/// are a code page's letters (codepage8()) they stand as they are, and in
/// a single-byte locale a C1 control is a single byte from 0x80 to 0x9F.
/// Elsewhere every other character a message escapes is shown as the
/// message shows it, \xHH a byte: in a UTF-8 locale a format character
/// (a bidirectional override, a zero-width space), a separator, a private
/// or unassigned code point, a broken sequence, and a combining mark that
/// opens the text or follows a byte it cannot join; in any other locale
/// (C, POSIX) every byte from 0x80 up. So no byte from outside can
/// reorder or hide what a person reads on the screen.
size_t standin(const char *p, size_t n, char *out);

/// True when the locale's character set is a known single-byte one, where
/// a byte from 0x80 to 0x9F is a control (ISO 8859, KOI8, ...): neither
/// UTF-8 nor ASCII. The C and POSIX locales, most often a UTF-8 terminal
/// with no locale set, and the Windows console say false. Decided once;
/// the program's own locale stays "C".
bool c1single(void);

/// Makes c1single() say on from now on: for the tests.
void c1singleforce(bool on);

/// Makes conutf8() say on or off from now on: for the tests (on Windows
/// the rules only, as for a UTF-8 dictionary, the screen left alone).
void conutf8force(bool on);

enum { SHOWNBUF = STANDINMAX * SHOWNMAX + 1 };   ///< room for what shown() writes

/// The text as say() may print it: with stand-ins when standard output is
/// a terminal (see standin()), made in buf (SHOWNBUF bytes), and text
/// itself otherwise. Of a longer text, its first SHOWNMAX bytes.
const char *shown(const char *text, char *buf);

/// Appends the n bytes at p to out as a message names them, whether it
/// goes to a terminal or not: every byte outside printable ASCII as \xHH
/// (lower-case hexadecimal), '"' and '\\' with a backslash before them,
/// all else as it is, so a message never sends a control to a terminal
/// and bash reads the form back in $'...'. The caller adds the quotes.
/// With utf8, a well-formed UTF-8 character that unishown() shows stands
/// as it is; every other byte from 0x80 up is escaped as before, so that
/// no control, format character (a bidirectional override, a zero-width
/// space) or broken sequence reaches the terminal.
void quotebytes(const char *p, size_t n, std::string *out, bool utf8 = false);

/// Appends the n bytes at p to out as a message names a path, or a word
/// of the command line: the bytes quotebytes() escapes escaped the same
/// way, but '"' and '\\' as they are, and no quotes around, so that a path
/// without a control, a format character or a broken sequence stands as
/// it is (the compiler-style FILE:LINE: prefix stays).
void pathbytes(const char *p, size_t n, std::string *out, bool utf8);

/// pathbytes() of path in the user's locale's form (conutf8()).
std::string saidpath(const std::string &path);

/// Whether a combining mark (Mn, Mc, Me) is the code point cp: shown as it
/// is only after a character shown as it is, which it joins
/// (unicode.cc).
bool unimark(unsigned cp);

/// True where bytes from 0x80 up are the letters of a single-byte code
/// page on the terminal: a single-byte locale (c1single()), and the
/// Windows console. Decided as c1single() is.
bool codepage8(void);

/// Whether a message may show the code point cp as it is on a terminal
/// that shows UTF-8: false for the general categories Cc, Cf, Zl, Zp, Co,
/// Cs and Cn (unicode.cc, made by tools/makeunicode.py).
bool unishown(unsigned cp);

/// The length of the well-formed UTF-8 character at the start of the n
/// bytes at p (1 to 4), and its code point in *cp; 0 when they do not
/// begin with one.
size_t utf8char(const char *p, size_t n, unsigned *cp);

/// The length of the n bytes at p as a message says it: "22 bytes", and
/// with utf8 (a UTF-8 locale, or JSON), where they are well-formed UTF-8
/// of fewer characters than bytes, "22 bytes (11 characters)".
std::string lengthsaid(const char *p, size_t n, bool utf8);

/// At most most of the n bytes at p, cut where no well-formed UTF-8
/// character would be cut in two: a name cut short to be quoted.
size_t utf8cut(const char *p, size_t n, size_t most);

/// True when the user's locale says its character set is UTF-8, whether
/// or not a terminal is there: then messages show names as quotebytes()
/// with utf8 shows them. Decided once; the program's own locale stays
/// "C". On Windows, true only once a UTF-8 dictionary made the console
/// show UTF-8 (conutf8names()); else its messages keep every byte outside
/// printable ASCII escaped.
bool conutf8(void);

/// Appends the n bytes at p to out as a field of an output line: TAB, CR,
/// LF and backslash as \t, \r, \n and \\; with tty, every other control
/// byte as the terminal's stand-in (standin()); all else as it is.
void field(const char *p, size_t n, bool tty, std::string *out);

/// field() into d, which has room for STANDINMAX * n bytes; returns the
/// bytes written. For a line put together in place.
size_t fieldinto(const char *p, size_t n, bool tty, char *d);

/// fieldinto() for a field that most often escapes nothing: such a field
/// is copied whole, once it is seen to hold no byte to escape.
size_t fieldcopy(const char *p, size_t n, bool tty, char *d);

/// Clears the console window. Without a console it does nothing.
void conclear(void);

/// True when there is a console whose screen can be cleared.
bool conpresent(void);

/// One hit of the scan, and the clear after it, gathered into frames: the
/// n bytes at p (the hit as shown, stand-ins made) when standard output is
/// a terminal, or none (n 0) when the caller wrote the hit to standard
/// output itself. Hits and clears go out in the order of today, through
/// one buffer and one descriptor when standard output is the console's
/// screen, but written only once a frame of the display (FRAMEMS) has
/// passed since the last write (looked at on every hit and at contick()),
/// or when the buffer is full; a clear that
/// goes to the console apart from standard output is written at most once
/// a frame, and none where there is no console. Whatever writes, waits,
/// sleeps or ends writes what is gathered first (conflush()).
void conhit(const char *p, size_t n);

/// Writes what conhit() has gathered.
void conflush(void);

/// Writes what conhit() has gathered once a frame (FRAMEMS) has passed
/// since the last write: called as the scan reads on between hits, so a
/// hit with none after it is on the screen about a frame later, not at the
/// end of the scan.
void contick(void);

enum { FRAMEMS = 16 };   ///< a frame of a display that shows 60 a second

/// Waits for one key press on the console, without echo and without Enter.
/// The key itself is dropped: one byte, one UTF-8 character, or one escape
/// sequence, as far as it was typed; keys typed after it stay for the next
/// read. The interrupt key still ends the process. Without a console it
/// returns at once.
void conwaitkey(void);

/// The run ends: standard output is flushed, and keys typed on the console
/// and not read are dropped, so that none reaches the shell.
void conend(void);

/// Writes text straight to the console, not through standard output. The
/// text carries CR LF line ends. Without a console it goes to standard
/// output, with plain line ends.
void conwrite(const char *text);

/// Writes a block of the scan's screen text to standard output whole,
/// after what the stream holds: on POSIX systems by the system's write,
/// so that a block is not copied into the stream's buffer first. A
/// failure has nowhere to be told, as any of standard output's.
void conblock(const char *p, size_t n);

/// Runs the start-up script name, in the working directory, through the
/// command interpreter, if the file exists. Its outcome is ignored.
void runscript(const char *name);

/// Pauses the process for ms milliseconds.
void consleep(int ms);

/// Behaves from now on as if there were no console: used by the unit
/// tests, which must never clear or wait on the screen they run in.
void conplain(void);
