// topolook -w: the folder writer.
#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "console/console.h"
#include "files/files.h"
#include "look/folders.h"
#include "look/look.h"
#include "signals/signals.h"

namespace {

// The temporary folders being built and the run's lock file, for a signal
// that ends the run: each folder's files and then the folder itself are
// removed, then the lock file. Made before any of them exists, so the
// handler needs neither memory nor a look at a folder. It is the signal
// clean-up's list, and so lives as long as the process.
struct leftovers {
    std::vector<std::string> paths;       // per folder: its files, then itself
    std::vector<size_t> start;            // where each folder's paths begin
    std::unique_ptr<volatile sig_atomic_t[]> live;   // its folder may exist
    size_t n = 0;
    std::string runlock;                  // the run's lock file
    volatile sig_atomic_t locked = 0;     // it exists
};
leftovers building;

void dropbuilding(void)
{
    for (size_t k = 0; k < building.n; k++) {
        if (!building.live[k])
            continue;
        const size_t end = building.start[k + 1];
        for (size_t p = building.start[k]; p + 1 < end; p++)
            removefile(building.paths[p].c_str());
        removefolder(building.paths[end - 1].c_str());
    }
    if (building.locked)
        removefile(building.runlock.c_str());
}

// The names topolook gives what it makes in DIR. A name's folder is built
// as .topolook-NAME.RUN and set aside as .topolook-NAME.RUN.old, where RUN
// is the run's id, its process number and a random part; the run holds the
// lock of its file .topolook.RUN for its whole life. No folder name
// (foldername()) begins with a '.' or holds one, so none of these is taken
// for a name's folder, and NAME ends at the first '.'.
const char tempprefix[] = ".topolook-";
const char runprefix[] = ".topolook.";
const char dirlockname[] = ".topolook.lock";   // DIR's lock, where it is a file (Windows)

// A result file that could not be made or written: said at once, as the
// run says its trouble (the folder's swap then fails, and counts it).
void tellresultfail(const char *, const char *path, const char *why)
{
    fprintf(stderr, "topolook: %s: %s\n", path, why);
}

std::string quotedname(const std::string &name)
{
    std::string q = "\"";
    quotebytes(name.data(), name.size(), &q, conutf8());
    return q + '"';
}

// What a folder that is not to be replaced holds: said to t.
void sayforeign(outcome &t, const std::string &path, const std::string &foreign)
{
    t.fail(path, ("holds " + quotedname(foreign) + ", which topolook did not write; nothing replaced").c_str());
}

// What stands at a name's folder: nothing, or a folder of result files
// alone, may be replaced; anything else is said to t and refused, and so
// is a folder that holds the dictionary (TOPO.DIC a link into it), which
// a replacement would remove.
bool replaceable(const std::string &path, FILE *dict, outcome &t)
{
    const char kind = pathkind(path.c_str());
    if (kind == 0)
        return true;
    if (kind == 'l') {
        t.fail(path, "a symbolic link");
        return false;
    }
    if (kind != 'd') {
        t.fail(path, "not a folder");
        return false;
    }
    std::vector<folderentry> list;
    const char *why = nullptr;
    if (!folderlist(path.c_str(), &list, &why)) {
        t.fail(path, why);
        return false;
    }
    // The first in the way, in byte order: the same whatever order the
    // folder lists them in.
    const folderentry *first = nullptr;
    for (const folderentry &e : list)
        if ((e.kind != 'f' || !isresultname(e.name.c_str())) &&
            (!first || bytecmp(e.name.data(), e.name.size(), first->name.data(), first->name.size()) < 0))
            first = &e;
    if (first) {
        sayforeign(t, path, first->name);
        return false;
    }
    for (const folderentry &e : list) {
        const std::string file = path + "/" + e.name;
        if (isopenfile(file.c_str(), dict)) {
            t.fail(file, dictwhy);
            return false;
        }
    }
    return true;
}

// Whether the run of id has ended: its lock file could be taken (and is
// held in *l, to be removed once its leftovers are), or it has none. A run
// of 1.3.2 or before had no lock file and its id was its process number:
// it ended when that process is gone.
bool runended(const std::string &dir, const std::string &id, filelock *l)
{
    const std::string lock = dir + "/" + runprefix + id;
    if (takelock(lock.c_str(), false, false, l))
        return true;
    if (errno != ENOENT)
        return false;   // held: the run goes on, here or elsewhere
    if (id.find_first_not_of("0123456789") == std::string::npos)
        return processgone(atol(id.c_str()));
    return true;   // a run removes its lock file only after its folders
}

} // namespace

