// A run's asks not answered: why, found by one more pass over the
// dictionary, and said as records to the run's printer.
#pragma once

#include <vector>

#include "look/asks.h"
#include "look/look.h"

class printer;

/// Why each ask of b not found or not coded was not, into why (one entry
/// for each ask):
/// one pass from the dictionary's start. Returns 0, READERROR, or
/// ENDOFFILE when the dictionary changed meanwhile; nothing is said.
int explainmisses(batch &b, std::vector<miss> *why);

/// Each ask not answered, or answered without lines, as a record to p, in
/// the order given; why as explainmisses() left it.
void tellmisses(const batch &b, const std::vector<miss> &why, printer &p);
