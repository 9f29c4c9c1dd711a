// The theme catalogue's cache file "ThemeCache" in the library folder
// (BookHost): a keyed archive with CBCVersion 10, CBCThemePaths (each search
// folder's entry by path), ThemeLangage (the first preferred language),
// CBCCollections (the catalogue's 13 collections, each bundle as the
// dictionary of its CB keys) and ThemeGlobals (the path of the shared theme
// resources, only when there are some).
//
// A restore fails, and the catalogue is scanned, when there is no library
// folder or file, "IgnoreThemeCache" is set, the version or language
// differs, there are no theme globals, a search folder is new, gone or
// changed, or a bundle path is not a theme folder directly inside a search
// folder.
#pragma once

#include "Book/Theme/KRTemplate.h"

void KRThemeCacheSave(const Ref<NSArray> &collections, const Ref<NSBundle> &globals);
// The 13 collections, or nil when the cache is not to be trusted.
Ref<NSArray> KRThemeCacheRestore(Ref<NSBundle> *globals);
