// The file services: what the programs need of the file system beyond
// plain stdio. files-posix.cc and files-win32.cc implement them; the build
// picks one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

enum { PATHMAX = 4096 };   ///< room for a path the programs make

/// Opens the file name for reading in binary mode, but only when it is a
/// regular file (a link to one is fine): a FIFO, a device or a directory
/// gives null at once, without waiting for a writer. Null also when it
/// cannot be opened. With why, *why then says the reason in a few words.
FILE *openread(const char *name, const char **why = nullptr);

/// Where a new text for the file path is to be written and moved to, in
/// target (room bytes): path itself, or the file a symbolic link at path
/// leads to, so that the link stays. False, with *why, for a link to
/// nothing, and for an existing file that is not a regular file, by
/// whatever path (*why is then notplainwhy, or "is a directory"), or that
/// has other names (hard links, which a move would leave with the old
/// text).
bool replacetarget(const char *path, char *target, size_t room, const char **why);

/// Creates a new file for writing in the folder of target, under a short
/// name of its own that begins with prefix and a '-', put in tmp (room
/// bytes). When target exists, the new file has its permissions, and its
/// owner and group where this user may give them; otherwise the
/// permissions a new file gets. Until tempdone(), a signal that ends the
/// process removes it first. Null, with errno set, when it cannot be
/// created.
FILE *tempcreate(const char *target, const char *prefix, char *tmp, size_t room);

/// A file for the program's own use, read and written, removed when it is
/// closed or the program ends. Null, with errno set, when it cannot be
/// made.
FILE *scratchfile(void);

/// Makes the standard stream fp carry bytes as they are: on Windows no CR
/// LF is made of an LF, nor the other way round, and a Ctrl-Z ends
/// nothing; elsewhere streams always do.
void stdbinary(FILE *fp);

/// Standard input read once, to its end, as bytes (stdbinary()), into a
/// scratchfile(), which can
/// then be read again from its start (rewound). Null, with errno set, when
/// standard input cannot be read or the copy cannot be made.
FILE *stdincopy(void);

/// Makes the folder path, or takes the one there: true when path is then a
/// folder. Anything that is not a folder is refused, and so is a symbolic
/// link (on Windows a reparse point) unless links is true, with *why the
/// reason.
bool makefolder(const char *path, bool links, const char **why);

/// Opens the file path, which createresult() made, to write on at its end:
/// only a regular file with no other name, never through a link at its
/// last component. Null, with *why, otherwise.
FILE *appendresult(const char *path, const char **why);

/// How many more files the program may have open at once, beside the ones
/// it has now, with a margin for the few it opens itself: counted from the
/// descriptors free now where the system lets them be counted (those it
/// inherited open count against it), else from the limit alone, so a
/// caller must still be ready for an open that fails with EMFILE.
int streamsleft(void);

/// One entry of a folder: its name, and what it is, not followed: 'f' a
/// regular file, 'd' a folder, 'l' a symbolic link (on
/// Windows a reparse point), 'o' anything else.
struct folderentry {
    std::string name;
    char kind;
};

/// The entries of the folder path, "." and ".." left out, into *out.
/// False, with *why, when it cannot be read.
bool folderlist(const char *path, std::vector<folderentry> *out, const char **why);

/// What path is, not followed, as folderlist() tells it; 0 when there is
/// nothing of that name.
char pathkind(const char *path);

/// True when path, followed, is the file standard output is (a file the
/// shell redirected it to, or its pipe, by /dev/stdout or any other name).
bool isstdout(const char *path);

/// True when path, not followed, is the file fp has open.
bool isopenfile(const char *path, FILE *fp);

/// Gives the folder or file from the name to, where nothing stands: the
/// system's rename, in one step. False, with errno, when it fails.
bool renamepath(const char *from, const char *to);

/// Exchanges the folders (or files) a and b in one step, where the system
/// can (Linux's renameat2() with RENAME_EXCHANGE): after it, each name
/// holds what the other held, and no moment passed in which either name
/// stood empty. False, with errno, when it fails; EINVAL, ENOSYS and
/// ENOTSUP (EOPNOTSUPP) say that this system or file system cannot
/// (everywhere but Linux, always ENOSYS).
bool exchangepaths(const char *a, const char *b);

