// Print sheets: photos printed one to a Letter sheet with the "Full Page"
// format at 300 dpi (the print controller makes each sheet's picture at that
// density, then the print operation writes the PDF file), against a plain
// loop of the same run: libjpeg-turbo decodes the photo, cairo paints it
// turned to the sheet into an image surface of the same pixel size,
// libjpeg-turbo encodes that, and a cairo PDF page shows the JPEG at the
// same place. 20 and 200 sheets by default (or the counts given as
// arguments), medians of 5 (bench/BenchTiming.h); per-sheet figures and
// their spread from the smallest count to the largest.
#include "bench/BenchCairo.h"
#include "bench/BenchTiming.h"

#include "Print/FullPageFormatter.h"
#include "Print/PrintController.h"
#include "Print/PrintView.h"
#include "Utils/FilePath.h"
#include "images/ImageServices.h"
#include "model/KRImageServices.h"
#include "images/KRJPEGCodec.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSPrintOperation.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSourceW = 2480, kSourceH = 1860, kDistinct = 4;
constexpr double kDPI = 300;

std::vector<uint8_t> makePhoto(int index) {
    std::mt19937 random(uint32_t(index) + 1);
    std::vector<uint8_t> pixels(size_t(kSourceW) * kSourceH * 4, 255);
    for (int y = 0; y < kSourceH; ++y)
        for (int x = 0; x < kSourceW; ++x) {
            uint8_t *p = &pixels[(size_t(y) * kSourceW + size_t(x)) * 4];
            const int edge = ((x / 200 + y / 200 + index) & 1) * 60, noise = int(random() % 24);
            p[0] = uint8_t(std::clamp(255 * x / kSourceW + noise - 12, 0, 255));
            p[1] = uint8_t(std::clamp(255 * y / kSourceH + edge / 2 + noise - 12, 0, 255));
            p[2] = uint8_t(std::clamp(90 + edge + noise, 0, 255));
        }
    std::vector<uint8_t> jpeg;
    KREncodeJPEG({pixels.data(), kSourceW, kSourceH, size_t(kSourceW) * 4}, 90, {}, jpeg);
    return jpeg;
}

