// topocheck: finds what in a dictionary makes topo answer otherwise than
// the file says, and sorts a dictionary for the lookup.
//
// Exit status: 0 when no error was found, 1 when one was, 2 when a file
// could not be read or written, memory ran out, or the command line was
// wrong. Findings written into a pipe that closes end it by SIGPIPE, as
// they end grep; where SIGPIPE is ignored, it ends with 2 and no word.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "check/check.h"
#include "console/console.h"
#include "dictionary/dictionary.h"
#include "files/files.h"
#include "signals/signals.h"
#include "vector/vector.h"

namespace {

// Standard output was closed when topocheck started: what it writes there
// goes to the null device, and the run says so, as grep does.
bool outclosed;

enum { READCHUNK = 1 << 16 };   ///< bytes read at a time into the text to sort

const char usage[] =
    "usage: topocheck [-a] [FILE]\n"
    "       topocheck --sort [-o OUT] [-a] [FILE]\n"
    "       topocheck --codes [FILE]\n";

int trouble(const char *file, const char *why)
{
    fprintf(stderr, "topocheck: %s: %s\n", saidpath(file).c_str(), why);
    return 2;
}

int badusage(const char *what)
{
    if (what)
        fprintf(stderr, "topocheck: %s\n", what);
    fputs(usage, stderr);
    return 2;
}

bool isdash(const char *name)
{
    return strcmp(name, "-") == 0;
}

// The file to read: FILE, or standard input for "-"; null after saying why
// not.
FILE *openinput(const char *file)
{
    if (isdash(file)) {
        stdbinary(stdin);
        return stdin;
    }
    const char *why = nullptr;
    FILE *fp = openread(file, &why);
    if (!fp)
        trouble(file, why);
    return fp;
}

// Reads the whole input; false after saying why not.
bool slurp(const char *file, std::string *text)
{
    FILE *fp = openinput(file);
    if (!fp)
        return false;
    char buf[READCHUNK];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, fp)) > 0)
        text->append(buf, got);
    const int e = errno;   // the failing read's own
    const bool bad = ferror(fp) != 0;
    if (fp != stdin)
        fclose(fp);
    if (bad)
        trouble(file, strerror(e));
    return !bad;
}

// Checks fp, named name in the findings, writing them to out. Returns the
// exit status.
int checkstream(FILE *fp, const char *name, FILE *out, bool all)
{
    checkcount count;
    static linewalk walk;   // the one walker of this program
    if (checkdict(fp, name, out, &count, &walk, all) == READERROR)
        return trouble(name, strerror(errno));
    checksummary(name, &count, out);
    if (out == stdout && outclosed)
        return trouble("standard output", strerror(EBADF));
    if (fflush(out) != 0 || ferror(out)) {
        if (errno == EPIPE)
            return 2;   // nobody reads the findings any more: no word
        return trouble(out == stdout ? "standard output" : "standard error", strerror(errno));
    }
    return count.errors > 0 ? 1 : 0;
}

// Standard input is read once: into a file of the checker's own, which a
// second look can read again.
FILE *keepinput(void)
{
    FILE *copy = stdincopy();
    if (!copy)
        trouble("-", strerror(errno));
    return copy;
}

// The census of file's codes: the lines to standard output; to standard
// error the check's own findings, then the codes taken for slips, then one
// summary of both. Returns the exit status: 1 when there is a finding.
int codes(const char *file)
{
    FILE *fp = isdash(file) ? keepinput() : openinput(file);
    if (!fp)
        return 2;
    checkcount found, count;
    static linewalk walk;
    int r = checkdict(fp, file, stderr, &found, &walk);
    if (r != READERROR) {
        rewind(fp);
        r = census(fp, file, stdout, stderr, &count, &walk, conttyout());
    }
    const int e = errno;
    fclose(fp);
    if (r == READERROR)
        return trouble(file, strerror(e));
    if (outclosed || fflush(stdout) != 0 || ferror(stdout)) {
        const int oe = outclosed ? EBADF : errno;
        return oe == EPIPE ? 2 : trouble("standard output", strerror(oe));
    }
    found.warnings += count.warnings;
    checksummary(file, &found, stderr);
    return found.errors + found.warnings > 0 ? 1 : 0;
}

int check(const char *file, bool all)
{
    FILE *fp = isdash(file) ? keepinput() : openinput(file);
    if (!fp)
        return 2;
    int status = checkstream(fp, file, stdout, all);
    fclose(fp);
    return status;
}

// Writes the sorted text of file to standard output, and its findings to
// standard error; written() is called once it is.
template <class F>
int sorttostdout(const std::string &text, bool all, F written)
{
    stdbinary(stdout);   // each line keeps its own line end
    FILE *scratch = scratchfile();
    if (!scratch)
        return trouble("-", strerror(errno));
    if (!sortdict(text.data(), text.size(), scratch) || fflush(scratch) != 0) {
        fclose(scratch);
        return trouble("-", strerror(errno));
    }
    rewind(scratch);
    char buf[READCHUNK];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, scratch)) > 0)
        if (fwrite(buf, 1, got, stdout) != got)
            break;
    if (outclosed || fflush(stdout) != 0 || ferror(stdout)) {
        const int e = outclosed ? EBADF : errno;
        fclose(scratch);
        return e == EPIPE ? 2 : trouble("standard output", strerror(e));
    }
    written();
    rewind(scratch);
    int status = checkstream(scratch, "-", stderr, all);
    fclose(scratch);
    return status;
}