/// A folder held open by the program, so that what it does in the folder
/// goes through this handle and never through a path that someone could
/// change meanwhile: on POSIX systems a descriptor (openat() and the other
/// *at() calls); on Windows a handle that denies delete and rename to
/// others while it is open, the folder's files reached by its path, which
/// the handle keeps in place. Its identity tells it from whatever stands
/// at a name later.
struct heldfolder {
    long long handle = -1;      ///< a descriptor or a Windows handle; -1 while none is held
    unsigned long long dev = 0; ///< its device (on Windows its volume)
    unsigned long long ino = 0; ///< its inode (on Windows its file index)
    std::string path;           ///< the path it was reached by, as messages name it
};

/// Holds the folder path, which may be a symbolic link the user made (a
/// DIR given on the command line). False, with *why, when it is no folder
/// or cannot be opened.
bool holdfolder(const char *path, heldfolder *h, const char **why);

/// Makes the new folder name in top and holds it in *h: never through a
/// link, and only a folder this call made (EEXIST when the name is taken).
/// False, with errno and *why, otherwise.
bool buildfolder(const heldfolder &top, const char *name, heldfolder *h, const char **why);

/// Gives the folder's handle back, for a while or for good; nothing when
/// none is held. Its identity stays, for rehold().
void letgo(heldfolder *h);

/// Holds again the folder h, let go, by its name in top: only while that
/// name is still the folder h was (never a link, nor another folder put
/// there meanwhile: then *why is movedwhy). False, with errno and *why,
/// otherwise.
bool rehold(const heldfolder &top, const char *name, heldfolder *h, const char **why);

/// What rehold() says of a folder that is not at its name any more.
extern const char movedwhy[];

/// True when the entry name of top, not followed, is the folder h.
bool holdsat(const heldfolder &top, const char *name, const heldfolder &h);

/// Creates the new file name in h for writing, in binary mode: only a file
/// this call made, never through a link. Null, with errno and *why, when
/// it cannot (EMFILE asks the caller to make room).
FILE *createin(const heldfolder &h, const char *name, const char **why);

/// Opens the file name of h, which createin() made, to write on at its
/// end: only a regular file with no other name, never through a link.
/// Null, with errno and *why, otherwise.
FILE *appendin(const heldfolder &h, const char *name, const char **why);

/// Flushes fp and makes what it holds reach the disk (fsync(), on Windows
/// FlushFileBuffers()), without closing it. False, with errno, when that
/// fails.
bool syncopen(FILE *fp);

/// Makes the file name of h, closed now, reach the disk: opened again to
/// be synced. False, with errno, when that fails.
bool syncin(const heldfolder &h, const char *name);

/// Makes the entries of the folder h reach the disk (fsync() of the
/// folder; on Windows the folder's handle flushed, where the system lets
/// it). False, with errno, when that fails.
bool syncfolder(const heldfolder &h);

/// Renames the entry from of top to the name to, where nothing stands (a
/// name in the way is never replaced: EEXIST). False, with errno.
/// moving, when not null, is the folder held at from: on Windows its
/// handle is given back first, since it denies the rename; the caller
/// checks with holdsat() before and after.
bool renamein(const heldfolder &top, const char *from, const char *to, heldfolder *moving);

/// Exchanges the entries a and b of top in one step, as exchangepaths().
bool exchangein(const heldfolder &top, const char *a, const char *b);

/// The clean-up of a folder being built, safe in a signal handler (no
/// memory, no stdio): removes the files names[0 .. n) of h, as themselves,
/// then the folder by its name in top, only while that name is still h
/// (on Windows h is let go for that). A folder let go is reached again by
/// its name in top only while that is still h; moved elsewhere, it is
/// left as it is. Returns 0 when all of it went, else
/// the errno of the first that failed.
int unbuild(const heldfolder &top, const char *name, heldfolder *h, const char *const *names, size_t n);

/// What dropresults() found.
enum class dropped {
    gone,       ///< the folder and its files are removed
    missing,    ///< nothing stands at the path
    notfolder,  ///< a symbolic link (on Windows a reparse point) or no folder: nothing removed
    foreign,    ///< it holds something else (*foreign names it): nothing removed, or, when it
                ///< came while the folder was being emptied, only the files checked
    failed,     ///< a removal failed: errno, and *foreign the file it failed at (empty for
                ///< the folder itself)
};