// -w's class files are closed all at once when as many are open as the
// system allows, and opened again as hits come.
size_t folderwriter::parkall(void)
{
    size_t closed = 0;
    for (const auto &f : byask)
        if (f)
            closed += static_cast<size_t>(resultpark(&f->files));
    open = 0;
    return closed;
}

bool folderwriter::crowded(void *ctx)
{
    return static_cast<folderwriter *>(ctx)->parkall() > 0;
}

// Under DIR's lock: what runs that ended left in DIR (SIGKILL, a crash, a
// lost machine) is undone. An aside folder whose name's folder is missing
// is put back, since its run was killed between the two steps of a swap;
// every other folder of theirs is removed as dropresults() removes, never
// through a link; a link or a file with their names is removed as itself.
// Then their lock files go. What a run that goes on has is never touched.
void folderwriter::recover(void)
{
    std::vector<folderentry> list;
    const char *why = nullptr;
    if (!folderlist(dir, &list, &why))
        return;
    const std::string top = dir;
    std::unordered_map<std::string, std::unique_ptr<filelock>> ended;   // by run id: its lock, when it has one
    std::unordered_map<std::string, bool> live;
    auto hasended = [&](const std::string &id) {
        if (id == runid)
            return false;
        auto at = live.find(id);
        if (at != live.end())
            return !at->second;
        std::unique_ptr<filelock> l(new filelock);
        const bool gone = runended(top, id, l.get());
        live[id] = !gone;
        if (gone)
            ended[id] = std::move(l);
        return gone;
    };
    // The aside folders first: one may have to be put back before the
    // folder being built beside it is removed.
    std::stable_sort(list.begin(), list.end(), [](const folderentry &x, const folderentry &y) {
        const bool xo = x.name.size() > 4 && x.name.compare(x.name.size() - 4, 4, ".old") == 0;
        const bool yo = y.name.size() > 4 && y.name.compare(y.name.size() - 4, 4, ".old") == 0;
        return xo && !yo;
    });
    for (const folderentry &e : list) {
        if (e.name.compare(0, sizeof tempprefix - 1, tempprefix) != 0)
            continue;
        std::string rest = e.name.substr(sizeof tempprefix - 1);
        const bool aside = rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".old") == 0;
        if (aside)
            rest.resize(rest.size() - 4);
        const size_t dot = rest.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size())
            continue;
        const std::string name = rest.substr(0, dot), id = rest.substr(dot + 1);
        if (id.find('.') != std::string::npos || !hasended(id))
            continue;
        const std::string path = top + "/" + e.name;
        if (e.kind != 'd') {
            removeitself(path.c_str());
            continue;
        }
        const std::string final = top + "/" + name;
        if (aside && pathkind(final.c_str()) == 0) {
            renamepath(path.c_str(), final.c_str());
            continue;
        }
        std::string foreign;
        dropresults(path.c_str(), isresultname, &foreign);   // what else it holds stays
    }
    // A run's lock file alone, as a run killed at its very end leaves it.
    for (const folderentry &e : list)
        if (e.name.compare(0, sizeof runprefix - 1, runprefix) == 0 && e.name != dirlockname && e.kind == 'f')
            hasended(e.name.substr(sizeof runprefix - 1));
    for (auto &r : ended)
        droplock(r.second.get(), (top + "/" + runprefix + r.first).c_str(), true);
}

