// The maker of the exceptions the process raises: once one is installed,
// NSException::exceptionWithName (and every raise going through it) makes its
// exceptions with it, so that a subclass can stand in for NSException.
#pragma once

#include "platform/Foundation/NSException.h"

using NSExceptionMaker = Ref<NSException> (*)(const Ref<NSString> &name, const Ref<NSString> &reason,
                                              const Ref<NSDictionary> &userInfo);

// nullptr: plain exceptions again.
void NSExceptionSetMaker(NSExceptionMaker maker);
NSExceptionMaker NSExceptionCurrentMaker();
