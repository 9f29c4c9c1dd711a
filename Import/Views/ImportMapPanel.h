// The map of the import area's map panel: a map view with the overlay that
// draws over it. Places live in a layer above the import, so the program
// installs the maker of the two views; the panel stays empty without one.
#pragma once

#include "platform/AppKit/NSView.h"

#include <functional>

struct ImportMapViews {
    Ref<NSView> map;      // the map view
    Ref<NSView> overlay;  // drawn over the map, the same frame
};
using ImportMapMaker = std::function<ImportMapViews(NSRect frame)>;

void ImportSetMapMaker(ImportMapMaker maker);
bool ImportMapMakerInstalled();
// Two nil views while no maker is installed.
ImportMapViews ImportMakeMapViews(NSRect frame);
