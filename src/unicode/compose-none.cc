// A build without a Unicode library: no name is judged by Unicode's
// rules, as bytes that are not UTF-8 are not.
#include "unicode/compose.h"

bool composed(const char *, size_t, std::string *)
{
    return false;
}
