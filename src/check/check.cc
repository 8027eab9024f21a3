// The dictionary check: the passes over the dictionary, each line read as
// topo reads it (lines.cc), the lookups' stops followed (stops.cc), and
// every finding said as a compiler says it (findings.cc).
#include "check/check.h"

#include <cstring>

#include "check/pass.h"
#include "console/console.h"

using namespace checking;

namespace {

// Checks the line the walker handed out.
void checkline(checkstate &st, const linewalk &w)
{
    st.line++;
    lineview v;
    // Once the first pass has found an entry that cannot be found, a
    // printing pass follows and says every finding: it only counts and
    // follows the lookups from there on.
    const bool namesonly = st.mode == COLLECT || (st.mode == COUNT && st.nbad > 0);
    if (namesonly)
        viewname(v, w);
    else
        viewline(v, w);
    if (st.mode == COUNT) {
        st.count->lines++;
        if (v.star)
            st.count->entries++;
    }
    const bool unreachable = reach(st, v);
    if (namesonly)
        return;
    if (st.mode == PRINT && st.records.empty())
        stophere(st, v);
    checkbytes(st, v);
    if (st.mode == PRINT)
        saystop(st, v);
    checkentry(st, v, unreachable);
    checkend(st, v);
}

// One pass over the dictionary from fp's current position. Returns 0 or
// READERROR.
int checkpass(checkstate &st, FILE *fp)
{
    linewalk &w = *st.walk;
    st.line = 0;
    st.any = false;
    st.maxlen = 0;
    st.firstendline = 0;
    st.mixsaid = false;
    st.forms.clear();
    walkstart(&w, fp);
    while (walknext(&w)) {
        checkline(st, w);
        if (walkmoves(&w) && st.any && st.maxline != st.kept) {
            memcpy(st.kept, st.maxline, st.maxlen);
            st.maxline = st.kept;
        }
    }
    return walkfailed(&w) ? READERROR : 0;
}

// Again from the start, in the given mode.
int passagain(checkstate &st, FILE *fp, passmode mode)
{
    st.mode = mode;
    if (mode == PRINT)
        st.count->errors = st.count->warnings = st.count->said = 0;
    rewind(fp);
    return checkpass(st, fp);
}

} // namespace

int checkdict(FILE *fp, const char *name, FILE *out, checkcount *count, linewalk *w, bool all, bool quick)
{
    findingsink to = {[](void *ctx, const char *text, size_t n) {
                          FILE *f = static_cast<FILE *>(ctx);
                          fwrite(text, 1, n, f);
                          putc('\n', f);
                      },
                      out};
    return checkdict(fp, name, to, count, w, all, quick);
}

int checkdict(FILE *fp, const char *name, findingsink out, checkcount *count, linewalk *w, bool all, bool quick)
{
    checkstate st{};
    st.quick = quick;
    st.walk = w;
    const std::string said = saidpath(name);   // the FILE: of each finding, no control in it
    st.name = said.c_str();
    st.out = out;
    st.count = count;
    st.all = all;
    *count = checkcount{};
    st.mode = COUNT;
    st.keepkeys = st.keeprecords = st.keepsames = true;
    if (checkpass(st, fp) != 0)
        return READERROR;
    if (count->lines == 0) {
        st.line = 1;
        finding(st, false, "file is empty; topo finds no name in it");
    }
    if (st.nbad == 0) {
        if (!st.heldover) {
            // Held one a line, each with its line end.
            for (size_t at = 0; at < st.held.size();) {
                const size_t end = st.held.find('\n', at);
                out.put(out.ctx, st.held.data() + at, end - at);
                at = end + 1;
            }
            return 0;
        }
        return passagain(st, fp, PRINT);
    }
    st.held.clear();
    if (!st.keepkeys && !st.keeprecords) {
        // Neither list was kept to the end: gather the smaller one.
        st.keeprecords = st.nrecords <= st.nbad;
        st.keepkeys = !st.keeprecords;
        st.keepsames = true;
        if (passagain(st, fp, COLLECT) != 0)
            return READERROR;
    }
    if (st.keeprecords)
        st.keys.clear();
    return passagain(st, fp, PRINT);
}
