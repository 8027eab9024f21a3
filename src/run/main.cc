// topo: which place names share a class with the one the user types?
// Arguments and the environment are ignored; the exit status is always 0.
#include <memory>

#include "run/driver.h"

int main()
{
    std::unique_ptr<toporun> r(new toporun());   // zeroed, as the result files are before they are made
    return runtopo(r.get());
}
