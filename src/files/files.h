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

/// True when name is the very file that fp reads or writes, under this name
/// or another (a link). False when name does not exist.
bool samefile(FILE *fp, const char *name);
