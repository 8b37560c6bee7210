/*
 * Flushes the C output streams first, since _Exit need not.
 */
#include "core/processexit.h"

#include <cstdio>
#include <cstdlib>

void exitAtOnce(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}
