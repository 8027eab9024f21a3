// The result files as one value: RELSHIP.DOC, the naming and creation of
// the class files, their writes, and what is said when one cannot be made
// or written.
#include <cerrno>
#include <cstring>

#include "results/results.h"
#include "files/files.h"

const char relname[] = "RELSHIP.DOC";

enum { NCLASSES = 10 };   ///< the nine classes, and codes that begin with '0'

// Base names by class digit. Codes that begin with '0' name none of the nine
// classes and go to a file of their own.
static const char *const classname[NCLASSES] = {
    "NOCLASS", "SUBSTIT", "CLASS", "GENERAL", "MOUNTNS",
    "LANGUAG", "WATER", "STRETCH", "BORDERS", "ISLANDS",
};

// The longest name made: a base name of seven letters, the serial, ".DOC".
static_assert(sizeof "SUBSTIT9.DOC" <= NAMEMAX, "every result file name fits its buffer");
// A class has at most NCODES files, numbered by one digit.
static_assert(NCODES <= 10, "the serial of a class file is one digit");

void resultinit(resultset *rs, const char *dir, const char *shown, FILE *dict, failtell tell)
{
    rs->dir = dir;
    rs->shown = shown;
    rs->dict = dict;
    rs->tell = tell;
    rs->crowded = nullptr;
    rs->ctx = nullptr;
    rs->in = nullptr;
    rs->durable = false;
    rs->whole = false;
    rs->last = -1;
    for (int i = 0; i < NCODES; i++) {
        rs->name[i][0] = '\0';
        rs->fp[i] = nullptr;
        rs->made[i] = false;
        rs->err[i] = 0;
    }
    rs->failures.clear();
}

// Says that the file name could not be made or written, and why, and
// keeps it to say again. Each result file fails at most once: at its
// creation, or when it is written or closed.
static void fail(resultset *rs, const char *what, const char *name, const char *why)
{
    resultfail f;
    f.what = what;
    f.path = rs->shown + name;
    snprintf(f.why, sizeof f.why, "%s", why);
    rs->tell(f.what, f.path.c_str(), f.why);
    rs->failures.push_back(f);
}

bool isresultname(const char *name)
{
    if (samename(name, relname))
        return true;
    for (const char *base : classname) {
        for (char d = '0'; d <= '9'; d++) {
            const std::string made = std::string(base) + d + ".DOC";
            if (samename(name, made.c_str()))
                return true;
        }
    }
    return false;
}

void namefiles(const code_entry *table, int last, char (*names)[NAMEMAX])
{
    // Each class numbers its files on its own, 0 to 9 in table order, so
    // codes 1a, 2c, 1d give SUBSTIT0, CLASS0 and SUBSTIT1: no name is made
    // twice, and no file is emptied while an earlier slot still writes to
    // it. There are at most NCODES codes, so the serial stays one digit.
    int serial[NCLASSES] = {0};
    for (int i = 0; i <= last; i++) {
        if (!isclasscode(table[i].text)) {
            snprintf(names[i], NAMEMAX, "%s", relname);
            continue;
        }
        const int c = table[i].text[0] - '0';
        snprintf(names[i], NAMEMAX, "%s%d.DOC", classname[c], serial[c]++);
    }
}

size_t relline(char *out, const char *code)
{
    const size_t n = strlen(code);
    memcpy(out, code, n);
    memcpy(out + n, "\r\n", 2);
    return n + 2;
}

namespace {

// Runs open() once more when it failed because no more files could be
// open and the caller closed some of its own.
template <class F>
FILE *openroom(resultset *rs, F open)
{
    FILE *fp = open();
    while (!fp && errno == EMFILE && rs->crowded && rs->crowded(rs->ctx))
        fp = open();
    return fp;
}

// Closes a result file and tells the user when anything written to it was
// lost; a full disk often shows only here. err is the errno of its first
// failed write, or 0. Returns 0 when all went well.
int closeresult(resultset *rs, FILE *fp, const char *name, int err)
{
    int bad = fp ? ferror(fp) : 0;
    if (rs->durable && !bad && err == 0) {
        // Closed for a while, a file is opened again to be synced.
        const bool synced = fp ? syncopen(fp) : rs->in ? syncin(*rs->in, name) : true;
        if (!synced)
            err = errno != 0 ? errno : EIO;
    }
    if (fp && fclose(fp) != 0) {
        bad = 1;
        if (err == 0)
            err = errno;
    }
    if (bad || err != 0)
        fail(rs, "Can't Write", name, strerror(err != 0 ? err : EIO));
    return bad || err != 0;
}

// Creates the result file name: in the folder held, or at its path.
FILE *createnew(resultset *rs, const char *name, const char **why)
{
    if (rs->in)
        return createin(*rs->in, name, why);
    const std::string path = rs->dir + name;
    return createresult(path.c_str(), why, rs->dict);
}

} // namespace

