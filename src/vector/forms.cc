// The one table of forms: chosen once at start, and by the tests' hook.
#include "vector/forms.h"

#include <cstdlib>
#include <cstring>

namespace {

const vectorforms scalar = {scalarnext, scalarscan, scalarcommon, scalarhead, scalarstart, scalarmasks, scalarlfs, scalarends};

// Null when the machine lacks the form asked for; FORMBEST never gives null, since machinebest()
// names only forms that machineforms() or the scalar row supplies.
const vectorforms *formsfor(int form)
{
    if (form == FORMBEST)
        form = machinebest();
    return form == FORMSCALAR ? &scalar : machineforms(form);
}

const vectorforms *inuse = formsfor(FORMBEST);

} // namespace

// A copy of inuse->next, so both must change together; it stands after inuse because
// initialization within a file runs in order of definition.
size_t (*pairform)(const pairset &, const unsigned char *, size_t, size_t) = inuse->next;

bool vectorform(int form)
{
    const vectorforms *f = formsfor(form);
    // A refused form leaves the earlier choice in force.
    if (!f)
        return false;
    inuse = f;
    pairform = f->next;
    return true;
}

int bestform(void)
{
    return machinebest();
}

const char vectorwhy[] = "no such form on this machine (scalar, sse2 or avx2, where it has them); the best it has is used";

bool vectorfromenv(std::string *asked)
{
    const char *v = getenv("TOPO_VECTOR");
    if (!v || !*v)
        return true;
    const struct {
        const char *name;
        int form;
    } names[] = {{"scalar", FORMSCALAR}, {"sse2", FORMSSE2}, {"avx2", FORMAVX2}};
    // The name is compared first, so only the form asked for is ever tried. "avx2" on a processor
    // without it matches, vectorform() refuses, and the caller gets false with "avx2" in *asked.
    for (const auto &n : names)
        if (strcmp(v, n.name) == 0 && vectorform(n.form))
            return true;
    *asked = v;
    return false;
}

void linescan(const char *p, size_t n, linebits *b)
{
    inuse->scan(p, n, b);
}

size_t commonlen(const char *a, const char *b, size_t n)
{
    return inuse->common(a, b, n);
}

size_t headnext(const keyhead &h, const unsigned char *w, size_t i, size_t last)
{
    return inuse->head(h, w, i, last);
}

size_t startnext(const startset *s, const unsigned char *w, size_t i, size_t last)
{
    // The forms take a reference, so s must not be null, here and in startmasks().
    return inuse->start(*s, w, i, last);
}

void startmasks(const startset *s, const unsigned char *w, size_t n, uint64_t *masks)
{
    inuse->masks(*s, w, n, masks);
}

size_t lfcount(const unsigned char *w, size_t n)
{
    return inuse->lfs(w, n);
}

void endmasks(const unsigned char *w, size_t n, uint64_t *masks)
{
    inuse->ends(w, n, masks);
}
