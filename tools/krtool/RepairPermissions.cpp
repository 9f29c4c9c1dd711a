// krtool repair-permissions ROOT
//
// Repairs the permissions of the library folder ROOT (run with administrator
// rights by the upgrade tool through pkexec). The output ends in "0" when the
// repair succeeded and in "1" otherwise: the upgrade tool reads that last
// character.
#include "Utils/PermissionUtils.h"
#include "platform/Foundation/NSString.h"

#include <cstdio>
#include <string>
#include <vector>

int krtoolRepairPermissions(const std::vector<std::string> &arguments)
{
    const bool ok = CheckLibraryPermissions(NSString::stringWithUTF8String(arguments.at(0)), true, nullptr);
    std::printf("%s", ok ? "Permissions repaired: 0" : "Permissions not repaired: 1");
    std::fflush(stdout);
    return ok ? 0 : 1;
}
