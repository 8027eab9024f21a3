// topolook -w: the folder writer.
#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "console/console.h"
#include "files/files.h"
#include "look/folders.h"
#include "signals/signals.h"

namespace {

// The names topolook gives what it makes in DIR. A name's folder is built
// as .topolook-NAME.RUN and set aside as .topolook-NAME.RUN.old, where RUN
// is the run's id, its process number and a random part; the run holds the
// lock of its file .topolook.RUN for its whole life. No folder name
// (foldername()) begins with a '.' or holds one, so none of these is taken
// for a name's folder, and NAME ends at the first '.'.
const char tempprefix[] = ".topolook-";
const char runprefix[] = ".topolook.";
const char dirlockname[] = ".topolook.lock";   // DIR's lock, where it is a file (Windows)
const char asidesuffix[] = ".old";

// A result file that could not be made or written: said at once, as the
// run says its trouble (the folder's swap then fails, and counts it).
void tellresultfail(const char *, const char *path, const char *why)
{
    fprintf(stderr, "topolook: %s: %s\n", saidpath(path).c_str(), why);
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

// -w's class files, and the handles of the folders they are in, are let
// go all at once when as many are open as the system allows, and taken
// again as hits come: a folder by its name in DIR, only while that is
// still the folder built. keep, when not null, is the folder a file is
// being opened in, which stays held.
size_t folderwriter::parkall(const folder *keep)
{
    size_t closed = 0;
    open = 0;
    for (const auto &f : byask) {
        if (!f)
            continue;
        closed += static_cast<size_t>(resultpark(&f->files));
        if (f->h.handle < 0)
            continue;
        if (f.get() == keep) {
            open++;
            continue;
        }
        letgo(&f->h);
        closed++;
    }
    return closed;
}

bool folderwriter::crowded(void *ctx)
{
    folder *f = static_cast<folder *>(ctx);
    return f->w->parkall(f) > 0;
}

// The folder f held, to make or open its files through: taken again when
// it was let go. False, said, when it is not the folder built any more or
// cannot be opened; its files are then written no more.
bool folderwriter::hold(folder &f)
{
    if (f.h.handle >= 0)
        return true;
    if (open + 1 > most)
        parkall(nullptr);
    const char *why = nullptr;
    bool again = rehold(top, f.temp.c_str(), &f.h, &why);
    if (!again && errno == EMFILE && parkall(nullptr) > 0)
        again = rehold(top, f.temp.c_str(), &f.h, &why);
    if (!again) {
        if (!f.moved)
            t.fail(f.final, why);
        f.moved = true;
        f.ok = false;
        return false;
    }
    open++;
    return true;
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
    const std::string here = dir;
    std::unordered_map<std::string, std::unique_ptr<filelock>> ended;   // by run id: its lock, when it has one
    std::unordered_map<std::string, bool> live;
    auto hasended = [&](const std::string &id) {
        if (id == runid)
            return false;
        auto at = live.find(id);
        if (at != live.end())
            return !at->second;
        std::unique_ptr<filelock> l(new filelock);
        const bool gone = runended(here, id, l.get());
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
        const std::string path = here + "/" + e.name;
        if (e.kind != 'd') {
            removeitself(path.c_str());
            continue;
        }
        const std::string final = here + "/" + name;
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
        droplock(r.second.get(), (here + "/" + runprefix + r.first).c_str(), true);
}

// What a signal that ends the run removes: each folder being built,
// through its handle, and the run's lock file.
void folderwriter::unbuildall(void *ctx)
{
    folderwriter &w = *static_cast<folderwriter *>(ctx);
    for (const auto &f : w.byask)
        if (f && f->live)
            unbuild(w.top, f->temp.c_str(), &f->h, f->names, f->nnames);
    if (w.lockmade)
        removefile(w.lockpath.c_str());
}

// A folder that is not swapped in: its files and then itself removed,
// through its handle, wherever it now stands; its name in DIR only while
// that is still the folder built.
void folderwriter::unbuildone(folder &f)
{
    holdsignals(true);
    unbuild(top, f.temp.c_str(), &f.h, f.names, f.nnames);
    f.live = 0;
    holdsignals(false);
    letgo(&f.h);
}

bool folderwriter::begin(void)
{
    const char *why = nullptr;
    if (!makefolder(dir, true, &why) || !holdfolder(dir, &top, &why)) {
        t.fail(dir, why);
        return false;
    }
    if (!lockfolder(top, dirlockname, &dirlock)) {
        t.fail(dir, strerror(errno));
        return false;
    }
    // Every folder this run may build, with the names of its files, before
    // any of them exists and before the clean-up that reads them is
    // registered: the list is not changed while a signal may read it.
    byask.resize(b.asks.size());
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        if (!a.answered())
            continue;
        std::unique_ptr<folder> f(new folder);
        f->name = foldername(a.name.data(), a.name.size());
        f->final = std::string(dir) + "/" + f->name;
        auto keep = [&](const char *n) {
            snprintf(f->made[f->nnames], NAMEMAX, "%s", n);
            f->names[f->nnames] = f->made[f->nnames];
            f->nnames++;
        };
        for (int i = 0; i <= a.last; i++)
            if (isclasscode(a.got->table[i].text))
                keep(a.got->files[i]);
        if (b.s.writerel)
            keep(relname);
        byask[k] = std::move(f);
    }
    // The run's id and its lock, held for the whole run: a name drawn again
    // when one like it stands in DIR, so none is ever made anew.
    atsignalwith(unbuildall, this);
    registered = true;
    for (int tries = 0; tries < 16 && runlock.handle < 0; tries++) {
        char id[64];
        snprintf(id, sizeof id, "%ld-%016llx", processid(), randomid());
        runid = id;
        const std::string lock = std::string(dir) + "/" + runprefix + runid;
        if (pathkind(lock.c_str()) != 0)
            continue;
        holdsignals(true);
        lockpath = lock;
        lockmade = 1;
        holdsignals(false);
        if (!takelock(lockpath.c_str(), true, false, &runlock)) {
            const int e = errno;
            lockmade = 0;
            unlockfolder(&dirlock);
            t.fail(lockpath, strerror(e));
            return false;
        }
    }
    if (runlock.handle < 0) {
        unlockfolder(&dirlock);
        t.fail(dir, strerror(EEXIST));
        return false;
    }
    recover();

    for (auto &f : byask) {
        if (!f)
            continue;
        f->temp = tempprefix + f->name + "." + runid;
        resultinit(&f->files, (std::string(dir) + "/" + f->temp + "/").c_str(), (f->final + "/").c_str(), b.dict,
                   tellresultfail);
        f->files.crowded = crowded;
        f->files.ctx = f.get();
        f->w = this;
        f->files.in = &f->h;
        f->files.durable = true;
    }

    // A folder in the way that may not be replaced is said now, before the
    // scan; it is looked at again when the new one is swapped in.
    std::vector<bool> refused(b.asks.size());
    for (size_t k = 0; k < b.asks.size(); k++)
        refused[k] = byask[k] && !replaceable(byask[k]->final, b.dict, t);
    unlockfolder(&dirlock);
    most = static_cast<size_t>(streamsleft());

    for (size_t k = 0; k < b.asks.size(); k++) {
        ask &a = b.asks[k];
        if (!byask[k] || refused[k])
            continue;
        folder &f = *byask[k];
        // Made and held with signals waiting: a signal finds it either not
        // there or held, its identity known to the clean-up.
        holdsignals(true);
        const bool made = buildfolder(top, f.temp.c_str(), &f.h, &why);
        if (made)
            f.live = 1;
        holdsignals(false);
        if (!made) {
            t.fail(f.final, why);
            continue;
        }
        open++;
        if (!b.s.writerel)
            makeclassfiles(&f.files, a.got->table, a.last);   // the class file alone
        f.ok = (!b.s.writerel || makefiles(&f.files, a.got->table, a.last) == 0) && f.files.failures.empty();
        // Its files wait closed until their hits come.
        resultpark(&f.files);
    }
    return true;
}

folderwriter::~folderwriter()
{
    if (registered)
        forgetsignal(unbuildall, this);
    for (auto &f : byask)
        if (f)
            letgo(&f->h);
    letgo(&top);
}

namespace {

// Whether the system cannot exchange two names in one step.
bool noexchange(int e)
{
    return e == EINVAL || e == ENOSYS || e == ENOTSUP || e == EOPNOTSUPP;
}

} // namespace

// Under DIR's lock, with every signal that would end the run held back:
// the finished folder takes the place of the one of its name, once DIR's
// entry of its temporary name is seen to be still the folder built. Where
// the system can, the two change places in one step; elsewhere the earlier
// one goes aside and the new one in, and the earlier one is put back only
// when the new one could not be put in. Once in, the new folder stays,
// whatever becomes of the earlier one (putaside()). An earlier folder that
// turns out to be a link, no folder, or to hold anything but result files
// is refused before anything moves. False, said, when the folder was not
// swapped in: the earlier folder is then in its place.
bool folderwriter::swapin(folder &f)
{
    if (!replaceable(f.final, b.dict, t))
        return false;
    if (!holdsat(top, f.temp.c_str(), f.h)) {
        t.fail(f.final, movedwhy);
        return false;
    }
    const char *temp = f.temp.c_str(), *name = f.name.c_str();
    // After a move, the name is checked to be the folder built: what came
    // there instead (put at the temporary name between the look and the
    // move) is never listed as the answer; the move is undone, so that
    // the earlier answer stands at the name again.
    auto placed = [&] {
        if (holdsat(top, name, f.h))
            return true;
        t.fail(f.final, movedwhy);
        return false;
    };
    if (pathkind(f.final.c_str()) == 0) {
        if (!renamein(top, temp, name, &f.h)) {
            t.fail(f.final, strerror(errno));
            return false;
        }
        if (placed())
            return true;
        renamein(top, name, temp, nullptr);
        return false;
    }
    if (exchangein(top, temp, name)) {
        if (!placed()) {
            exchangein(top, temp, name);
            return false;
        }
        putaside(f, f.temp);   // the earlier folder now stands at temp
        return true;
    }
    if (!noexchange(errno)) {
        t.fail(f.final, strerror(errno));
        return false;
    }
    const std::string aside = f.temp + asidesuffix;
    if (!renamein(top, name, aside.c_str(), nullptr)) {
        t.fail(f.final, strerror(errno));
        return false;
    }
    if (!renamein(top, temp, name, &f.h)) {
        const int e = errno;
        if (!renamein(top, aside.c_str(), name, nullptr))
            t.fail(std::string(dir) + "/" + aside, (std::string(strerror(errno)) + "; the earlier answer is left here").c_str());
        t.fail(f.final, strerror(e));
        return false;
    }
    if (!placed()) {
        if (renamein(top, name, temp, nullptr))
            renamein(top, aside.c_str(), name, nullptr);
        return false;
    }
    putaside(f, aside);
    return true;
}

// The earlier folder of f's name, now at the entry at of DIR, is removed;
// one that cannot be removed whole stays aside under the leftover name
// .topolook-NAME.RUN.old, which a later run removes, and is said. The new
// folder stays in place either way.
void folderwriter::putaside(folder &f, const std::string &at)
{
    std::string foreign;
    const dropped d = dropresults((std::string(dir) + "/" + at).c_str(), isresultname, &foreign);
    const int e = errno;
    if (d == dropped::gone || d == dropped::missing)
        return;
    std::string left = at;
    const std::string aside = f.temp + asidesuffix;
    if (at != aside && renamein(top, at.c_str(), aside.c_str(), nullptr))
        left = aside;
    const std::string path = std::string(dir) + "/" + left;
    const std::string rest = "; the earlier answer of " + f.final + " is left aside there, for a later run to remove";
    if (d == dropped::foreign)
        t.fail(path, ("holds " + quotedname(foreign) + ", which topolook did not write" + rest).c_str());
    else if (d == dropped::notfolder)
        t.fail(path, ("not a folder" + rest).c_str());
    else
        t.fail(foreign.empty() ? path : path + "/" + foreign, (strerror(e) + rest).c_str());
}

void folderwriter::finish(void)
{
    // Every class file closed: the clean-up's own reads need room. The
    // folders stay held, so that one moved away meanwhile is still
    // emptied through its handle.
    open = 0;
    for (const auto &f : byask) {
        if (f)
            resultpark(&f->files);
        if (f && f->h.handle >= 0)
            open++;
    }
    const bool locked = lockfolder(top, dirlockname, &dirlock);
    if (!locked)
        t.fail(dir, strerror(errno));
    std::vector<size_t> in;   // the asks whose folders were swapped in
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        if (!byask[k])
            continue;
        folder &f = *byask[k];
        if (!f.live)
            continue;   // refused, or its folder could not be made: said
        if (!hold(f)) {
            unbuildone(f);   // said: moved, or replaced by something else
            continue;
        }
        closeout(&f.files);   // each file synced as it closes
        if (!a.answered()) {
            // A code no entry holds: no folder, as for a name not found.
            unbuildone(f);
            continue;
        }
        bool swapped = false;
        if (locked && f.ok && f.files.failures.empty()) {
            if (!syncfolder(f.h))
                t.fail(f.final, strerror(errno));
            else {
                holdsignals(true);
                swapped = swapin(f);
                if (swapped)
                    f.live = 0;
                holdsignals(false);
            }
        }
        t.trouble |= !swapped;
        if (open > 0)
            open--;   // its handle, let go now
        if (swapped)
            in.push_back(k);
        else
            unbuildone(f);
        letgo(&f.h);
    }
    // The swaps reach the disk before any is listed: once listed, an
    // answer is there after a power cut too.
    if (!in.empty() && !syncfolder(top))
        t.fail(dir, strerror(errno));
    for (size_t k : in)
        p.folder({b.asks[k].name, byask[k]->final});
    holdsignals(true);
    lockmade = 0;
    droplock(&runlock, lockpath.c_str(), true);
    holdsignals(false);
    unlockfolder(&dirlock);
}

void folderwriter::drop(void)
{
    holdsignals(true);
    unbuildall(this);
    for (auto &f : byask)
        if (f)
            f->live = 0;
    lockmade = 0;
    holdsignals(false);
    droplock(&runlock, lockpath.c_str(), false);
    unlockfolder(&dirlock);
}

bool folderwriter::wants(const ask &a) const
{
    const folder *f = byask[static_cast<size_t>(&a - b.asks.data())].get();
    return f && f->ok;
}

void folderwriter::aim(hitto &h)
{
    bytarget.push_back(byask[static_cast<size_t>(h.a - b.asks.data())].get());
}

void folderwriter::put(const hitto &h, const hitrec &r)
{
    folder &f = *bytarget[h.index];
    if (!f.ok)
        return;
    const int slot = h.slot;
    const bool shut = !f.files.fp[slot] && f.files.made[slot];
    if (shut) {
        if (open + 2 > most)
            parkall(&f);
        if (!hold(f))
            return;
    }
    char line[LINEBUF + 3], text[HITMAX];
    const size_t len = nameline(line, r.shown, r.placelen, false);   // shown is in capitals already where it must be
    resultwrite(&f.files, slot, text, classlines(text, line, len, r.mark.sub, r.mark.sublen));
    if (shut && f.files.fp[slot])
        open++;
}

std::string foldername(const char *name, size_t n)
{
    if (n == 0)
        return "%";
    static const char *const devices[] = {"con", "prn", "aux", "nul"};
    bool device = false;
    for (const char *d : devices)
        device = device || (n == 3 && memcmp(name, d, 3) == 0);
    device = device || (n == 4 && (memcmp(name, "com", 3) == 0 || memcmp(name, "lpt", 3) == 0) &&
                        name[3] >= '1' && name[3] <= '9');
    std::string out;
    for (size_t k = 0; k < n; k++) {
        const unsigned char c = static_cast<unsigned char>(name[k]);
        const bool keep = !(k == 0 && device) &&
                          ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c == ' ' && k > 0 && k + 1 < n) ||
                           (c == '-' && k > 0));
        if (keep) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}