bool folderwriter::begin(void)
{
    const char *why = nullptr;
    if (!makefolder(dir, true, &why)) {
        t.fail(dir, why);
        return false;
    }
    if (!lockfolder(dir, dirlockname, &dirlock)) {
        t.fail(dir, strerror(errno));
        return false;
    }
    // The run's id and its lock, held for the whole run: a name drawn again
    // when one like it stands in DIR, so none is ever made anew.
    for (int tries = 0; tries < 16 && runlock.handle < 0; tries++) {
        char id[64];
        snprintf(id, sizeof id, "%ld-%016llx", processid(), randomid());
        runid = id;
        building.runlock = std::string(dir) + "/" + runprefix + runid;
        if (pathkind(building.runlock.c_str()) != 0)
            continue;
        building.locked = 1;
        atsignal(dropbuilding);
        if (!takelock(building.runlock.c_str(), true, false, &runlock)) {
            const int e = errno;
            building.locked = 0;
            unlockfolder(&dirlock);
            t.fail(building.runlock, strerror(e));
            return false;
        }
    }
    if (runlock.handle < 0) {
        unlockfolder(&dirlock);
        t.fail(dir, strerror(EEXIST));
        return false;
    }
    recover();

    // Every path a signal may have to remove, before any folder exists.
    byask.resize(b.asks.size());
    building.start.push_back(0);
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        if (!a.answered())
            continue;
        std::unique_ptr<folder> f(new folder);
        const std::string base = foldername(a.name.data(), a.name.size());
        f->final = std::string(dir) + "/" + base;
        f->temp = std::string(dir) + "/" + tempprefix + base + "." + runid;
        resultinit(&f->files, (f->temp + "/").c_str(), (f->final + "/").c_str(), b.dict, tellresultfail);
        f->files.crowded = crowded;
        f->files.ctx = this;
        for (int i = 0; i <= a.last; i++)
            if (isclasscode(a.got->table[i].text))
                building.paths.push_back(f->temp + "/" + a.got->files[i]);
        building.paths.push_back(f->temp + "/" + relname);
        building.paths.push_back(f->temp);
        building.start.push_back(building.paths.size());
        f->slot = building.start.size() - 2;
        byask[k] = std::move(f);
    }
    building.live.reset(new volatile sig_atomic_t[building.start.size()]());
    building.n = building.start.size() - 1;

    // A folder in the way that may not be replaced is said now, before the
    // scan; it is looked at again when the new one is swapped in.
    std::vector<bool> refused(b.asks.size());
    for (size_t k = 0; k < b.asks.size(); k++)
        refused[k] = byask[k] && !replaceable(byask[k]->final, b.dict, t);
    unlockfolder(&dirlock);
    most = static_cast<size_t>(streamsleft());

    const bool bycode = b.o.mode == lookmode::bycode;
    for (size_t k = 0; k < b.asks.size(); k++) {
        ask &a = b.asks[k];
        if (!byask[k] || refused[k])
            continue;
        folder &f = *byask[k];
        const size_t me = f.slot;
        building.live[me] = 1;
        if (!makefolder(f.temp.c_str(), false, &why)) {
            building.live[me] = 0;
            t.fail(f.final, why);
            continue;
        }
        if (open + NCODES > most)
            parkall();
        if (bycode)
            makeclassfiles(&f.files, a.got->table, a.last);   // the class file alone
        f.ok = (bycode || makefiles(&f.files, a.got->table, a.last) == 0) && f.files.failures.empty();
        // Its files wait closed until their hits come.
        resultpark(&f.files);
    }
    return true;
}

namespace {

// Whether the system cannot exchange two names in one step.
bool noexchange(int e)
{
    return e == EINVAL || e == ENOSYS || e == ENOTSUP || e == EOPNOTSUPP;
}

} // namespace

