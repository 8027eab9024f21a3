// topolook -w: the folder writer. Each name answered gets a folder of its
// own under DIR with topo's result files for it, built under a temporary
// name in DIR and swapped in for the one of its name once every file of it
// is written; a folder in the way is replaced only when it holds result
// files alone. The scan's hits go to the folders' class files; each folder
// swapped in goes as a record to the run's printer.
#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "look/asks.h"
#include "look/printers.h"
#include "files/files.h"
#include "look/sink.h"
#include "results/results.h"

/// The folder of its own that -w gives the name of n bytes: the bytes a-z
/// and 0-9 as they are, a blank as it is unless first or last, a hyphen as
/// it is unless first (no folder looks like an option), every other
/// byte as %XX in capital hexadecimal; the empty name is "%", and a name
/// the Windows file system keeps for a device (con, prn, aux, nul, com1 to
/// com9, lpt1 to lpt9) gets its first byte as %XX. So no two names share a
/// folder, none reaches outside the folder it is made in, and names that
/// differ only in capitals differ where the file system folds them.
std::string foldername(const char *name, size_t n);

/// The folder of one name. Its clean-up fields are filled before it
/// exists, so a signal handler can remove it without memory or stdio.
class folderwriter;

struct folder {
    folderwriter *w = nullptr;   ///< its writer, for the resultset's call when files are crowded
    std::string final;   ///< DIR/NAME, as it is listed and said
    std::string name;    ///< NAME, its entry in DIR
    std::string temp;    ///< .topolook-NAME.RUN, the entry in DIR it is built at
    heldfolder h;        ///< the folder being built, held: every file of it goes through this
    bool ok = false;     ///< its files are being made, none failed so far
    bool moved = false;  ///< it was not at its temporary name when it was to be held again: said
    resultset files;
    /// The names of the files it is made with, for the clean-up.
    char made[NCODES + 1][NAMEMAX];
    const char *names[NCODES + 1];
    size_t nnames = 0;
    volatile sig_atomic_t live = 0;   ///< being built: a signal ending the run removes it
};

class folderwriter {
public:
    static constexpr bool writes = true;

    /// The folders of run's asks under the folder DIR; each one swapped in
    /// goes as a record to the printer to, and trouble is said and kept in
    /// said.
    folderwriter(batch &run, const char *folder, printer &to, outcome &said) : b(run), dir(folder), p(to), t(said) {}

    /// Makes DIR, takes the run's lock, undoes what runs that ended
    /// without their clean-up left, and begins each answered ask's folder:
    /// RELSHIP.DOC and an empty class file for each class code, as topo
    /// makes them. A name whose folder cannot be replaced or made is said
    /// and left out. False, said, when DIR itself cannot be made or locked.
    bool begin(void);

    /// The scan, its hits into the folders' class files.
    int scan(void) { return scanwith(b, *this); }

    /// Closes each folder's files, makes them and the folder reach the
    /// disk, and swaps in those written whole, checking that what is
    /// swapped in is the folder built; then DIR reaches the disk and each
    /// folder swapped in goes to the printer, in the order given. The rest
    /// are removed. An earlier folder that cannot be removed whole is left
    /// aside, said, for a later run to remove. Then the run's lock goes,
    /// and its file.
    void finish(void);

    /// Removes every folder being built and gives the locks back: the run
    /// ends without them.
    void drop(void);

    ~folderwriter();

    // The scan's receiver (sink.h).
    bool wants(const ask &a) const;
    void aim(hitto &t);
    void put(const hitto &t, const hitrec &r);

private:
    size_t parkall(const folder *keep);
    static bool crowded(void *ctx);
    bool hold(folder &f);
    static void unbuildall(void *ctx);
    void recover(void);
    void unbuildone(folder &f);
    bool swapin(folder &f);
    void putaside(folder &f, const std::string &at);

    batch &b;
    const char *dir;
    printer &p;
    outcome &t;
    heldfolder top;   // DIR, held for the run: the folders are made, checked and swapped in it
    std::vector<std::unique_ptr<folder>> byask;   // by ask: its folder, or null
    std::vector<folder *> bytarget;               // by the scan's target: its ask's folder
    size_t open = 0;   // class files open now
    size_t most = 0;   // open at most
    std::string runid;      // this run's: its process number and a random part
    std::string lockpath;   // DIR/.topolook.RUN, the run's lock file
    volatile sig_atomic_t lockmade = 0;   // the lock file exists: a signal removes it
    bool registered = false;   // its clean-up is the signal room's
    filelock runlock;       // held for the whole run
    filelock dirlock;       // DIR's, held for the look at what is in the way, the swap and the clean-up
};
