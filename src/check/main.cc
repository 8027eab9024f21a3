// topocheck: finds what in a dictionary makes topo answer otherwise than
// the file says, and sorts a dictionary for the lookup.
//
// Exit status: 0 when no error was found, 1 when one was, 2 when a file
// could not be read or written or the command line was wrong.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "check/check.h"
#include "console/console.h"
#include "dictionary/dictionary.h"
#include "files/files.h"

namespace {

enum { READCHUNK = 1 << 16 };   ///< bytes read at a time into the text to sort

const char usage[] = "usage: topocheck [--sort OUT] [FILE]\n";

int trouble(const char *file, const char *why)
{
    fprintf(stderr, "topocheck: %s: %s\n", file, why);
    return 2;
}

int badusage(const char *what)
{
    if (what)
        fprintf(stderr, "topocheck: %s\n", what);
    fputs(usage, stderr);
    return 2;
}

// Reads the whole file; false after saying why not.
bool slurp(const char *file, std::string *text)
{
    const char *why = nullptr;
    FILE *fp = openread(file, &why);
    if (!fp) {
        trouble(file, why);
        return false;
    }
    char buf[READCHUNK];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, fp)) > 0)
        text->append(buf, got);
    bool bad = ferror(fp) != 0;
    int e = errno;
    fclose(fp);
    if (bad)
        trouble(file, strerror(e));
    return !bad;
}

// Writes the sorted copy of file to out, replacing out only once the copy
// is whole; out may be file itself.
bool sortinto(const char *file, const char *out)
{
    std::string text;
    if (!slurp(file, &text))
        return false;
    char tmp[PATHMAX];
    FILE *fp = tempcreate(out, tmp, sizeof tmp);
    if (!fp) {
        trouble(out, strerror(errno));
        return false;
    }
    // A failed write leaves its error in fp, so tempdone() fails too and
    // says why.
    bool written = sortdict(text.data(), text.size(), fp);
    if (!tempdone(fp, tmp, out, written)) {
        trouble(out, strerror(errno));
        return false;
    }
    return true;
}

int check(const char *file)
{
    const char *why = nullptr;
    FILE *fp = openread(file, &why);
    if (!fp)
        return trouble(file, why);
    checkcount count;
    int r = checkdict(fp, file, stdout, &count);
    int e = errno;
    fclose(fp);
    if (r == READERROR)
        return trouble(file, strerror(e));
    checksummary(file, &count, stdout);
    if (fflush(stdout) != 0 || ferror(stdout))
        return trouble("standard output", strerror(errno));
    return count.errors > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    consetup();
    const char *file = nullptr;
    const char *sortout = nullptr;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (options && strcmp(a, "--") == 0) {
            options = false;
        } else if (options && strcmp(a, "--help") == 0) {
            printf("%s"
                   "Checks the dictionary FILE (TOPO.DIC by default) for what makes topo\n"
                   "answer otherwise than the file says, one finding a line.\n"
                   "  --sort OUT  first write FILE sorted for the lookup to OUT (OUT may be\n"
                   "              FILE), then check OUT\n"
                   "  --help      show this help\n"
                   "  --version   show the version\n"
                   "Exit status: 0 no error found, 1 errors found, 2 trouble.\n",
                   usage);
            return fflush(stdout) == 0 ? 0 : 2;
        } else if (options && strcmp(a, "--version") == 0) {
            printf("topocheck %s\n", TOPO_VERSION);
            return fflush(stdout) == 0 ? 0 : 2;
        } else if (options && strcmp(a, "--sort") == 0) {
            if (++i == argc)
                return badusage("--sort needs a file to write");
            sortout = argv[i];
        } else if (options && strncmp(a, "--sort=", 7) == 0 && a[7] != '\0') {
            sortout = a + 7;
        } else if (options && a[0] == '-' && a[1] != '\0') {
            return badusage(("unknown option " + std::string(a)).c_str());
        } else if (file) {
            return badusage("only one FILE can be checked");
        } else {
            file = a;
        }
    }
    if (!file)
        file = "TOPO.DIC";
    if (sortout) {
        if (!sortinto(file, sortout))
            return 2;
        file = sortout;
    }
    return check(file);
}
