// Machines without vector forms of their own: the scalar forms serve.
#include "vector/forms.h"

const vectorforms *machineforms(int)
{
    return nullptr;
}

int machinebest(void)
{
    return FORMSCALAR;
}
