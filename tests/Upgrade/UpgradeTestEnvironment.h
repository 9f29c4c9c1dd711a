// The environment of an upgrade test with the albums layer installed: a
// private home and defaults, pinned time zone and locale.
#pragma once

#include "Album/AlbumMgr.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdlib>
#include <string>

inline void pinUpgradeTestEnvironment(const std::string &home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("KR_DEFAULTS_ROOT", (home + "/prefs").c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C", 1);
    NSUserDefaults::resetStandardUserDefaults();
    AlbumMgr::installStoreFactories();
}
