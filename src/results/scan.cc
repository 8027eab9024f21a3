#include <cstring>

#include "results/results.h"
#include "run/console.h"

// A line holds at most LINEMAX characters, so a place name and a subclass
// text from any line fit whole.
static char sbuff[LINEMAX + 2];
static char outword[LINEMAX + 2];
static char lcode[LINEMAX + 2];

void putentry(const char *outword, char subflag, const char *lcode, int i)
{
    if (codes[i].cf == 'd')
        return;
    FILE *fp = outfp[i];   // null when the class file could not be made
    if (subflag == '-') {
        say("\nClass %-5s Subclass %s - %s", codes[i].text, lcode, outword);
        if (fp)
            fprintf(fp, " %s - %s\r\n", lcode, outword);
    } else {
        say("\n Class %5s - %-15s", codes[i].text, outword);
    }
    if (fp)
        fprintf(fp, " %s\r\n", outword);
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
    memcpy(sbuff, rbuff, namelen);
    sbuff[namelen] = '\0';

    const char *m = occ + strlen(codes[i].text);
    if (*m == '\'')
        for (char *p = sbuff; *p; p++)
            if (islow(static_cast<unsigned char>(*p)))
                *p = static_cast<char>(*p - 'a' + 'A');
    memcpy(outword, sbuff, namelen + 1);

    char subflag = '\0';
    if (m[0] == '-' && isletter(static_cast<unsigned char>(m[1]))) {
        size_t len = strcspn(occ, "/");
        memcpy(lcode, occ, len);
        lcode[len] = '\0';
        subflag = '-';
    }
    putentry(outword, subflag, lcode, i);
}

int scandict(FILE *dict)
{
    while (nextline(dict) >= 0) {
        for (int i = 0; i <= lastcode; i++) {
            // Relationship codes are left out here already; they would
            // reach no file anyway.
            if (codes[i].cf == 'd')
                continue;
            const char *occ = strstr(rbuff, codes[i].text);
            if (occ)
                puthit(occ, i);
        }
    }
    return 0;
}
