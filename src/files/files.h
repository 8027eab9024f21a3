// The file services: what the programs need of the file system beyond
// plain stdio. files-posix.cc and files-win32.cc implement them; the build
// picks one.
#pragma once

#include <cstddef>
#include <cstdio>

enum { PATHMAX = 4096 };   ///< room for a path the programs make

/// Opens the file name for reading in binary mode, but only when it is a
/// regular file (a link to one is fine): a FIFO, a device or a directory
/// gives null at once, without waiting for a writer. Null also when it
/// cannot be opened. With why, *why then says the reason in a few words.
FILE *openread(const char *name, const char **why = nullptr);

/// Creates a new file for writing in the folder of path, under a name of
/// its own that it puts in tmp (room bytes), with the permissions path has
/// (or a new file would have). Until tempdone(), a signal that ends the
/// process removes it first. Null, with errno set, when it cannot be
/// created.
FILE *tempcreate(const char *path, char *tmp, size_t room);

/// Makes the temporary file complete: flushes fp to the disk and closes
/// it. Then, when keep is true, moves tmp into the place of path,
/// replacing any file there in one step; otherwise removes tmp. Returns
/// false, with errno set and tmp removed, when any of it fails.
bool tempdone(FILE *fp, const char *tmp, const char *path, bool keep);

/// The reason createresult() gives for a name that is neither a regular
/// file nor a link: a FIFO, a device, a folder.
extern const char notplain[];

/// Creates the result file name in the working folder afresh for writing,
/// in binary mode, and never writes anything else: a regular file of this
/// name with no other name is emptied; a symbolic link (to anything, or to
/// nothing) and a regular file with other names (a hard link) are removed
/// first and a new file is made in their place, so what they lead to keeps
/// what it holds; a FIFO, a device or a folder is refused at once, without
/// blocking, and *why is notplain. Null when it cannot be made, with *why
/// the reason in a few words.
FILE *createresult(const char *name, const char **why);

/// When and how large a file was last changed, to tell whether someone
/// changed it while the program read it.
struct filestamp {
    long long size;
    long long mtime;   ///< in the finest unit the system keeps
};

/// Fills *st for the open file fp; false when that fails.
bool stampof(FILE *fp, filestamp *st);
