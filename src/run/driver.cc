// The run: the title, the prompt loop, the phases in their fixed order,
// the closing summary and the pause, over the run its main hands it.
#include "run/driver.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "dictionary/dictionary.h"
#include "results/results.h"
#include "console/console.h"
#include "files/files.h"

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

static const char dictname[] = "TOPO.DIC";
static const char scriptname[] = "topo.bat";

namespace {

// A typed line of n bytes whose first WORDMAX + 1 are in word, made the
// name it gives (see readname()).
int endname(char *word, size_t n)
{
    size_t len = 0;
    const int r = typedline(word, n, &len);
    word[r == 0 ? len : 0] = '\0';
    return r;
}

} // namespace

int readname(FILE *in, char *word)
{
    // Keep up to WORDMAX + 1 characters: one more than a name may have, so
    // that a name followed by the CR of a CR LF still fits. Anything beyond
    // is read and dropped.
    size_t n = 0;
    int c;
    while ((c = getc(in)) != EOF && c != '\n') {
        if (n < size_t{WORDMAX} + 1)
            word[n] = static_cast<char>(c);
        n++;
    }
    if (c == EOF && n == 0)
        return -1;
    return endname(word, n);
}

int takename(const char *p, size_t n, char *word)
{
    memcpy(word, p, n < size_t{WORDMAX} + 1 ? n : size_t{WORDMAX} + 1);
    return endname(word, n);
}

void tellfail(const char *what, const char *path, const char *why)
{
    say("\n %s \"%s\"\n   %s", what, path, why);
}

int sayfound(int r)
{
    if (r == NOTFOUND)
        say("\n WORD NOT FOUND");
    else if (r == NOTCODED)
        say("\n WORD NOT CODED");
    return r == FOUND || r < 0 ? r : 1;
}

int findword(FILE *fp, const char *key, int keylen, code_entry *table, int *last, linewalk *w)
{
    return sayfound(lookup(fp, key, keylen, table, last, w));
}

void prepcodes(code_entry *table, int *last)
{
    char buf[SHOWNBUF];
    for (int i = 0; i <= *last; i++) {
        char *t = table[i].text;
        cutmarks(t);
        // The flag is still clear here, so %c prints a NUL byte: the
        // listing's format is fixed, and it prints the flag as it stands.
        say("\n      cf=%-30c  %-40s", table[i].cf, shown(t, buf));
    }
    dropequal(table, last);
    for (int i = 0; i <= *last; i++)
        say("\n outcode    %-30s", shown(table[i].text, buf));
}

int closeall(toporun *r)
{
    // The screen was cleared after every hit: say once more, on the last
    // screen, what could not be made or written.
    sayfailures(&r->results);
    if (r->changed)
        say("\n %s changed while it was read", dictname);
    int closed = 0;
    if (r->dict && fclose(r->dict) == 0)
        closed++;
    r->dict = nullptr;
    closed += closeout(&r->results);
    say("\n %d Streams were closed", closed);
    say("\nOpen the Text Editor. The results are in *.doc files\n");
    return 0;
}

void waitend(void)
{
    fflush(stdout);
    for (int i = 0; i < PAUSES; i++)
        consleep(PAUSEMS);
}

// Every end of a run: no key typed and not read reaches the shell.
static int endrun(void)
{
    conend();
    return 0;
}

// Ends a run whose dictionary could not be read: what was read so far
// cannot be trusted, so nothing is counted as closed and there is no
// closing summary.
static int unreadable(toporun *r)
{
    say("\n Can't Read \"%s\"\n   %s\n", dictname, strerror(errno));
    fclose(r->dict);
    r->dict = nullptr;
    closeout(&r->results);
    return endrun();
}

int runtopo(toporun *r)
{
    consetup();
    runscript(scriptname);
    conclear();
    for (const char *line : titleblock)
        conwrite(line);
    say("\n                   Press any key ...");
    conwaitkey();

    // Binary mode: the readers drop a CR before the LF themselves, so LF
    // and CR LF dictionaries read alike on every platform. Only a regular
    // file will do: a FIFO or a device cannot be read twice from the top.
    const char *why = nullptr;
    r->dict = openread(dictname, &why);
    if (!r->dict) {
        // Which file and why, as for the result files: a user told neither
        // cannot mend it.
        say("\n Can't Open\n   \"%s\": %s\n", dictname, why);
        return endrun();
    }

    // A UTF-8 dictionary is asked in UTF-8, where the platform would hand
    // names in a code page (Windows).
    if (conrecodes() && utf8dict(r->dict))
        conutf8names();
    filestamp before;
    bool stamped = false;
    for (;;) {
        say("\nType in a place name (low-case letters) => ");
        fflush(stdout);
        // From the console itself where it hands names in UTF-8 for a
        // UTF-8 dictionary; from standard input otherwise.
        std::string typed;
        bool handled = false;
        const bool more = conreadname(&typed, &handled);
        const int got = !handled ? readname(stdin, r->word) : more ? takename(typed.data(), typed.size(), r->word) : -1;
        if (got < 0) {
            // Nothing more will be typed: end without results rather than
            // prompting forever.
            say("\n END OF INPUT\n");
            fclose(r->dict);
            return endrun();
        }
        say("\n Press any key ...");
        conwaitkey();
        conclear();
        if (got > 0) {
            say("\n NAME TOO LONG (%d characters at most)", WORDMAX);
            continue;
        }
        strcat(r->word, "*");
        // How the dictionary stands when the lookup that succeeds begins;
        // the scan's end compares.
        stamped = stampof(r->dict, &before);
        int found = findword(r->dict, r->word, static_cast<int>(strlen(r->word)), r->codes, &r->last, &r->walk);
        if (found == 0)
            break;
        if (found == READERROR)
            return unreadable(r);
        rewind(r->dict);
    }

    prepcodes(r->codes, &r->last);
    resultinit(&r->results, "", "", r->dict, tellfail);
    r->results.whole = true;   // the scan writes its class files 32 KiB at a time
    if (makefiles(&r->results, r->codes, r->last) != 0)
        return endrun();
    rewind(r->dict);
    if (scandict(r->dict, r->codes, r->last, &r->results, &r->walk) == READERROR)
        return unreadable(r);
    filestamp after;
    r->changed = stamped && stampof(r->dict, &after) && (after.size != before.size || after.mtime != before.mtime);
    closeall(r);
    waitend();
    return endrun();
}
