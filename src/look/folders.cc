// topolook -w: the folder writer.
#include <cerrno>
#include <csignal>
#include <cstring>

#include "files/files.h"
#include "look/folders.h"
#include "look/look.h"
#include "signals/signals.h"

namespace {

// The temporary folders being built, for a signal that ends the run: each
// one's files and then the folder itself are removed. Made before any of
// them exists, so the handler needs neither memory nor a look at a folder.
// It is the signal clean-up's list, and so lives as long as the process.
struct leftovers {
    std::vector<std::string> paths;       // per folder: its files, then itself
    std::vector<size_t> start;            // where each folder's paths begin
    std::unique_ptr<volatile sig_atomic_t[]> live;   // its folder may exist
    size_t n = 0;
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
}

const char tempprefix[] = ".topolook-";

// A result file that could not be made or written: said at once, as the
// run says its trouble (the folder's swap then fails, and counts it).
void tellresultfail(const char *, const char *path, const char *why)
{
    fprintf(stderr, "topolook: %s: %s\n", path, why);
}

// Removes the folder path, whose entries are its result files alone: true
// when it is gone. Anything else in it stays, and so does the folder.
bool dropfolder(const std::string &path)
{
    std::vector<folderentry> list;
    const char *why = nullptr;
    if (!folderlist(path.c_str(), &list, &why))
        return false;
    for (const folderentry &e : list)
        if (e.kind == 'f' && isresultname(e.name.c_str()))
            removefile((path + "/" + e.name).c_str());
    return removefolder(path.c_str());
}

// Folders left in dir by runs that ended without their clean-up (SIGKILL,
// a crash): .topolook-NAME.PID and .topolook-NAME.PID.old whose process is
// gone. No name of foldername() begins with a '.', so none is listed.
void dropleftovers(const char *dir)
{
    std::vector<folderentry> list;
    const char *why = nullptr;
    if (!folderlist(dir, &list, &why))
        return;
    for (const folderentry &e : list) {
        if (e.kind != 'd' || e.name.compare(0, sizeof tempprefix - 1, tempprefix) != 0)
            continue;
        std::string rest = e.name;
        if (rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".old") == 0)
            rest.resize(rest.size() - 4);
        const size_t dot = rest.rfind('.');
        if (dot == std::string::npos || dot + 1 == rest.size() ||
            rest.find_first_not_of("0123456789", dot + 1) != std::string::npos)
            continue;
        if (processgone(atol(rest.c_str() + dot + 1)))
            dropfolder(std::string(dir) + "/" + e.name);
    }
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
    for (const folderentry &e : list) {
        if (e.kind != 'f' || !isresultname(e.name.c_str())) {
            t.fail(path, "holds files topolook did not write; nothing replaced");
            return false;
        }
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

bool folderwriter::begin(void)
{
    const char *why = nullptr;
    if (!makefolder(dir, true, &why)) {
        t.fail(dir, why);
        return false;
    }
    most = static_cast<size_t>(streamsleft());
    dropleftovers(dir);
    const std::string pid = std::to_string(processid());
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
        f->temp = std::string(dir) + "/" + tempprefix + base + "." + pid;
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
    atsignal(dropbuilding);

    const bool bycode = b.o.mode == lookmode::bycode;
    for (size_t k = 0; k < b.asks.size(); k++) {
        ask &a = b.asks[k];
        if (!byask[k])
            continue;
        folder &f = *byask[k];
        const size_t me = f.slot;
        if (!replaceable(f.final, b.dict, t))
            continue;
        // A folder of this name and number can only be one this process
        // left: it is made anew.
        if (pathkind(f.temp.c_str()) != 0)
            dropfolder(f.temp);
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

// Swaps a finished folder in for the one of its name: the earlier one
// aside, the new one in, the earlier one removed, with every signal that
// would end the run held back meanwhile. False, said, when a step fails;
// the earlier folder is then back in its place.
bool folderwriter::swapin(folder &f)
{
    const std::string aside = f.temp + ".old";
    holdsignals(true);
    const bool earlier = pathkind(f.final.c_str()) != 0;
    bool ok = !earlier || renamepath(f.final.c_str(), aside.c_str());
    int e = errno;
    if (ok && !renamepath(f.temp.c_str(), f.final.c_str())) {
        e = errno;
        ok = false;
        if (earlier)
            renamepath(aside.c_str(), f.final.c_str());
    }
    if (ok) {
        building.live[f.slot] = 0;
        if (earlier)
            dropfolder(aside);
    }
    holdsignals(false);
    if (!ok)
        t.fail(f.final, strerror(e));
    return ok;
}

void folderwriter::finish(void)
{
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        if (!byask[k])
            continue;
        folder &f = *byask[k];
        if (!building.live[f.slot])
            continue;   // refused, or its folder could not be made: said
        closeout(&f.files);
        if (!a.answered()) {
            // A code no entry holds: no folder, as for a name not found.
        } else if (f.ok && f.files.failures.empty() && swapin(f)) {
            p.dir({a.name, f.final});
            continue;
        } else {
            t.trouble = true;
        }
        holdsignals(true);
        dropfolder(f.temp);
        building.live[f.slot] = 0;
        holdsignals(false);
    }
}

void folderwriter::drop(void)
{
    dropbuilding();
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