std::vector<uint8_t> encode(cairo_surface_t *s) {
    cairo_surface_flush(s);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(cairo_image_surface_get_width(s));
    info.image_height = JDIMENSION(cairo_image_surface_get_height(s));
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    unsigned char *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = data + size_t(info.next_scanline) * size_t(stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    free(out);
    return bytes;
}

struct Sheets {
    std::string root = fixtures::makeTempFolder("bench-print");
    Ref<fixtures::FakeLibraryStore> store = makeRef<fixtures::FakeLibraryStore>(root);
    std::vector<std::vector<uint8_t>> sources;
    std::vector<KRPhotoInfo *> photos;
    Ref<NSPrintInfo> info = makeRef<NSPrintInfo>();
    FullPageFormatter format;
    NSRect page = NSZeroRect;   // the sheet's printable area, points
    NSRect target = NSZeroRect; // where the photo lands on it, points

    explicit Sheets(int most) {
        for (int i = 0; i < kDistinct; ++i) {
            sources.push_back(makePhoto(i));
            NSData::dataWithVector(sources.back())->writeToFile(NSSTR(root + "/photo" + std::to_string(i) + ".jpg"), false);
        }
        store->beginWriteTransaction();
        for (int i = 0; i < most; ++i) {
            auto *p = new KRPhotoInfo(store.get(), nullptr);
            p->setKey(uint32_t(i + 1), false);
            const std::string rel = "photo" + std::to_string(i % kDistinct) + ".jpg";
            p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(store->root(), NSSTR(rel), 'JPEG')), false, false);
            p->setImageSize(kKRImageCurrent, kSourceW, kSourceH, false);
            KRPhotoInfo::flushPendingChanges(p, false);
            store->adoptPhoto(p);
            photos.push_back(p);
        }
        store->endTransaction();
        NSUserDefaults::standardUserDefaults()->setFloat(float(kDPI), "PrintImageDPI"_ns);
        NSPrintInfo::setSharedPrintInfo(info);
        info->setPaperSize(NSMakeSize(612, 792));
        info->setJobDisposition(NSPrintSaveJob.str());
        info->dictionary()->setObject(NSSTR(root + "/ours.pdf"), NSPrintSavePath.str());
        PrintController::resetPrintController();
        PrintController *controller = PrintController::printController();
        format.initWithPrintControllerObj(controller);
        controller->printView()->setPlugin(&format);
        page = info->imageablePageBounds();
        // The landscape photo turned a quarter to the portrait sheet, fitted.
        target = FullPageFormatter::fittedRect(CGSizeMake(kSourceH, kSourceW), NSMakeRect(0, 0, page.size.width, page.size.height));
    }
    // Pages and image objects of a written PDF, counted in its bytes.
    static std::pair<int, int> pdfPagesAndImages(const std::string &path) {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) return {0, 0};
        std::string bytes;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
        auto count = [&](const std::string &what, char notAfter) {
            int found = 0;
            for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1))
                found += at + what.size() < bytes.size() && bytes[at + what.size()] != notAfter;
            return found;
        };
        return {count("/Type /Page", 's'), count("/Subtype /Image", '\0')};
    }
    void check() {
        ours(2);
        baseline(2);
        const auto [op, oi] = pdfPagesAndImages(root + "/ours.pdf");
        const auto [bp, bi] = pdfPagesAndImages(root + "/plain.pdf");
        std::printf("print check sheets=2 photos_listed=%ld ours_pages=%d ours_images=%d baseline_pages=%d "
                    "baseline_images=%d\n",
                    PrintController::printController()->photoCount(), op, oi, bp, bi);
    }
    ~Sheets() {
        PrintController::resetPrintController();
        store = nullptr;
        fixtures::removeTree(root);
    }
    bool ours(int count) {
        KRPhotoList list;
        for (int i = 0; i < count; ++i) list.insertPhoto(photos[size_t(i)], false, -1, false, false);
        PrintController *controller = PrintController::printController();
        controller->setPhotos(&list);
        controller->calcViewMargins();
        controller->calcViewPages();
        auto op = NSPrintOperation::printOperationWithView(controller->printView(), info.get());
        op->setShowsPrintPanel(false);
        op->setShowsProgressPanel(false);
        return op->runOperation();
    }
    void baseline(int count) {
        const int w = int(std::lround(target.size.width / 72 * kDPI)), h = int(std::lround(target.size.height / 72 * kDPI));
        cairo_surface_t *pdf = cairo_pdf_surface_create((root + "/plain.pdf").c_str(), 612, 792);
        cairo_t *doc = cairo_create(pdf);
        for (int i = 0; i < count; ++i) {
            cairo_surface_t *photo = bench::decodeJPEGToCairo(sources[size_t(i % kDistinct)], h);
            cairo_surface_t *sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
            cairo_t *cr = cairo_create(sheet);
            // Turned a quarter: the photo's width runs down the sheet.
            cairo_translate(cr, w, 0);
            cairo_rotate(cr, M_PI / 2);
            cairo_scale(cr, double(h) / cairo_image_surface_get_width(photo), double(w) / cairo_image_surface_get_height(photo));
            cairo_set_source_surface(cr, photo, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(photo);
            std::vector<uint8_t> *jpeg = new std::vector<uint8_t>(encode(sheet));
            cairo_surface_set_mime_data(sheet, CAIRO_MIME_TYPE_JPEG, jpeg->data(), jpeg->size(),
                                        [](void *v) { delete static_cast<std::vector<uint8_t> *>(v); }, jpeg);
            cairo_save(doc);
            cairo_translate(doc, page.origin.x + target.origin.x, page.origin.y + target.origin.y);
            cairo_scale(doc, target.size.width / w, target.size.height / h);
            cairo_set_source_surface(doc, sheet, 0, 0);
            cairo_paint(doc);
            cairo_restore(doc);
            cairo_show_page(doc);
            cairo_surface_destroy(sheet);
        }
        cairo_destroy(doc);
        cairo_surface_finish(pdf);
        cairo_surface_destroy(pdf);
    }
};

}  // namespace

int main(int argc, char **argv) {
    const std::string home = fixtures::makeTempFolder("bench-print-home");
    setenv("HOME", home.c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", home.c_str(), 1);
    setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
    NSUserDefaults::resetStandardUserDefaults();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
    NSApplication::sharedApplication();
    KRInstallImageServices();
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty()) counts = {20, 200};
    std::vector<double> perSheet;
    {
        Sheets sheets(std::max(2, *std::max_element(counts.begin(), counts.end())));
        sheets.check();
        for (int count : counts) {
            bool printed = true;
            auto [o, b] = bench::Interleaved([&] { printed = sheets.ours(count) && printed; },
                                             [&] { sheets.baseline(count); }, 5);
            if (!printed) {
                std::printf("print sheets=%d not measured: the print operation did not write its PDF\n", count);
                continue;
            }
            perSheet.push_back(o / count);
            std::printf("print full_page sheets=%d dpi=300 ours_ms_per_sheet=%.2f baseline=cairo_libjpeg_turbo_pdf "
                        "baseline_ms_per_sheet=%.2f ratio=%.3f\n",
                        count, o / count * 1e3, b / count * 1e3, b > 0 ? o / b : 0.0);
            std::fflush(stdout);
        }
    }
    if (perSheet.size() > 1)
        std::printf("print full_page per_sheet_spread=%.1f%%\n",
                    100.0 * std::fabs(perSheet.back() - perSheet.front()) / perSheet.front());
    KRImageServices::setShared(nullptr);
    NSApplication::resetSharedApplication();
    NSUserDefaults::resetStandardUserDefaults();
    if (Ref<NSString> scratch = FilePath::temporaryDirectory()) fixtures::removeTree(scratch->UTF8String());
    fixtures::removeTree(home);
    return 0;
}
