// The code preparation: the found entry's codes without their marks, each
// once, listed on the console.
#include <cstring>

#include "dictionary/dictionary.h"
#include "console/console.h"

void prepcodes(void)
{
    // Marks follow the code: a subclass from its last dash, a capitals mark
    // at its last apostrophe. Both are cut so the scan searches bare codes.
    for (int i = 0; i <= lastcode; i++) {
        char *t = codes[i].text;
        if (char *dash = strrchr(t, '-'))
            *dash = '\0';
        if (char *apos = strrchr(t, '\''))
            *apos = '\0';
        // The flag is still clear here, so %c prints a NUL byte: the
        // listing's format is fixed, and it prints the flag as it stands.
        say("\n      cf=%-30c  %-40s", codes[i].cf, shown(t));
    }

    // Keep the first of equal codes; later ones move up over the duplicate,
    // with their flags, so the table stays in order of first occurrence.
    // lastcode never drops below 0: entry 0 is never removed.
    for (int i = 0; i <= lastcode; i++) {
        for (int j = i + 1; j <= lastcode;) {
            if (strcmp(codes[i].text, codes[j].text) == 0) {
                memmove(&codes[j], &codes[j + 1], (lastcode - j) * sizeof codes[0]);
                lastcode--;
            } else {
                j++;
            }
        }
        say("\n outcode    %-30s", shown(codes[i].text));
    }
}
