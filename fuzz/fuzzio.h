// What the fuzz targets share: the input as a stream, and standard output
// caught in memory so that two forms can be compared on what they say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

/// A stream that reads the n bytes at p (the null device when n is 0).
FILE *memfile(const uint8_t *p, size_t n);

/// From the first call on, standard output goes to memory; said() returns
/// and forgets what was written to it since the last call.
std::string said(void);

/// Takes the input's first byte as the block reader's buffer size, into
/// *block, from its least to about a kilobyte, so that small inputs reach
/// the buffer's edges (walkblock()). False when there is no byte.
bool takeblocksize(const uint8_t **data, size_t *size, size_t *block);

/// Splits the input at its first LF: the head before it, and the rest.
void splitline(const uint8_t *data, size_t size, size_t *headlen, const uint8_t **rest, size_t *restlen);

/// Ends the process with a report when two forms disagree.
void differ(const char *what, const std::string &a, const std::string &b);
