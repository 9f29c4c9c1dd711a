// Print projects against loops of the same work, medians of 5 runs each in
// one run, in this order: a page of photos at 300 dpi, stored projects read
// and written, Europe on a print map, text boxes shrunk to fit, the page
// strip and the spread's size steps. The run has a home of its own (never the
// user's), in UTC and the C locale, and a virtual screen.
#include "bench_book.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

bool makePrivateHome(std::string &home) {
    if (!kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "bench-book", home)) return false;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_DATA_DIRS", (home + "/machine").c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", (home + "/Preferences").c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    NSUserDefaults::resetStandardUserDefaults();
    return true;
}

}  // namespace

int main() {
    std::string home;
    if (!makePrivateHome(home)) return 1;
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
    NSApplication::sharedApplication();

    using namespace bench_book;
    bool ok = true;
    for (const char *n : {"10", "100"})
        printNotMeasured(std::string("page_of_") + n + "_photos_code2_300dpi",
                         "photo elements do not draw their photos yet (the photo element's drawing is not built)");
    ok &= benchProjects();
    ok &= benchMaps();
    ok &= benchTextBoxes();
    for (const char *n : {"100", "1000"})
        printNotMeasured(std::string("page_strip_") + n + "_pages_reset_layout_draw",
                         "the page thumbnail strip (resetCells and its cells) is not built");
    printNotMeasured("spread_12_photos_1280x800_30_size_steps",
                     "the spread's photos are not drawn: the photo element's drawing is not built");

    NSApplication::resetSharedApplication();
    kr::fs::removeItem(home);
    return ok ? 0 : 1;
}
