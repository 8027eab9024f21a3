// topolook's run: the steps that answer a batch of asks, shared by the
// command (look/main.cc) and the server (serve/), which hands each request
// to the same steps with a printer of its own.
#pragma once

#include <memory>

#include "look/asks.h"
#include "look/options.h"
#include "look/printers.h"

/// One run: its options and steps, what it says, where its answer goes
/// and the batch it answers. The caller sets p (makeprinter() for the
/// command) before lookanswer().
struct lookrun {
    options o;
    steps s;
    outcome t;
    output out;
    std::unique_ptr<printer> p;
    std::unique_ptr<batch> b;   // its walker is large: not on the stack

    explicit lookrun(const options &opts);
};

/// The first steps: the dictionary opened, the asks read and looked up.
/// Returns -1 when the run goes on, or its exit status, said.
int lookbegin(lookrun &r);

/// The rest, once lookbegin() went on: the codes listed, the folders or
/// the scan, the answers and the explanations to r.p, the dictionary
/// closed and the output synced. Returns the exit status.
int lookanswer(lookrun &r);
