// toposerve's pages: the frame every page shares, the parts made of the
// census and the check, and the server's own style sheet and script (the
// pages work without the script, which only adds suggestions as one
// types). Every byte of the dictionary goes in by htmltext().
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check/check.h"

/// The start of a page, down to its <main>: title (already shown text, not
/// yet escaped) and the dictionary's name, and the search box.
std::string pagehead(const std::string &title, const std::string &dict);
/// The end of a page.
std::string pagefoot(void);

/// One code of the census, for the charts.
struct censusbar {
    std::string code;
    size_t entries;
    bool isclass;
    std::string file;
};

/// The front page: the dictionary's figures, the entries of each class
/// (an entry counted once for each code it holds of it) and a chart of
/// the classes and of the largest codes.
std::string indexpage(const checkcount &count, const std::vector<censusbar> &bars);

/// A code of the census as a JSON line: code, kind, file, entries, first.
void censusjson(const censusrow &r, std::string *out);
/// A code of the census as a row of the codes page, its warning beside it.
void censushtml(const censusrow &r, std::string *out);
/// The codes page: its figures, a chart of the largest codes, the rows.
std::string censuspage(const checkcount &count, const std::vector<censusbar> &bars, const std::string &rows);

/// The LINE of a finding of the checker, "NAME:LINE: KIND: TEXT" with name
/// as the findings say it; 0 for none.
size_t findingline(const std::string &finding, const std::string &name);
/// The finding as a row of the check page, with the dictionary's line it
/// names (its bytes as read, cut as topo cuts a line), null for none.
void findinghtml(const std::string &finding, const std::string &name, const std::string *line, std::string *out);
/// The check page: the summary, the rows of this page (page from 0, per
/// rows a page, of said in all), and the pager.
std::string checkpage(const checkcount &count, const std::string &rows, size_t said, size_t page, size_t per,
                      const std::string &dict);

/// A name offered by the completion, as a JSON line {"name": ...}.
void completejson(const std::string &name, std::string *out);

/// The server's style sheet and script.
const char *stylesheet(void);
const char *script(void);
