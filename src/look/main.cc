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
#include "look/options.h"
#include "look/printers.h"
#include "look/run.h"
#include "signals/signals.h"
#include "vector/vector.h"

// The run, its answer on standard output.
static int lookall(const options &o, bool outclosed)
{
    lookrun r(o);
    r.out.tty = conttyout();
    r.out.closed = outclosed;
    r.p = makeprinter(r.o, &r.out);
    const int begun = lookbegin(r);
    return begun >= 0 ? begun : lookanswer(r);
}


int main(int argc, char **argv)
{
    const int closed = stdopen();
    // The answer goes out in blocks of 64 KiB (output::write()): with no
    // buffer of its own, standard output hands each to the system whole,
    // where a buffer of 4 KiB would cut it in two writes.
    setvbuf(stdout, nullptr, _IONBF, 0);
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
