// KRHFatalStop: the end of the program when one of web publishing's invariants
// is broken. The description is for the caller's reader only: it is not
// written anywhere.
#pragma once

#include "platform/Foundation/NSString.h"

[[noreturn]] void KRHFatalStop(const Ref<NSString> &description);
