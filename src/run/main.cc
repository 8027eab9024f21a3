// topo: which place names share a class with the one the user types?
// Arguments and the environment are ignored; the exit status is always 0.
#include "run/driver.h"

int main()
{
    return runtopo();
}
