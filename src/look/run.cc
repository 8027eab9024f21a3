// topolook's run: its steps in their order.
#include <cerrno>
#include <cstring>
#include <vector>

#include "look/explain.h"
#include "look/folders.h"
#include "look/run.h"
#include "look/sink.h"

namespace {

// Each name's codes and the files they fill (-c), or else RELSHIP.DOC's
// lines, every name's first.
void listcodes(const batch &b, printer &p)
{
    for (const ask &a : b.asks) {
        for (int i = 0; a.answered() && i <= a.last; i++) {
            const char *code = a.got->table[i].text;
            const bool isclass = isclasscode(code);
            if (b.s.classcodes || !isclass)
                p.code({a.name, a.got->files[i], code, isclass, a.line});
        }
    }
}

// --related: each name's entries, most codes shared first, ties in the
// order of the dictionary.
void listkin(batch &b, printer &p)
{
    for (ask &a : b.asks) {
        for (size_t k = 0; k < a.kins.kin.size(); k++)
            p.kin({a.name, a.kins.kin[k], k, a.kins.kin.size()});
        a.kinfound = a.kins.kin.size();
        a.kins.kin.clear();
        a.kins.kin.shrink_to_fit();
    }
}

// --related with a window (a server's): each name's entries from the
// window's first on, handed to p as they are found, a pass for each count
// of codes shared, none kept. Returns 0, or READERROR.
int kinwindow(batch &b, printer &p)
{
    for (ask &a : b.asks) {
        if (a.res != result::found || !a.got)
            continue;
        a.kins = {a.key, a.got->table, a.last, {}};
        struct to {
            printer &p;
            const std::string &name;
        } t = {p, a.name};
        const long long n = kinbycount(b.dict, &a.kins, &b.walk, b.s.lines, b.o.kinfrom, b.o.kinmost,
                                       [](void *ctx, const kinentry &k, size_t rank, size_t total) {
                                           to &at = *static_cast<to *>(ctx);
                                           at.p.kin({at.name, k, rank, total});
                                       },
                                       &t);
        if (n < 0)
            return READERROR;
        a.kinfound = static_cast<size_t>(n);
    }
    return 0;
}

// Trouble with the dictionary that ends the run, any folder being built
// removed first.
int fatal(outcome &t, folderwriter *fw, const char *dict, const char *why)
{
    if (fw)
        fw->drop();
    t.fail(dict, why);
    return t.status();
}

} // namespace

lookrun::lookrun(const options &opts) : o(opts), s(stepsof(o))
{
    out.reserve();
    b.reset(new batch(o, s, t));
}

int lookbegin(lookrun &r)
{
    batch &b = *r.b;
    if (!opendict(b))
        return r.t.status();
    const int bad = readasks(b);
    if (bad >= 0)
        return bad;
    if (!lookups(b))
        return fatal(r.t, nullptr, r.o.dict, strerror(errno));
    return -1;
}

int lookanswer(lookrun &r)
{
    batch &b = *r.b;
    const options &o = r.o;
    const steps &s = r.s;
    outcome &t = r.t;
    printer &p = *r.p;
    if (s.listcodes)
        listcodes(b, p);
    std::unique_ptr<folderwriter> fw;
    if (o.dir) {
        fw.reset(new folderwriter(b, o.dir, p, t));
        if (!fw->begin())
            return t.status();
    }
    if (s.scan) {
        batchscan into(b);
        const int got = s.kin ? (o.kinwindow ? kinwindow(b, p) : findkin(b)) : fw ? fw->scan() : p.scan(into);
        if (got == READERROR)
            return fatal(t, fw.get(), o.dict, strerror(errno));
    }
    if (changed(b))
        return fatal(t, fw.get(), o.dict, changedwhy);
    if (s.bycode)
        nohits(b);
    if (fw)
        fw->finish();
    if (s.kin && !o.kinwindow)
        listkin(b, p);
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        if (a.answered() && a.got)
            p.answered({a.name, static_cast<int>(k) * NCODES, a.got->table, a.last, a.got->files});
    }
    p.done();
    if (s.explain) {
        std::vector<miss> why(b.asks.size());
        std::vector<std::vector<codenear>> codes;
        int e = t.missed ? explainmisses(b, &why) : 0;
        if (e == 0 && t.missed && s.bycode)
            e = suggestcodes(b, &codes);
        if (e != 0)
            return fatal(t, nullptr, o.dict, e == READERROR ? strerror(errno) : changedwhy);
        tellmisses(b, why, codes, p);
    }
    fclose(b.dict);
    b.dict = nullptr;
    r.out.sync();
    if (r.out.failed) {
        t.trouble = true;
        if (r.out.err != EPIPE)   // nobody reads the answer any more: no word
            t.fail("standard output", strerror(r.out.err));
    }
    return t.status();
}
