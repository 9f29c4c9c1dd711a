// Autoflow of 100 and of 1,000 photos into a new double-sided book on the
// shipped Classic hardcover theme: the theme lays its sequence of designs
// out, page after page, each photo in the next hole of the design or of the
// alternative that suits its orientation, until the photos are placed or the
// book is at its page limit (a thousand photos fill the hundred pages and the
// rest stay on the shelf). The baseline: the same placements computed by a
// plain loop, the designs the fill chose in the order it chose them, each
// hole of each taking the next photo fitted into it keeping its aspect. The
// time per placed photo should not change with their number; the run's peak
// memory is printed with it.
#include "bench_book.h"
#include "bench_book_photos.h"

#include "../BenchTiming.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench_book {
namespace {

constexpr int kPhotoW = 1600, kPhotoH = 1200, kDistinct = 10;

// The holes of every page the fill made, in its order, as the baseline reads them: frames in points.
std::vector<std::vector<NSRect>> holesOf(KRBook *book) {
    std::vector<std::vector<NSRect>> pages;
    for (const auto &page : book->pages()) {
        std::vector<NSRect> holes;
        for (KRPageElement *hole : page->orderedHoleElements()) {
            const NSPoint c = hole->location();  // the centre, as stored
            const NSSize s = hole->size();
            holes.push_back({{c.x - s.width / 2, c.y - s.height / 2}, s});
        }
        pages.push_back(holes);
    }
    return pages;
}

size_t placedIn(KRBook *book) {
    size_t placed = 0;
    for (KRPageElement *hole : book->allHoleElements(false)) placed += hole->photoInfo() ? 1 : 0;
    return placed;
}

// The baseline: each hole, page after page, takes the next photo fitted into it.
std::vector<NSRect> plainLoop(const std::vector<std::vector<NSRect>> &pages, size_t photos, CGFloat w, CGFloat h) {
    std::vector<NSRect> placed;
    placed.reserve(photos);
    for (const auto &page : pages)
        for (const NSRect &hole : page) {
            if (placed.size() == photos) return placed;
            const CGFloat scale = std::min(hole.size.width / w, hole.size.height / h);  // fits the hole
            const NSSize s{w * scale, h * scale};
            placed.push_back({{NSMidX(hole) - s.width / 2, NSMidY(hole) - s.height / 2}, s});
        }
    return placed;
}

CaseFigure measure(KRTemplate *theme, PhotoLibrary &library, int n) {
    CaseFigure m;
    Ref<KRBook> book = flowIntoBook(theme, library, n);
    const size_t placed = placedIn(book.get());
    const std::vector<std::vector<NSRect>> pages = holesOf(book.get());
    book->removeAllPages();
    book = nullptr;
    size_t baselinePlaced = 0, oursPlaced = 0;
    auto ours = [&] {
        Ref<KRBook> made = flowIntoBook(theme, library, n);
        oursPlaced = placedIn(made.get());
        made->removeAllPages();
    };
    auto theirs = [&] { baselinePlaced = plainLoop(pages, placed, kPhotoW, kPhotoH).size(); };
    const auto [mine, other] = bench::Interleaved(ours, theirs, 5);
    const double per = placed ? double(placed) : 1;
    m.perUnit = {mine * 1e6 / per, other * 1e6 / per};
    std::printf("autoflow_of_%d_photos placed=%zu pages=%zu peak_mib=%ld\n", n, placed, pages.size(), peakMiB());
    m.failed = placed == 0 || oursPlaced != placed || baselinePlaced != placed;
    return m;
}

// The fill's warning of photos left over is a modal alert: the virtual
// screen answers it with its default button once it shows.
void answerTheWarning() {
    KRVirtualScreen *screen = KRVirtualScreen::current();
    if (!screen) return;
    screen->setScriptPatience(1000000);
    screen->script([] { return NSApp && NSApp->modalWindow(); }, "the fill's warning");
    screen->scriptKey("\r", KRKeyCodeReturn);
}

}  // namespace

// Ours: a new book on the theme, filled with the first n photos; more than
// six a page for a hundred pages leave photos over, and the fill warns.
Ref<KRBook> flowIntoBook(KRTemplate *theme, PhotoLibrary &library, int n) {
    if (n > 6 * 100) answerTheWarning();
    Ref<KRBook> book = KRBook::init();
    book->setDB(library.store.get());
    book->takeValuesFromDictionary(NSDictionary::dictionary(), theme);
    book->setProductTypeCode(theme->productTypeCode());
    book->setDoubleSided(true);
    KRPhotoList list;
    for (int i = 0; i < n; ++i) list.insertPhoto(library.photos[size_t(i)], false, list.count(), false, false);
    theme->fillBook(book.get(), &list, false, true, true);
    return book;
}

long peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

Ref<KRTemplate> shippedTheme(const char *name) {
    const char *themes = std::getenv("KR_THEMES_DIR");
    if (!themes || !*themes) setenv("KR_THEMES_DIR", KR_THEMES_DIR, 1);
    KRTemplate::_resetCatalogue();
    Ref<CachedBundle> bundle = KRTemplate::themeBundleWithName(NSString::stringWithUTF8String(name));
    return bundle ? KRTemplate::initWithBundle(bundle) : nullptr;
}

bool benchAutoflow() {
    Ref<KRTemplate> theme = shippedTheme("Classic-Hardcover");
    if (!theme) {
        printNotMeasured("autoflow", "the shipped Classic hardcover theme is not there");
        return false;
    }
    PhotoLibrary library(kDistinct, 1000, kPhotoW, kPhotoH);
    const int sizes[2] = {100, 1000};
    CaseFigure results[2];
    const bool ok = measureTwoSizes(
        sizes, results, [&](int n) { return measure(theme.get(), library, n); },
        [](int n) { return "autoflow_of_" + std::to_string(n) + "_photos"; }, "us_per_placed_photo",
        "plain_loop_over_the_holes", "autoflow_100_to_1000", "placed_photo");
    return ok;
}

}  // namespace bench_book
