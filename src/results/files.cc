// The result files: RELSHIP.DOC, the naming and creation of the class
// files, and what is said when one cannot be made or written.
#include <cerrno>
#include <cstring>

#include "results/results.h"
#include "console/console.h"
#include "files/files.h"

FILE *outfp[NCODES];
const char relname[] = "RELSHIP.DOC";
static char outname[NCODES][NAMEMAX];   // the file name of each open slot
static int outerr[NCODES];              // the errno of each slot's first failed write, or 0

enum { WHYMAX = 80 };   ///< room for the reason of a failure

// Every result file that could not be made or written, as it was said, so
// that sayfailures() can say it again. RELSHIP.DOC and each class file fail
// at most once: at their creation, or at their close.
static struct {
    const char *what;   // "Can't Open" or "Can't Write"
    char name[NAMEMAX];
    char why[WHYMAX];
} failures[NCODES + 1];
static int nfailed;
static FILE *dictin;   // the dictionary being read: never a result file

// Says that the file name could not be made or written, and why, on a line
// of its own.
static void fail(const char *what, const char *name, const char *why)
{
    say("\n %s \"%s\"\n   %s", what, name, why);
    if (nfailed < NCODES + 1) {
        failures[nfailed].what = what;
        snprintf(failures[nfailed].name, sizeof failures[0].name, "%.*s", NAMEMAX - 1, name);
        snprintf(failures[nfailed].why, sizeof failures[0].why, "%s", why);
        nfailed++;
    }
}

enum { NCLASSES = 10 };   ///< the nine classes, and codes that begin with '0'

// Base names by class digit. Codes that begin with '0' name none of the nine
// classes and go to a file of their own.
static const char *const classname[NCLASSES] = {
    "NOCLASS", "SUBSTIT", "CLASS", "GENERAL", "MOUNTNS",
    "LANGUAG", "WATER", "STRETCH", "BORDERS", "ISLANDS",
};

// Closes a result file and tells the user when anything written to it was
// lost; a full disk often shows only here. err is the errno of its first
// failed write, or 0. Returns 0 when all went well.
static int closeresult(FILE *fp, const char *name, int err)
{
    int bad = ferror(fp);
    if (fclose(fp) != 0) {
        bad = 1;
        if (err == 0)
            err = errno;
    }
    if (bad)
        fail("Can't Write", name, strerror(err != 0 ? err : EIO));
    return bad;
}

void openout(const char *name, int i)
{
    const char *why = nullptr;
    outfp[i] = createresult(name, &why, dictin);
    outerr[i] = 0;
    if (!outfp[i]) {
        fail("Can't Open", name, why);
        return;
    }
    snprintf(outname[i], sizeof outname[i], "%s", name);
}

void writefailed(int i)
{
    if (outerr[i] == 0)
        outerr[i] = errno != 0 ? errno : EIO;
}

// The longest name made: a base name of seven letters, the serial, ".DOC".
static_assert(sizeof "SUBSTIT9.DOC" <= NAMEMAX, "every result file name fits its buffer");
// A class has at most NCODES files, numbered by one digit.
static_assert(NCODES <= 10, "the serial of a class file is one digit");

void namefiles(const code_entry *table, int last, char (*names)[NAMEMAX])
{
    // Each class numbers its files on its own, 0 to 9 in table order, so
    // codes 1a, 2c, 1d give SUBSTIT0, CLASS0 and SUBSTIT1: no name is made
    // twice, and no file is emptied while an earlier slot still writes to
    // it. There are at most NCODES codes, so the serial stays one digit.
    int serial[NCLASSES] = {0};
    for (int i = 0; i <= last; i++) {
        const unsigned char c0 = static_cast<unsigned char>(table[i].text[0]);
        if (!isdigit09(c0)) {
            snprintf(names[i], NAMEMAX, "RELSHIP.DOC");
            continue;
        }
        const int c = c0 - '0';
        snprintf(names[i], NAMEMAX, "%s%d.DOC", classname[c], serial[c]++);
    }
}

int makefiles(FILE *dictfp)
{
    nfailed = 0;
    dictin = dictfp;
    char names[NCODES][NAMEMAX];
    namefiles(codes, lastcode, names);
    const char *why = nullptr;
    FILE *relfp = createresult(relname, &why, dictfp);
    if (!relfp) {
        fail("Can't Open", relname, why);
        return 1;
    }
    int relerr = 0;
    for (int i = 0; i <= lastcode; i++) {
        if (!isdigit09(static_cast<unsigned char>(codes[i].text[0]))) {
            codes[i].cf = RELFLAG;
            if (fprintf(relfp, "%s\r\n", codes[i].text) < 0 && relerr == 0)
                relerr = errno;
        }
    }
    closeresult(relfp, relname, relerr);
    rewind(dictfp);
    for (int i = 0; i <= lastcode; i++)
        if (!isrel(i))
            openout(names[i], i);
    return 0;
}

void sayfailures(void)
{
    for (int k = 0; k < nfailed; k++)
        say("\n %s \"%s\"\n   %s", failures[k].what, failures[k].name, failures[k].why);
}

int closeout(void)
{
    int closed = 0;
    for (int i = 0; i < NCODES; i++) {
        if (outfp[i] && closeresult(outfp[i], outname[i], outerr[i]) == 0)
            closed++;
        outfp[i] = nullptr;
    }
    return closed;
}
