// The product file of a 20-page book on the shipped Classic hardcover theme
// at 300 dpi, as `krtool product-file` writes it: the theme's autoflow fills
// a new book with as many photos as 20 pages take, and the product type's
// generator writes its PDF. The baseline: cairo writing a PDF of the same
// pages, each photo decoded from the same JPEG bytes to the size its hole
// takes at 300 dpi and encoded as JPEG again (libvips), as the product file
// stores its pictures, painted covering the hole and clipped to it.
// The run's peak memory is printed with it.
#include "bench_book.h"
#include "bench_book_photos.h"

#include "../BenchTiming.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "Print/KRBookGenerator.h"
#include "ui/controls/ProgressController.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_book {
namespace {

constexpr int kPhotoW = 1600, kPhotoH = 1200, kDistinct = 10, kPages = 20;
constexpr double kDPI = 300;

// A page's size and the frames of its filled holes, points, y up.
struct PageHoles {
    NSSize size;
    std::vector<NSRect> holes;
};

std::vector<PageHoles> holesOf(KRBook *book) {
    std::vector<PageHoles> pages;
    for (const auto &page : book->pages()) {
        PageHoles p{book->bookTemplate()->bookSize(), {}};
        for (KRPageElement *hole : page->orderedHoleElements()) {
            if (!hole->photoInfo()) continue;
            p.holes.push_back({hole->location(), hole->size()});  // from the page's lower left
        }
        pages.push_back(p);
    }
    return pages;
}

// The most photos whose autoflow still makes a book of the page count (a
// book has that many pages at the least, so fewer photos leave pages empty).
Ref<KRBook> bookOfPages(KRTemplate *theme, PhotoLibrary &library, int pages) {
    Ref<KRBook> last;
    for (int n = 1; n <= int(library.photos.size()); ++n) {
        Ref<KRBook> book = flowIntoBook(theme, library, n);
        if (int(book->pageCount()) > pages) break;
        if (int(book->pageCount()) == pages) last = book;
    }
    return last;
}

// The baseline: each page a PDF page, each photo decoded to its hole's pixels at 300 dpi.
bool cairoPDF(const std::vector<PageHoles> &pages, PhotoLibrary &library, const std::string &path) {
    if (pages.empty()) return false;
    cairo_surface_t *pdf = cairo_pdf_surface_create(path.c_str(), pages[0].size.width, pages[0].size.height);
    cairo_t *cr = cairo_create(pdf);
    size_t photo = 0;
    bool ok = true;
    for (const PageHoles &page : pages) {
        cairo_pdf_surface_set_size(pdf, page.size.width, page.size.height);
        for (const NSRect &hole : page.holes) {
            const double scale = std::max(hole.size.width / kPhotoW, hole.size.height / kPhotoH);  // covers the hole
            const int w = int(std::lround(kPhotoW * scale * kDPI / 72)), h = int(std::lround(kPhotoH * scale * kDPI / 72));
            cairo_surface_t *image = vipsDecodeToCairo(library.jpegOf(photo++), std::max(w, 1), std::max(h, 1), true);
            if (!image) {
                ok = false;
                continue;
            }
            const double y = page.size.height - NSMaxY(hole);  // y down
            cairo_save(cr);
            cairo_rectangle(cr, hole.origin.x, y, hole.size.width, hole.size.height);
            cairo_clip(cr);
            cairo_translate(cr, NSMidX(hole) - kPhotoW * scale / 2, y + hole.size.height / 2 - kPhotoH * scale / 2);
            cairo_scale(cr, 72 / kDPI, 72 / kDPI);
            cairo_set_source_surface(cr, image, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(image);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    ok &= cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    return ok;
}

long long bytesOf(const std::string &path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

bool productFile(KRBook *book, const std::string &path) {
    Ref<KRBookGenerator> generator = KRBookGenerator::generatorForProductType(book->bookTemplate()->productType(), book);
    if (!generator) return false;
    auto progress = makeRef<ProgressController>();
    generator->setProgressController(progress.get());
    return generator->generateProductFileWithPath(NSString::stringWithUTF8String(path.c_str()), float(kDPI));
}

}  // namespace

bool benchProductFile() {
    Ref<KRTemplate> theme = shippedTheme("Classic-Hardcover");
    if (!theme) {
        printNotMeasured("product_file", "the shipped Classic hardcover theme is not there");
        return false;
    }
    PhotoLibrary library(kDistinct, 200, kPhotoW, kPhotoH);
    Ref<KRBook> book = bookOfPages(theme.get(), library, kPages);
    if (!book) {
        printNotMeasured("product_file", "autoflow made no book of 20 pages");
        return false;
    }
    book->setBookSize(theme->bookSize());  // the pages draw at the book's size: without it, blank
    const std::vector<PageHoles> pages = holesOf(book.get());
    size_t photos = 0;
    for (const PageHoles &p : pages) photos += p.holes.size();
    const std::string ours = library.root + "/product.pdf", theirs = library.root + "/cairo.pdf";
    bool oursOk = true, theirsOk = true;
    const auto [mine, other] = bench::Interleaved([&] { oursOk &= productFile(book.get(), ours); },
                                                  [&] { theirsOk &= cairoPDF(pages, library, theirs); }, 5);
    const double n = double(pages.size());
    std::printf("product_file_of_%zu_pages photos=%zu dpi=%d ours_bytes=%lld cairo_bytes=%lld peak_mib=%ld\n",
                pages.size(), photos, int(kDPI), bytesOf(ours), bytesOf(theirs),
                peakMiB());
    printCase("product_file_20_pages_300_dpi", "ms_per_page", "cairo_pdf_of_the_same_photos",
              {mine * 1e3 / n, other * 1e3 / n}, !oursOk || !theirsOk);
    return oursOk && theirsOk;
}

}  // namespace bench_book
