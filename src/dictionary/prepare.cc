// The code preparation: the found entry's codes without their marks, each
// once, listed on the console.
#include <cstring>

#include "dictionary/dictionary.h"
#include "console/console.h"

// Marks follow the code: a subclass from its last dash, a capitals mark at
// its last apostrophe. Both are cut so the scan searches bare codes.
static void cutmarks(char *t)
{
    if (char *dash = strrchr(t, '-'))
        *dash = '\0';
    if (char *apos = strrchr(t, '\''))
        *apos = '\0';
}

// Keeps the first of equal codes; later ones move up over the duplicate,
// with their flags, so the table stays in order of first occurrence.
// *last never drops below 0: entry 0 is never removed. Calls each(i) for
// every entry i kept, once its duplicates after it are gone.
template <class F>
static void dropequal(code_entry *table, int *last, F each)
{
    for (int i = 0; i <= *last; i++) {
        for (int j = i + 1; j <= *last;) {
            if (strcmp(table[i].text, table[j].text) == 0) {
                memmove(&table[j], &table[j + 1], (*last - j) * sizeof table[0]);
                (*last)--;
            } else {
                j++;
            }
        }
        each(i);
    }
}

void cutcodes(code_entry *table, int *last)
{
    for (int i = 0; i <= *last; i++)
        cutmarks(table[i].text);
    dropequal(table, last, [](int) {});
}

void prepcodes(void)
{
    for (int i = 0; i <= lastcode; i++) {
        char *t = codes[i].text;
        cutmarks(t);
        // The flag is still clear here, so %c prints a NUL byte: the
        // listing's format is fixed, and it prints the flag as it stands.
        say("\n      cf=%-30c  %-40s", codes[i].cf, shown(t));
    }
    dropequal(codes, &lastcode, [](int i) { say("\n outcode    %-30s", shown(codes[i].text)); });
}
