#include "Import/Views/ImportMapPanel.h"

namespace {
// Installed at start-up and read on the main thread only.
ImportMapMaker &maker()
{
    static ImportMapMaker installed;
    return installed;
}
}  // namespace

void ImportSetMapMaker(ImportMapMaker installed) { maker() = std::move(installed); }

bool ImportMapMakerInstalled() { return bool(maker()); }

ImportMapViews ImportMakeMapViews(NSRect frame) { return maker() ? maker()(frame) : ImportMapViews{}; }
