#include "Publish/KRHFatalStop.h"

#include <cstdio>
#include <cstdlib>

void KRHFatalStop(const Ref<NSString> &) {
    std::fputs("we are going to crash now...\n", stderr);
    std::fflush(stderr);
    std::exit(1);
}
