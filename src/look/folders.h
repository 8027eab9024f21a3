// topolook -w: the folder writer. Each name answered gets a folder of its
// own under DIR with topo's result files for it, built under a temporary
// name in DIR and swapped in for the one of its name once every file of it
// is written; a folder in the way is replaced only when it holds result
// files alone. The scan's hits go to the folders' class files; each folder
// swapped in goes as a record to the run's printer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "look/asks.h"
#include "look/printers.h"
#include "files/files.h"
#include "look/sink.h"
#include "results/results.h"

/// The folder of one name.
struct folder {
    std::string final;   ///< DIR/NAME, as it is listed and said
    std::string temp;    ///< DIR/.topolook-NAME.RUN, where it is built
    bool ok = false;     ///< its files are being made, none failed so far
    size_t slot = 0;     ///< its place in the list a signal removes
    resultset files;
};

class folderwriter {
public:
    static constexpr bool lines = true;

    /// The folders of run's asks under top; the ones written go to to,
    /// and trouble is said and kept in out.
    folderwriter(batch &run, const char *top, printer &to, outcome &out) : b(run), dir(top), p(to), t(out) {}

    /// Makes DIR, takes the run's lock, undoes what runs that ended
    /// without their clean-up left, and begins each answered ask's folder:
    /// RELSHIP.DOC and an empty class file for each class code, as topo
    /// makes them. A name whose folder cannot be replaced or made is said
    /// and left out. False, said, when DIR itself cannot be made or locked.
    bool begin(void);

    /// The scan, its hits into the folders' class files.
    int scan(void) { return scanwith(b, *this); }

    /// Closes each folder's files and swaps in those written whole, each
    /// handed to the printer, in the order given; the rest removed. Then
    /// the run's lock goes, and its file.
    void finish(void);

    /// Removes every folder being built and gives the locks back: the run
    /// ends without them.
    void drop(void);

    // The scan's receiver (sink.h).
    bool wants(const ask &a) const;
    void aim(hitto &t);
    void put(const hitto &t, const hitrec &r);

private:
    size_t parkall(void);
    static bool crowded(void *ctx);
    void recover(void);
    bool swapin(folder &f);

    batch &b;
    const char *dir;
    printer &p;
    outcome &t;
    std::vector<std::unique_ptr<folder>> byask;   // by ask: its folder, or null
    size_t open = 0;   // class files open now
    size_t most = 0;   // open at most
    std::string runid;      // this run's: its process number and a random part
    filelock runlock;       // held for the whole run
    filelock dirlock;       // DIR's, held for the look at what is in the way, the swap and the clean-up
};
