// A bench's own desktop: a private HOME (with its defaults) in a new
// temporary folder, the source tree's resources, UTC and the C locale.
// Answers the HOME, or the empty string when no folder could be made.
#pragma once

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdlib>
#include <string>

namespace bench {

inline std::string pinDesktop(const char *prefix) {
    std::string home;
    if (!kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), prefix, home)) return {};
    setenv("HOME", home.c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", home.c_str(), 1);
    setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_SOURCE_DIR "/resources"));
    NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String(home));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
    NSUserDefaults::resetStandardUserDefaults();
    return home;
}

}  // namespace bench
