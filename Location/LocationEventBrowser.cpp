#include "Location/LocationEventBrowser.h"

#include <atomic>

namespace {
std::atomic<LocationEventBrowser *> gEventBrowser{nullptr};
}  // namespace

void LocationSetEventBrowser(LocationEventBrowser *browser) { gEventBrowser = browser; }
LocationEventBrowser *LocationInstalledEventBrowser() { return gEventBrowser; }
