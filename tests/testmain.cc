#include <gtest/gtest.h>

#include "console/console.h"

int main(int argc, char **argv)
{
    // The library's console calls must never clear or wait on the terminal
    // the tests were started from.
    conplain();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
