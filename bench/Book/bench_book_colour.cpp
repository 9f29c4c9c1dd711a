// What matching a page image into a PDF page's sRGB costs: a product file's
// page image at 300 dpi (an 11.1 x 8.6 inch sheet), a JPEG in camera RGB
// with its profile as the generators write it, placed over a whole PDF page
// by our drawing layer, which matches its pixels to sRGB and stores them as a
// JPEG again. The baseline: cairo placing the same JPEG over the same page,
// decoded by libvips and embedded as it is.
#include "bench_book.h"
#include "bench_book_photos.h"

#include "../BenchTiming.h"

#include "images/KRColorProfiles.h"
#include "images/KRJPEGCodec.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench_book {
namespace {

constexpr double kSheetW = 801, kSheetH = 621, kDPI = 300;  // a hardcover page sheet with its bleed, points
constexpr int kPixelsW = int(kSheetW * kDPI / 72), kPixelsH = int(kSheetH * kDPI / 72);

// The photo scaled to the sheet's pixels, as a JPEG in camera RGB at the
// generators' normal quality with the camera profile embedded.
std::vector<uint8_t> cameraPageImage(const std::vector<uint8_t> &photo, int &width, int &height) {
    std::vector<uint8_t> jpeg;
    cairo_surface_t *pixels = vipsDecodeToCairo(photo, kPixelsW, kPixelsH);
    if (!pixels) return jpeg;
    Ref<NSData> profile = KRColorProfiles::colorProfileFromCGColorSpace(KRColorProfiles::cameraRGBColorSpace());
    std::vector<uint8_t> icc;
    if (profile) {
        auto *bytes = static_cast<const uint8_t *>(profile->bytes());
        icc.assign(bytes, bytes + profile->length());
    }
    cairo_surface_flush(pixels);
    width = cairo_image_surface_get_width(pixels), height = cairo_image_surface_get_height(pixels);
    const KRPixels rows{cairo_image_surface_get_data(pixels), width, height,
                        size_t(cairo_image_surface_get_stride(pixels))};
    if (!KREncodeJPEG(rows, KRJPEGQualityForCodecQuality(512), icc, jpeg)) jpeg.clear();
    cairo_surface_destroy(pixels);
    return jpeg;
}

long long bytesOf(const std::string &path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

bool ourPage(const std::vector<uint8_t> &jpeg, const std::string &path) {
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(jpeg.data(), jpeg.size());
    CGImageRef image = CGImageCreateWithJPEGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    const CGRect box = CGRectMake(0, 0, kSheetW, kSheetH);
    CGContextRef pdf = image ? KRPDFContextCreateWithPath(path.c_str(), &box, nullptr) : nullptr;
    if (pdf) {
        CGPDFContextBeginPage(pdf, &box);
        CGContextDrawImage(pdf, box, image);
        CGPDFContextEndPage(pdf);
        CGPDFContextClose(pdf);
        CGContextRelease(pdf);
    }
    if (image) CGImageRelease(image);
    return pdf != nullptr;
}

bool cairoPage(const std::vector<uint8_t> &jpeg, const std::string &path) {
    cairo_surface_t *image = vipsDecodeToCairo(jpeg, kPixelsW, kPixelsH);
    if (!image) return false;
    auto *kept = new std::vector<uint8_t>(jpeg);
    cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, kept->data(), kept->size(),
                                [](void *bytes) { delete static_cast<std::vector<uint8_t> *>(bytes); }, kept);
    cairo_surface_t *pdf = cairo_pdf_surface_create(path.c_str(), kSheetW, kSheetH);
    cairo_t *cr = cairo_create(pdf);
    cairo_scale(cr, 72 / kDPI, 72 / kDPI);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    cairo_surface_destroy(image);
    return ok;
}

}  // namespace

bool benchColourReencode() {
    PhotoLibrary library(1, 1, 1600, 1200);
    int width = 0, height = 0;
    const std::vector<uint8_t> jpeg = cameraPageImage(library.jpegOf(0), width, height);
    if (jpeg.empty()) {
        printNotMeasured("pdf_colour_reencode", "the camera RGB page image could not be made");
        return false;
    }
    const std::string ours = library.root + "/ours.pdf", theirs = library.root + "/cairo.pdf";
    bool oursOk = true, theirsOk = true;
    const auto [mine, other] = bench::Interleaved([&] { oursOk &= ourPage(jpeg, ours); },
                                                  [&] { theirsOk &= cairoPage(jpeg, theirs); }, 5);
    std::printf("pdf_colour_reencode_of_%dx%d_pixels jpeg_bytes=%zu ours_bytes=%lld cairo_bytes=%lld\n", width, height,
                jpeg.size(), bytesOf(ours), bytesOf(theirs));
    printCase("pdf_colour_reencode_page_image_300_dpi", "ms_per_image", "cairo_placing_the_same_jpeg",
              {mine * 1e3, other * 1e3}, !oursOk || !theirsOk);
    return oursOk && theirsOk;
}

}  // namespace bench_book