// Sorts file into out, which may be file itself: the copy is made beside
// the file out names (through a symbolic link, beside its target) and
// takes its place only once it is whole. Then checks out.
int sort(const char *file, const char *out, bool all)
{
    std::string text;
    if (!slurp(file, &text))
        return 2;
    // A mark at the very start would stay glued to whatever line comes
    // first; nothing else in the file is changed. It is said once the
    // sorted copy is written, and only then.
    const bool mark = text.compare(0, 3, "\xef\xbb\xbf") == 0;
    if (mark)
        text.erase(0, 3);
    auto saymark = [&] {
        if (mark)
            fprintf(stderr, "topocheck: %s: dropped the byte order mark at its start; topo read it as part of the "
                            "first name\n", saidpath(file).c_str());
    };
    // An OUT that is standard output itself, by whatever name (the file the
    // shell redirected it to, its pipe through /dev/stdout), is written as
    // -o - writes: replacing that file would lose what the shell wrote
    // there before.
    if (isdash(out) || isstdout(out))
        return sorttostdout(text, all, saymark);
    char target[PATHMAX], tmp[PATHMAX];
    const char *why = nullptr;
    if (!replacetarget(out, target, sizeof target, &why)) {
        if (why == notplainwhy)
            why = "not a plain file; -o - writes to standard output";
        return trouble(out, why);
    }
    FILE *fp = tempcreate(target, "topocheck", tmp, sizeof tmp);
    if (!fp)
        return trouble(out, strerror(errno));
    bool written;
    try {
        written = sortdict(text.data(), text.size(), fp);
    } catch (const std::bad_alloc &) {
        tempdone(fp, tmp, target, false);
        throw;
    }
    // A failed write leaves its error in fp, so tempdone() fails too and
    // says why.
    if (!tempdone(fp, tmp, target, written))
        return trouble(out, strerror(errno));
    saymark();
    return check(out, all);
}

} // namespace

int main(int argc, char **argv)
{
    outclosed = (stdopen() & 2) != 0;
    sizelimitfails();
    const char *file = nullptr;
    const char *out = nullptr;
    bool sorting = false, all = false, census = false, options = true;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (options && strcmp(a, "--") == 0) {
            options = false;
        } else if (options && (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0 || conhelparg(a))) {
            printf("%s"
                   "Checks the dictionary FILE (TOPO.DIC by default; - is standard input)\n"
                   "for what makes topo answer otherwise than the file says, one finding a\n"
                   "line.\n"
                   "  -a, --all    also say each entry that cannot be found at its own line\n"
                   "  --sort       sort FILE in place for the lookup, then check it\n"
                   "  -o OUT       with --sort: write the sorted copy to OUT (- is standard\n"
                   "               output) and leave FILE alone\n"
                   "  --codes      only the census: CODE<TAB>KIND<TAB>FILE<TAB>ENTRIES<TAB>FIRST\n"
                   "               for each code, and a warning for a code that stands in one\n"
                   "               entry one edit from a common one\n"
                   "  -h, --help   show this help\n"
                   "  --version    show the version\n"
                   "Exit status: 0 no error found, 1 errors found, 2 trouble.\n",
                   usage);
            return fflush(stdout) == 0 ? 0 : 2;
        } else if (options && strcmp(a, "--version") == 0) {
            printf("topocheck %s\n", TOPO_VERSION);
            return fflush(stdout) == 0 ? 0 : 2;
        } else if (options && strcmp(a, "--sort") == 0) {
            sorting = true;
        } else if (options && strcmp(a, "--codes") == 0) {
            census = true;
        } else if (options && (strcmp(a, "-a") == 0 || strcmp(a, "--all") == 0)) {
            all = true;
        } else if (options && strcmp(a, "-o") == 0) {
            if (++i == argc)
                return badusage("-o needs a file to write");
            if (out)
                return badusage("-o can be given once");
            out = argv[i];
        } else if (options && a[0] == '-' && a[1] != '\0') {
            return badusage(("unknown option " + saidpath(a)).c_str());
        } else if (file) {
            return badusage("only one FILE can be checked");
        } else {
            file = a;
        }
    }
    if (!file)
        file = "TOPO.DIC";
    if (census && (sorting || all))
        return badusage(sorting ? "--codes and --sort do not go together" : "--codes and -a do not go together");
    if (out && !sorting)
        return badusage("-o goes with --sort");
    if (sorting && !out && isdash(file))
        return badusage("--sort - needs -o: standard input cannot be sorted in place");
    std::string asked;
    if (!vectorfromenv(&asked))
        fprintf(stderr, "topocheck: TOPO_VECTOR=%s: %s\n", saidpath(asked).c_str(), vectorwhy);
    try {
        if (census)
            return codes(file);
        return sorting ? sort(file, out ? out : file, all) : check(file, all);
    } catch (const std::bad_alloc &) {
        return trouble(file, "out of memory");
    }
}