void openout(resultset *rs, const char *name, int i)
{
    const char *why = nullptr;
    rs->fp[i] = openroom(rs, [&] { return createnew(rs, name, &why); });
    rs->err[i] = 0;
    if (!rs->fp[i]) {
        fail(rs, "Can't Open", name, why);
        return;
    }
    if (rs->whole)
        setvbuf(rs->fp[i], nullptr, _IONBF, 0);
    rs->made[i] = true;
}

void writefailed(resultset *rs, int i)
{
    if (rs->err[i] == 0)
        rs->err[i] = errno != 0 ? errno : EIO;
}

int makefiles(resultset *rs, code_entry *table, int last)
{
    rs->last = last;
    namefiles(table, last, rs->name);
    const char *why = nullptr;
    FILE *relfp = openroom(rs, [&] { return createnew(rs, relname, &why); });
    if (!relfp) {
        fail(rs, "Can't Open", relname, why);
        return 1;
    }
    int relerr = 0;
    for (int i = 0; i <= last; i++) {
        if (!isclasscode(table[i].text)) {
            table[i].cf = RELFLAG;
            char line[CODEMAX + 3];
            const size_t n = relline(line, table[i].text);
            if (fwrite(line, 1, n, relfp) != n && relerr == 0)
                relerr = errno;
        }
    }
    closeresult(rs, relfp, relname, relerr);
    makeclassfiles(rs, table, last);
    return 0;
}

void makeclassfiles(resultset *rs, code_entry *table, int last)
{
    rs->last = last;
    namefiles(table, last, rs->name);
    for (int i = 0; i <= last; i++) {
        if (!isclasscode(table[i].text))
            table[i].cf = RELFLAG;
        if (!isrel(table[i]))
            openout(rs, rs->name[i], i);
    }
}

void resultwrite(resultset *rs, int i, const char *p, size_t n)
{
    if (!rs->made[i] || rs->err[i] != 0)
        return;
    if (!rs->fp[i]) {
        const char *why = nullptr;
        const std::string path = rs->dir + rs->name[i];
        rs->fp[i] = openroom(rs, [&] {
            return rs->in ? appendin(*rs->in, rs->name[i], &why) : appendresult(path.c_str(), &why);
        });
        if (!rs->fp[i]) {
            rs->err[i] = errno != 0 ? errno : EIO;
            fail(rs, "Can't Write", rs->name[i], why);
            rs->made[i] = false;   // said: nothing more of it
            return;
        }
        if (rs->whole)
            setvbuf(rs->fp[i], nullptr, _IONBF, 0);
    }
    if (fwrite(p, 1, n, rs->fp[i]) != n)
        writefailed(rs, i);
}

int resultpark(resultset *rs)
{
    int closed = 0;
    for (int i = 0; i <= rs->last; i++) {
        if (!rs->fp[i])
            continue;
        if (ferror(rs->fp[i]))
            writefailed(rs, i);
        if (fclose(rs->fp[i]) != 0)
            writefailed(rs, i);
        rs->fp[i] = nullptr;
        closed++;
    }
    return closed;
}

void sayfailures(const resultset *rs)
{
    for (const resultfail &f : rs->failures)
        rs->tell(f.what, f.path.c_str(), f.why);
}

int closeout(resultset *rs)
{
    int closed = 0;
    for (int i = 0; i < NCODES; i++) {
        if (rs->made[i] && closeresult(rs, rs->fp[i], rs->name[i], rs->err[i]) == 0)
            closed++;
        rs->fp[i] = nullptr;
        rs->made[i] = false;
    }
    return closed;
}
