// The code preparation: the found entry's codes without their marks, each
// once. The listing of them on the console is the run's own.
#include <cstring>

#include "dictionary/dictionary.h"

void cutmarks(char *t)
{
    t[barelen(t, strlen(t))] = '\0';
}

// Keeps the first of equal codes; later ones move up over the duplicate,
// with their flags, so the table stays in order of first occurrence.
// *last never drops below 0: entry 0 is never removed.
void dropequal(code_entry *table, int *last)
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
    }
}

void cutcodes(code_entry *table, int *last)
{
    for (int i = 0; i <= *last; i++)
        cutmarks(table[i].text);
    dropequal(table, last);
}
