// For the two platform files only: what a direct console write does when
// there is no console.
#pragma once

/// Writes console text, which has CR LF line ends, to standard output with
/// LF alone, and flushes it.
void sayplain(const char *text);
