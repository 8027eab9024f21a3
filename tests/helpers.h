// Small helpers shared by the tests: scratch folders, files, fixtures.
#pragma once

#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "dictionary/dictionary.h"
#include "results/results.h"

/// Makes a new empty folder for one test and returns its path.
std::string makescratch(void);

/// Writes text to path, byte for byte.
void writefile(const std::string &path, const std::string &text);

/// Reads the whole file at path; "<missing>" when it cannot be opened.
std::string readfile(const std::string &path);

/// Lists the names in folder dir that end in ".DOC", sorted.
std::string docfiles(const std::string &dir);

/// Opens a temporary stream that holds text and stands at its start.
FILE *fixture(const std::string &text);

/// A test that works in its own scratch folder, which it enters in SetUp
/// and leaves again in TearDown.
class InScratch : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir;
    std::string home;
};

/// A dictionary of hostile lines, in order or not: names that are prefixes
/// of others, blanks (which sort below '*'), NUL, CR, TAB, bytes from 0x80
/// up, lines without '*', long lines; codes of both kinds, some shared.
std::string hostiledict(std::mt19937 &rng, size_t lines, bool sorted);

/// A sorted dictionary of n entries "<letter>00000*1a" to "<letter>NNNNN*1a",
/// every one a hit of the code 1a: for long scans full of hits.
std::string numbered(char letter, int n);

/// The tests' own code table and result files, as topo's driver keeps
/// its, and a line walker for the readers.
extern code_entry codes[NCODES];
extern int lastcode;
extern resultset results;
linewalk *testwalk(void);

/// Fills the code table with the given texts, all flags clear.
void setcodes(std::initializer_list<const char *> texts);

/// topo's phases over the tests' code table and result files: the lookup
/// as the prompt says it (the fast form and the plain one), the code
/// preparation with its listing, the result files made in the working
/// folder (dict is the dictionary), the scan (both forms), the close.
int tfindword(FILE *fp, const char *key, int keylen);
int tfindplain(FILE *fp, const char *key, int keylen);
void tprepcodes(void);
int tmakefiles(FILE *dict);
int tscandict(FILE *fp);
int tscanplain(FILE *fp);
int tcloseout(void);
