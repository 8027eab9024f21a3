#include <cstring>

#include "results/results.h"
#include "run/console.h"

FILE *outfp[NCODES];
static char outname[NCODES][NAMEMAX];   // the file name of each open slot
static char outfile[NAMEMAX];
static FILE *relfp;

// Base names by class digit. Codes that begin with '0' name none of the nine
// classes and go to a file of their own.
static const char *const classname[10] = {
    "NOCLASS", "SUBSTIT", "CLASS", "GENERAL", "MOUNTNS",
    "LANGUAG", "WATER", "STRETCH", "BORDERS", "ISLANDS",
};

// Closes a result file and tells the user when anything written to it was
// lost; a full disk often shows only here. Returns 0 when all went well.
static int closeresult(FILE *fp, const char *name)
{
    int bad = ferror(fp);
    if (fclose(fp) != 0)
        bad = 1;
    if (bad)
        say("\n Can't Write \"%s\"", name);
    return bad;
}

void openout(const char *name, int i)
{
    outfp[i] = fopen(name, "wb");
    if (!outfp[i]) {
        say("\n Can't Open \"%s\"", name);
        return;
    }
    snprintf(outname[i], sizeof outname[i], "%s", name);
}

int makefiles(FILE *dict)
{
    snprintf(outfile, sizeof outfile, "RELSHIP.DOC");
    relfp = fopen(outfile, "wb");
    if (!relfp) {
        say("\n Can't Open \"%s\"", outfile);
        return 1;
    }
    for (int i = 0; i <= lastcode; i++) {
        if (!isdigit09(static_cast<unsigned char>(codes[i].text[0]))) {
            codes[i].cf = 'd';
            fprintf(relfp, "%s\r\n", codes[i].text);
        }
    }
    closeresult(relfp, outfile);
    relfp = nullptr;
    rewind(dict);

    // Each class numbers its files on its own, 0 to 9 in table order, so
    // codes 1a, 2c, 1d give SUBSTIT0, CLASS0 and SUBSTIT1: no name is made
    // twice, and no file is emptied while an earlier slot still writes to
    // it. There are at most NCODES codes, so the serial stays one digit.
    int serial[10] = {0};
    for (int i = 0; i <= lastcode; i++) {
        if (codes[i].cf == 'd')
            continue;
        int c = codes[i].text[0] - '0';
        snprintf(outfile, sizeof outfile, "%s%d.DOC", classname[c], serial[c]++);
        openout(outfile, i);
    }
    return 0;
}

int closeout(void)
{
    int closed = 0;
    for (int i = 0; i < NCODES; i++) {
        if (outfp[i] && closeresult(outfp[i], outname[i]) == 0)
            closed++;
        outfp[i] = nullptr;
    }
    return closed;
}