// Under DIR's lock, with every signal that would end the run held back:
// the finished folder takes the place of the one of its name. Where the
// system can, the two change places in one step and the earlier one is
// removed after; elsewhere the earlier one goes aside, the new one in, and
// the aside one is removed. An earlier folder that turns out to be a link,
// no folder, or to hold anything but result files is put back, and the
// name refused. False, said, when the folder was not swapped in; the
// earlier folder is then in its place.
bool folderwriter::swapin(folder &f)
{
    if (!replaceable(f.final, b.dict, t))
        return false;
    const char *final = f.final.c_str(), *temp = f.temp.c_str();
    if (pathkind(final) == 0) {
        if (renamepath(temp, final))
            return true;
        t.fail(f.final, strerror(errno));
        return false;
    }
    std::string foreign;
    dropped d;
    int e;
    if (exchangepaths(temp, final)) {
        // The earlier folder now stands at temp.
        d = dropresults(temp, isresultname, &foreign);
        e = errno;
        if (d == dropped::gone || d == dropped::missing)
            return true;
        exchangepaths(temp, final);   // what was there goes back
    } else if (noexchange(errno)) {
        const std::string aside = f.temp + ".old";
        if (!renamepath(final, aside.c_str())) {
            t.fail(f.final, strerror(errno));
            return false;
        }
        if (!renamepath(temp, final)) {
            e = errno;
            renamepath(aside.c_str(), final);
            t.fail(f.final, strerror(e));
            return false;
        }
        d = dropresults(aside.c_str(), isresultname, &foreign);
        e = errno;
        if (d == dropped::gone || d == dropped::missing)
            return true;
        renamepath(final, temp);   // the new one out, the earlier back
        renamepath(aside.c_str(), final);
    } else {
        t.fail(f.final, strerror(errno));
        return false;
    }
    if (d == dropped::foreign)
        sayforeign(t, f.final, foreign);
    else if (d == dropped::notfolder)
        t.fail(f.final, pathkind(final) == 'l' ? "a symbolic link" : "not a folder");
    else
        t.fail(f.final, strerror(e));
    return false;
}

void folderwriter::finish(void)
{
    parkall();   // every class file closed: the clean-up's own reads need room
    const bool locked = lockfolder(dir, dirlockname, &dirlock);
    if (!locked)
        t.fail(dir, strerror(errno));
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        if (!byask[k])
            continue;
        folder &f = *byask[k];
        if (!building.live[f.slot])
            continue;   // refused, or its folder could not be made: said
        closeout(&f.files);
        bool in = false;
        if (!a.answered()) {
            // A code no entry holds: no folder, as for a name not found.
        } else if (locked && f.ok && f.files.failures.empty()) {
            holdsignals(true);
            in = swapin(f);
            if (in)
                building.live[f.slot] = 0;
            holdsignals(false);
            if (in) {
                p.dir({a.name, f.final});
                continue;
            }
        }
        if (a.answered())
            t.trouble = true;
        holdsignals(true);
        std::string foreign;
        dropresults(f.temp.c_str(), isresultname, &foreign);
        building.live[f.slot] = 0;
        holdsignals(false);
    }
    holdsignals(true);
    building.locked = 0;
    droplock(&runlock, building.runlock.c_str(), true);
    holdsignals(false);
    unlockfolder(&dirlock);
}

void folderwriter::drop(void)
{
    dropbuilding();
    building.locked = 0;
    droplock(&runlock, building.runlock.c_str(), false);
    unlockfolder(&dirlock);
}

bool folderwriter::wants(const ask &a) const
{
    const folder *f = byask[static_cast<size_t>(&a - b.asks.data())].get();
    return f && f->ok;
}

void folderwriter::aim(hitto &h)
{
    h.dir = byask[static_cast<size_t>(h.a - b.asks.data())].get();
}

void folderwriter::put(const hitto &h, const hitrec &r)
{
    folder &f = *h.dir;
    if (!f.ok)
        return;
    const int slot = h.slot;
    const bool shut = !f.files.fp[slot] && f.files.made[slot];
    if (shut && open >= most)
        parkall();
    char line[LINEBUF + 3], text[HITMAX];
    const size_t len = nameline(line, r.shown, r.placelen, false);   // shown is in capitals already where it must be
    resultwrite(&f.files, slot, text, classlines(text, line, len, r.mark.sub, r.mark.sublen));
    if (shut && f.files.fp[slot])
        open++;
}
