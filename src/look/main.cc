// topolook: topo's answer for scripts and batches. Each NAME is looked up
// as topo looks up a typed name, its codes prepared, its files named and
// its hits found by topo's own code; the answer goes to standard output
// as lines NAME<TAB>FILE<TAB>TEXT, or into folders with -w, and a name not
// answered is explained on standard error. With --code each argument is a
// code, listed as topo lists the class of an entry whose only class code
// it is; with --related each name's entry is compared with every other
// one, by the class codes they share.
//
// Exit status: 0 when every name was answered, 1 when some name was not
// found, not coded or too long (some code held by no entry, or not a
// class code), 2 on trouble. Lines written into a pipe
// that closes end it by SIGPIPE, as they end grep; where SIGPIPE is
// ignored, it ends with 2 and no word.
//
// The steps are here; what each says goes as records to the one printer
// the options chose (printers.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "console/console.h"
#include "files/files.h"
#include "look/asks.h"
#include "look/explain.h"
#include "look/folders.h"
#include "look/options.h"
#include "look/printers.h"
#include "look/sink.h"
#include "signals/signals.h"
#include "vector/vector.h"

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
        for (const kinentry &k : a.kins.kin)
            p.kin({a.name, k});
        a.kinfound = a.kins.kin.size();
        a.kins.kin.clear();
        a.kins.kin.shrink_to_fit();
    }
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

int lookall(const options &o, bool outclosed)
{
    const steps s = stepsof(o);
    outcome t;
    output out;
    out.tty = conttyout();
    out.closed = outclosed;
    out.reserve();
    std::unique_ptr<printer> p = makeprinter(o, &out);
    std::unique_ptr<batch> bp(new batch(o, s, t));   // its walker is large: not on the stack
    batch &b = *bp;

    if (!opendict(b))
        return t.status();
    const int bad = readasks(b);
    if (bad >= 0)
        return bad;
    if (!lookups(b))
        return fatal(t, nullptr, o.dict, strerror(errno));
    if (s.listcodes)
        listcodes(b, *p);
    std::unique_ptr<folderwriter> fw;
    if (o.dir) {
        fw.reset(new folderwriter(b, o.dir, *p, t));
        if (!fw->begin())
            return t.status();
    }
    if (s.scan) {
        batchscan into(b);
        const int r = s.kin ? findkin(b) : fw ? fw->scan() : p->scan(into);
        if (r == READERROR)
            return fatal(t, fw.get(), o.dict, strerror(errno));
    }
    if (changed(b))
        return fatal(t, fw.get(), o.dict, changedwhy);
    if (s.bycode)
        nohits(b);
    if (fw)
        fw->finish();
    if (s.kin)
        listkin(b, *p);
    for (size_t k = 0; k < b.asks.size(); k++) {
        const ask &a = b.asks[k];
        if (a.answered() && a.got)
            p->answered({a.name, static_cast<int>(k) * NCODES, a.got->table, a.last, a.got->files});
    }
    p->done();
    if (s.explain) {
        std::vector<miss> why(b.asks.size());
        std::vector<std::vector<codenear>> codes;
        int e = t.missed ? explainmisses(b, &why) : 0;
        if (e == 0 && t.missed && s.bycode)
            e = suggestcodes(b, &codes);
        if (e != 0)
            return fatal(t, nullptr, o.dict, e == READERROR ? strerror(errno) : changedwhy);
        tellmisses(b, why, codes, *p);
    }
    fclose(b.dict);
    out.sync();
    if (out.failed) {
        t.trouble = true;
        if (out.err != EPIPE)   // nobody reads the answer any more: no word
            t.fail("standard output", strerror(out.err));
    }
    return t.status();
}

} // namespace

int main(int argc, char **argv)
{
    const int closed = stdopen();
    sizelimitfails();
    options o;
    const int done = parseoptions(argc, argv, &o);
    if (done >= 0)
        return done;
    namesinutf8(&o, argc, argv);
    std::string asked;
    if (!vectorfromenv(&asked))
        fprintf(stderr, "topolook: TOPO_VECTOR=%s: %s\n", saidpath(asked).c_str(), vectorwhy);
    try {
        return lookall(o, (closed & 2) != 0);
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "topolook: %s: out of memory\n", saidpath(o.dict).c_str());
        return 2;
    }
}
