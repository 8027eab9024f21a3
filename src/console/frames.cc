// The frames of the scan's screen output, written once for every platform
// over the few calls of frames.h: hits and their clears are gathered and
// written once a frame of the display has passed, never more often than
// anyone could see.
#include "console/console.h"
#include "console/frames.h"

#include <cstring>

namespace {

enum { FRAMEBUF = 1 << 16 };   // the largest framemax() of any platform
char frame[FRAMEBUF];
size_t framelen;
bool clearowed;         // a clear apart from the frame is due
long long lastwrite;    // when the frame was last written

} // namespace

const char clearseq[] = "\033[H\033[2J";   // cursor home, then erase the whole display
const size_t clearlen = sizeof clearseq - 1;

void conflush(void)
{
    if (framelen > 0) {
        framewrite(frame, framelen);
        framelen = 0;
    }
    if (clearowed) {
        frameclear();
        clearowed = false;
    }
    lastwrite = framenow();
}

void conhit(const char *p, size_t n)
{
    // A hit gathered with its clear right after it where the screen takes
    // it; otherwise the hit alone, and one clear apart at the frame's end,
    // which leaves the screen as every hit would have left it.
    const bool screen = framescreen();
    if (n == 0 && !screen)
        return;   // nothing to show, nowhere to clear
    const bool together = screen && n > 0 && frameinline();
    const size_t clear = together ? clearlen : 0;
    const size_t most = framemax() < size_t{FRAMEBUF} ? framemax() : size_t{FRAMEBUF};
    if (framelen + n + clear > most)
        conflush();
    if (n > 0)
        memcpy(frame + framelen, p, n);
    framelen += n;
    memcpy(frame + framelen, clearseq, clear);
    framelen += clear;
    clearowed = clearowed || (screen && !together);
    contick();
}

void contick(void)
{
    if ((framelen > 0 || clearowed) && framenow() - lastwrite >= FRAMEMS * 1000000LL)
        conflush();
}