/// Removes the folder path and its files, when it is a folder, not a link,
/// whose every entry is a regular file whose name keep() accepts: through a
/// handle of the folder itself where the system has one (openat() with
/// O_NOFOLLOW and O_DIRECTORY, unlinkat()), so that a link put at path
/// meanwhile is never followed, and only the names it checked. Anything
/// else is left as it is and named in *foreign. Uses one descriptor while
/// it runs.
dropped dropresults(const char *path, bool (*keep)(const char *name), std::string *foreign);

/// Removes what stands at path as itself: a link (never what it leads to),
/// a file, or an empty folder. False, with errno, when it fails.
bool removeitself(const char *path);

/// A lock on a file, held until it is given back: for runs that share a
/// folder to take turns, and for a run to tell one that is alive from one
/// that ended, whatever process it was or on whatever machine (a lock ends
/// with its holder). On POSIX systems flock() on the file; on Windows the
/// file open with no sharing, which also keeps it from being removed.
struct filelock {
    long long handle = -1;   ///< a descriptor, or a Windows handle; -1 while none is held
    bool borrowed = false;   ///< the handle is a held folder's, not the lock's own
};

/// Takes the lock of the regular file path, making it when create is true
/// and it is missing (never through a link); waits for it when wait is
/// true, else fails at once when another holds it (errno EWOULDBLOCK).
/// False, with errno, when it is not taken.
bool takelock(const char *path, bool create, bool wait, filelock *l);

/// Gives the lock back and closes its file, removing the file first, while
/// the lock is still held, when remove is true. Nothing without a lock.
void droplock(filelock *l, const char *path, bool remove);

/// Takes the lock of the folder dir, held, waiting for it, for runs that
/// share the folder to take turns: on POSIX systems flock() on the
/// folder's own handle, which costs no descriptor more; on Windows a file
/// of the name lockname in it, open with no sharing while held and gone
/// when given back. False, with errno, when it cannot be taken. Given back
/// by unlockfolder(), before dir is let go.
bool lockfolder(const heldfolder &dir, const char *lockname, filelock *l);
void unlockfolder(filelock *l);

/// Removes the regular file path (false, with errno, when it fails).
bool removefile(const char *path);

/// Removes the empty folder path (false, with errno, when it fails).
bool removefolder(const char *path);

/// Compares two names of one folder as its file system does: byte for
/// byte, and on Windows without regard to the case of ASCII letters.
bool samename(const char *a, const char *b);

/// This process's number, and whether process pid has ended (false while
/// it runs, or when that cannot be told).
long processid(void);
bool processgone(long pid);

/// A number no other run is likely to draw: from the system's source of
/// random bytes where there is one, mixed with the time and the process.
unsigned long long randomid(void);

/// Makes standard input, output and error open, onto the null device
/// where they are closed, so that no file the program opens takes their
/// place. Returns which were closed: bit fd for descriptor fd (0, 1, 2),
/// so that a program can say that its output has nowhere to go.
int stdopen(void);

/// Makes the temporary file complete: flushes fp to the disk and closes
/// it. Then, when keep is true, moves tmp into the place of path,
/// replacing any file there in one step; otherwise removes tmp. Returns
/// false, with errno set and tmp removed, when any of it fails.
bool tempdone(FILE *fp, const char *tmp, const char *path, bool keep);

/// The reason createresult() gives for a name that is neither a regular
/// file nor a link: a FIFO, a device, a folder.
extern const char notplainwhy[];

/// The reason createresult() gives for a name whose file is the one the
/// program reads from.
extern const char dictwhy[];

/// Creates the result file name in the working folder afresh for writing,
/// in binary mode, and never writes anything else: a regular file of this
/// name with no other name is emptied; a symbolic link (to anything, or to
/// nothing) and a regular file with other names (a hard link) are removed
/// first and a new file is made in their place, so what they lead to keeps
/// what it holds; a FIFO, a device or a folder is refused at once, without
/// blocking, and *why is notplainwhy. When the file of that name is dict
/// itself (the dictionary reached by a link at its own name), it is
/// refused before anything is emptied, and *why is dictwhy. Null when it
/// cannot be made, with *why the reason in a few words.
FILE *createresult(const char *name, const char **why, FILE *dict = nullptr);

/// When and how large a file was last changed, to tell whether someone
/// changed it while the program read it.
struct filestamp {
    long long size;
    long long mtime;   ///< in the finest unit the system keeps
};

/// Fills *st for the open file fp; false when that fails.
bool stampof(FILE *fp, filestamp *st);
