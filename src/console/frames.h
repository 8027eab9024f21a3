// What the frames of the scan's screen output (frames.cc, the same on
// every platform) ask of the platform's console file. For the console
// room only.
#pragma once

#include <cstddef>

/// The bytes a frame gathers at most on this platform.
size_t framemax(void);

/// True when there is a console screen to clear after each hit.
bool framescreen(void);

/// True when a hit that goes through the frame can carry its clear as an
/// escape sequence right after it, on the same screen; false when the
/// screen is cleared apart, once a frame.
bool frameinline(void);

/// Writes the n gathered bytes where the hits are shown, after anything
/// standard output holds.
void framewrite(const char *p, size_t n);

/// Clears the console screen apart from the frame.
void frameclear(void);

/// A monotonic clock, in nanoseconds; coarse is fine.
long long framenow(void);

/// The escape sequence that clears a screen: cursor home, then erase the
/// whole display.
extern const char clearseq[];
extern const size_t clearlen;
