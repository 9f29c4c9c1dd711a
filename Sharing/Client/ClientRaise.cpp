#include "Sharing/Client/ClientRaise.h"

#include "platform/Foundation/NSException.h"

#include <string>

void ClientRaise(const char* name, const char* className, const char* method) {
    std::string reason = std::string(name) + " " + className + "." + method;
    NSException::raiseWithReason(NSString::stringWithUTF8String(name), NSString::stringWithUTF8String(reason.c_str()));
}
