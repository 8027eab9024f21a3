#include "run/driver.h"

#include <cstring>

#include "dictionary/dictionary.h"
#include "results/results.h"
#include "run/console.h"

const char *const titleblock[13] = {
    "                                                    \r\n",
    "                V O V I D O V A                     \r\n",
    "          Which place names share a class?          \r\n",
    "       Class files from a dictionary of names       \r\n",
    "               Version 1.1  (2003)                  \r\n",
    "        Copyright (c) 2003 the topo authors.        \r\n",
    "     Free to use, copy and share for your study.    \r\n",
    "        Provided as it is, with no warranty.        \r\n",
    "                                                    \r\n",
    " This program will create files with extension .doc,\r\n",
    " to open and work with these files start afterwards \r\n",
    " any Text Editor.                                   \r\n",
    " For DOS exit, press Ctrl/Break                     \r\n",
};

static FILE *dictfp;
static char inword[WORDMAX + 2];

int readname(FILE *in, char *word)
{
    // Keep up to WORDMAX + 1 characters: one more than a name may have, so
    // that a name followed by the CR of a CR LF still fits. Anything beyond
    // is read and dropped.
    int n = 0, c;
    bool over = false;
    while ((c = getc(in)) != EOF && c != '\n') {
        if (n < WORDMAX + 1)
            word[n++] = static_cast<char>(c);
        else
            over = true;
    }
    if (c == EOF && n == 0 && !over)
        return -1;
    if (!over && n > 0 && word[n - 1] == '\r')
        n--;
    word[n] = '\0';
    return over || n > WORDMAX ? 1 : 0;
}

int closeall(void)
{
    int closed = 0;
    if (dictfp && fclose(dictfp) == 0)
        closed++;
    dictfp = nullptr;
    closed += closeout();
    say("\n %d Streams were closed", closed);
    say("\nOpen the Text Editor. The results are in *.doc files\n");
    return 0;
}

void waitend(void)
{
    fflush(stdout);
    for (int i = 0; i < 5; i++)
        consleep(4200);
}

int runtopo(void)
{
    conscript();
    conclear();
    for (const char *line : titleblock)
        conwrite(line);
    say("\n                   Press any key ...");
    conwaitkey();

    // Binary mode: the lookup drops a CR before the LF itself, so LF and
    // CR LF dictionaries read alike on every platform.
    dictfp = fopen("TOPO.DIC", "rb");
    if (!dictfp) {
        say("\n Can't Open");
        return 0;
    }

    for (;;) {
        say("\nType in a place name (low-case letters) => ");
        fflush(stdout);
        int got = readname(stdin, inword);
        if (got < 0) {
            // Nothing more will be typed: end without results rather than
            // prompting forever.
            say("\n END OF INPUT\n");
            fclose(dictfp);
            return 0;
        }
        say("\n Press any key ...");
        conwaitkey();
        conclear();
        if (got > 0) {
            say("\n NAME TOO LONG (%d characters at most)", WORDMAX);
            continue;
        }
        strcat(inword, "*");
        if (findword(dictfp, inword, static_cast<int>(strlen(inword))) == 0)
            break;
        rewind(dictfp);
    }

    prepcodes();
    if (makefiles(dictfp) != 0)
        return 0;
    scandict(dictfp);
    closeall();
    waitend();
    return 0;
}
