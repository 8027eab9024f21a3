// The lookup of a typed name: the code table it fills, the code fields of
// an entry line, and its two forms, the walker's and the plain one.
#include "dictionary/dictionary.h"

#include <algorithm>
#include <cstring>

const char *codefields(const char *line, size_t n, size_t keylen, size_t *len)
{
    if (line[n - 1] == '*')
        return nullptr;
    if (line[n - 1] == '/')
        n--;   // one '/' at the very end is ignored
    const char *p = line + keylen;
    const char *end = line + n;
    if (p < end && islow(static_cast<unsigned char>(*p)))
        while (p < end && *p != '/')
            p++;   // a note, not a code
    if (p < end && *p == '/')
        p++;
    if (p >= end)
        return nullptr;
    *len = static_cast<size_t>(end - p);
    return p;
}

int takecodes(const char *line, size_t n, size_t keylen, code_entry *table, int *last)
{
    size_t len;
    const char *p = codefields(line, n, keylen, &len);
    if (!p)
        return NOTCODED;
    // One entry per field kept, empty fields included.
    int k = -1;
    eachkeptfield(p, len, [&](const char *f, size_t keep) {
        k++;
        memcpy(table[k].text, f, keep);
        table[k].text[keep] = '\0';
        table[k].cf = '\0';
    });
    *last = k;
    return FOUND;
}

// The dictionary is sorted, so every line before the entry sorts below the
// key, and the first line above it proves the entry missing: an entry
// "abc*..." always sorts before "abcd*...", since '*' < 'd'. Both forms of
// the lookup stop at the same line and say the same.

int lookplain(FILE *dictfp, const char *key, int keylen, code_entry *table, int *last)
{
    char line[LINEBUF];
    int n;
    while ((n = nextline(dictfp, line)) >= 0) {
        int d = keycmp(line, static_cast<size_t>(n), key, keylen);
        if (d == 0)
            return takecodes(line, static_cast<size_t>(n), static_cast<size_t>(keylen), table, last);
        if (d > 0)
            return NOTFOUND;
    }
    return n;   // ENDOFFILE or READERROR
}

int lookup(FILE *dictfp, const char *key, int keylen, code_entry *table, int *last, linewalk *w)
{
    // A line whose first bytes sort below the key's first bytes sorts below
    // the key, so the lookup only needs to look at the lines that do not:
    // walkhead() passes over every other line unread, which cannot change
    // where the lookup stops. Its head is the key's first HEADMAX bytes,
    // not its first byte alone: where many lines share the key's first
    // byte (every line from "za" on, for a name in "zz"), each would
    // otherwise be taken and compared.
    keyhead h;
    h.n = std::min(static_cast<size_t>(keylen), size_t{HEADMAX});
    memcpy(h.b, key, h.n);
    walkstart(w, dictfp);
    while (walkhead(w, h)) {
        walktake(w);
        // Compared as cut, without copying it first.
        int d = keycmp(w->line, w->cut, key, keylen);
        if (d == 0)
            return takecodes(w->line, w->cut, static_cast<size_t>(keylen), table, last);
        if (d > 0)
            return NOTFOUND;
    }
    return walkfailed(w) ? READERROR : ENDOFFILE;
}

int lookupmany(FILE *dictfp, lookreq *const *reqs, size_t n, linewalk *w, bool lines)
{
    // Invariant: the requests are in byte order of their keys, and every
    // line before the walk's place sorts below the key of reqs[k]. A line
    // that sorts below key k in its first |k| bytes sorts below every key
    // from k up: where it first differs from k it is below k, and a later
    // key either has k's bytes there too or is already above k at an
    // earlier place, where the line has k's bytes. So the line where k's
    // lookup stops (the first that does not sort below k) is where the
    // next key's lookup resumes, and looking each up from the top would
    // pass the same lines and stop at the same one. The keys must be in
    // byte order as keys, name and '*': "new york*" comes before "new*",
    // since a blank sorts below '*', while the names sort the other way.
    //
    // The lines a batch passes sort below the next key mostly in their
    // first few bytes: walkhead() passes over them without taking them,
    // as lookup() passes over the lines before its one key.
    code_entry scratch[NCODES];   // the codes of requests that keep none
    walkstart(w, dictfp);
    w->countlines = lines;
    size_t k = 0;
    while (k < n) {
        keyhead h;
        h.n = std::min(static_cast<size_t>(reqs[k]->keylen), size_t{HEADMAX});
        memcpy(h.b, reqs[k]->key, h.n);
        if (!walkhead(w, h))
            break;
        walktake(w);
        // This line, and the keys it stops, the next one first.
        for (; k < n; k++) {
            lookreq &r = *reqs[k];
            int d = keycmp(w->line, w->cut, r.key, r.keylen);
            if (d < 0)
                break;
            r.line = w->lineno;
            if (d == 0 && !r.table && r.tablefor)
                r.table = r.tablefor(r.ctx);
            if (d == 0 && r.entry)
                r.entry->assign(w->line, w->cut);
            r.result = d == 0 ? takecodes(w->line, w->cut, static_cast<size_t>(r.keylen), r.table ? r.table : scratch, &r.last)
                              : NOTFOUND;
        }
    }
    const int end = walkfailed(w) ? READERROR : ENDOFFILE;
    for (; k < n; k++)
        reqs[k]->result = end;
    return end == READERROR ? READERROR : 0;
}
