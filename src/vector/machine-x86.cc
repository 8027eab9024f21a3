// x86-64: SSE2 is always there; AVX2 only where the processor (and the
// operating system, for the wider registers) has it.
#include "vector/forms.h"

namespace {

// The line scan and the common length look at lines of at most 128 bytes:
// SSE2 serves them in the AVX2 row too.
const vectorforms sse2 = {sse2next, sse2scan, sse2common, sse2head, sse2start, sse2masks, sse2lfs, sse2ends};
const vectorforms avx2 = {avx2next, sse2scan, sse2common, avx2head, avx2start, avx2masks, avx2lfs, avx2ends};

bool hasavx2(void)
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace

const vectorforms *machineforms(int form)
{
    if (form == FORMSSE2)
        return &sse2;
    if (form == FORMAVX2 && hasavx2())
        return &avx2;
    return nullptr;
}

int machinebest(void)
{
    return hasavx2() ? FORMAVX2 : FORMSSE2;
}
