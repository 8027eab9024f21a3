#include <cstring>

#include "results/results.h"
#include "console/console.h"

// A line holds at most LINEMAX characters, so a place name and a subclass
// text from any line fit whole.
static char outword[LINEMAX + 2];
static char lcode[LINEMAX + 2];

void putentry(const char *word, char subflag, const char *sub, int i)
{
    if (isrel(i))
        return;
    FILE *fp = outfp[i];   // null when the class file could not be made
    if (subflag == '-') {
        say("\nClass %-5s Subclass %s - %s", codes[i].text, sub, word);
        if (fp)
            fprintf(fp, " %s - %s\r\n", sub, word);
    } else {
        say("\n Class %5s - %-15s", codes[i].text, word);
    }
    if (fp)
        fprintf(fp, " %s\r\n", word);
    conclear();
}

// Handles entry i's first occurrence occ in the line in rbuff: the place
// name is the text before the line's last '*'; a line without one has no
// place name and gives no entry. The character after the occurrence is the
// mark: an apostrophe asks for capitals, a dash and a letter start a
// subclass that runs to the next '/'.
static void puthit(const char *occ, int i)
{
    const char *star = strrchr(rbuff, '*');
    if (!star)
        return;
    size_t namelen = static_cast<size_t>(star - rbuff);
    memcpy(outword, rbuff, namelen);
    outword[namelen] = '\0';

    const char *m = occ + strlen(codes[i].text);
    if (*m == '\'')
        for (char *p = outword; *p; p++)
            if (islow(static_cast<unsigned char>(*p)))
                *p = static_cast<char>(*p - 'a' + 'A');

    char subflag = '\0';
    if (m[0] == '-' && isletter(static_cast<unsigned char>(m[1]))) {
        size_t len = strcspn(occ, "/");
        memcpy(lcode, occ, len);
        lcode[len] = '\0';
        subflag = '-';
    }
    putentry(outword, subflag, lcode, i);
}

// Shows and writes every hit of the line in rbuff, code by code in table
// order. Relationship codes are left out here already; they would reach no
// file anyway.
static void scanline(void)
{
    for (int i = 0; i <= lastcode; i++) {
        if (isrel(i))
            continue;
        const char *occ = strstr(rbuff, codes[i].text);
        if (occ)
            puthit(occ, i);
    }
}

int scanplain(FILE *dict)
{
    int n;
    while ((n = nextline(dict)) >= 0)
        scanline();
    return n == READERROR ? READERROR : 0;
}

// The fast scan finds the few lines that can hold a hit without looking at
// each line on its own: the pair set holds the first two bytes of every
// class code, or every pair that begins with a class code of one byte.
static size_t codelen[NCODES];   // strlen of each class code, 0 for the others

static void makepairs(void)
{
    pairclear();
    for (int i = 0; i <= lastcode; i++) {
        const unsigned char *t = reinterpret_cast<const unsigned char *>(codes[i].text);
        codelen[i] = isrel(i) ? 0 : strlen(codes[i].text);
        if (codelen[i] == 0)
            continue;   // class codes never are empty: they begin with a digit
        for (unsigned b1 = 0; b1 < 256; b1++)
            if (t[1] == '\0' || b1 == t[1])
                pairadd(t[0], static_cast<unsigned char>(b1));
    }
}

// True when a class code starts at p; n bytes are readable there.
static bool codeat(const unsigned char *p, size_t n)
{
    for (int i = 0; i <= lastcode; i++) {
        size_t len = codelen[i];
        if (len != 0 && len <= n && p[0] == static_cast<unsigned char>(codes[i].text[0]) &&
            memcmp(p, codes[i].text, len) == 0)
            return true;
    }
    return false;
}

int scandict(FILE *dict)
{
    // Invariant: every line in which some class code occurs is handed, cut
    // as nextline() cuts it, to the same scanline() as the plain scan; a
    // line in which none occurs would give no hit there either. So the
    // result is always the plain scan's, and most lines are passed over
    // with one table look-up per byte.
    makepairs();
    blockstart(dict);
    const char *run;
    size_t n;
    while ((run = blocklines(&n)) != nullptr) {
        const unsigned char *w = reinterpret_cast<const unsigned char *>(run);
        const size_t last = n - 1;   // w[last] is the run's final LF
        size_t i = 0;
        for (;;) {
            i = pairnext(w, i, last);
            if (i >= last)
                break;
            if (!codeat(w + i, last - i)) {
                i++;
                continue;
            }
            size_t start = i;
            while (start > 0 && w[start - 1] != '\n')
                start--;
            const unsigned char *lf = static_cast<const unsigned char *>(memchr(w + i, '\n', n - i));
            takeline(run + start, static_cast<size_t>(lf - w) - start);
            scanline();
            i = static_cast<size_t>(lf - w) + 1;
        }
    }
    return blockfailed() ? READERROR : 0;
}
