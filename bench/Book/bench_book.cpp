// Print projects against loops of the same work, medians of 5 runs each in
// one run, in this order: a page of photos at 300 dpi, stored projects read
// and written, Europe on a print map, text boxes shrunk to fit, the page
// strip, the spread's size steps, autoflow into a shipped theme, the
// product file of a book on it and the matching of a page image into a PDF
// page's sRGB (which the product file's pages take). The run
// has a home of its own (never the user's), in UTC and the C locale, and a
// virtual screen. libvips, on the baseline's side, runs on one thread
// without its operation cache (each run decodes anew, as ours does).
#include "bench_book.h"

#include "images/ImageServices.h"
#include "model/KRImageServices.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <vips/vips.h>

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

// Names given on the command line (pages, projects, maps, text, strip,
// spread, autoflow, product, colour) run only those groups (product runs
// colour too); none runs them all.
int main(int argc, char **argv) {
    std::string home;
    if (!makePrivateHome(home)) return 1;
    if (VIPS_INIT(argv[0]) != 0) return 1;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
    KRInstallImageServices();
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
    NSApplication::sharedApplication();

    using namespace bench_book;
    bool ok = true;
    auto wanted = [&](const char *group) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]) == group) return true;
        return false;
    };
    if (wanted("pages")) ok &= benchPages();
    if (wanted("projects")) ok &= benchProjects();
    if (wanted("maps")) ok &= benchMaps();
    if (wanted("text")) ok &= benchTextBoxes();
    if (wanted("strip")) ok &= benchStrip();
    if (wanted("spread")) ok &= benchSpread();
    if (wanted("autoflow")) ok &= benchAutoflow();
    if (wanted("product")) ok &= benchProductFile();
    if (wanted("product") || wanted("colour")) ok &= benchColourReencode();

    KRImageServices::setShared(nullptr);
    NSBundle::setMainResourcesPath(nullptr);
    NSApplication::resetSharedApplication();
    kr::fs::removeItem(home);
    return ok ? 0 : 1;
}
