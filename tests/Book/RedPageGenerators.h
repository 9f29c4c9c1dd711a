// Generators a print test installs: each page is written as a red JPEG of the
// project's size at the resolution asked for, and every call is noted.
#pragma once

#include "Book/Editor/BookHosts.h"
#include "Book/Project/KRBook.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace booktest {

class RedPictures : public BookGenerators {
public:
    struct Call {
        std::string type, path;
        int dpi;
        NSInteger page;
        bool text, production;
    };
    class Generator : public BookGenerator {
    public:
        Generator(RedPictures *owner, std::string type, NSSize size)
            : mOwner(owner), mType(std::move(type)), mSize(size) {}
        bool generateJPEGWithPath(const Ref<NSString> &path, int dpi, NSInteger page, bool includeText,
                                  bool forProduction) override {
            mOwner->calls.push_back({mType, path->UTF8String(), dpi, page, includeText, forProduction});
            const long w = std::lround(mSize.width * dpi / 72), h = std::lround(mSize.height * dpi / 72);
            auto rep = NSBitmapImageRep::imageRepWithBitmapDataPlanes(w, h, 8, 3, false, "NSDeviceRGBColorSpace"_ns);
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x) {
                    uint8_t *px = rep->bitmapData() + y * rep->bytesPerRow() + x * 3;
                    px[0] = 255, px[1] = 0, px[2] = 0;
                }
            Ref<NSData> jpeg = rep->representationUsingType(NSJPEGFileType, nullptr);
            std::ofstream(path->UTF8String(), std::ios::binary)
                .write(reinterpret_cast<const char *>(jpeg->bytes()), std::streamsize(jpeg->length()));
            return true;
        }
        void setProgressController(const id &) override {}
        void disableFingerprinting(bool) override {}
        bool generateProductFileWithPath(const Ref<NSString> &, int) override { return false; }
        bool generatePrintFileWithPath(const Ref<NSString> &, int) override { return false; }
        bool generatePreviewFileWithPath(const Ref<NSString> &, int) override { return false; }

    private:
        RedPictures *mOwner;
        std::string mType;
        NSSize mSize;
    };
    std::unique_ptr<BookGenerator> generatorForProductType(const Ref<NSString> &type, KRBook *book) override {
        return std::make_unique<Generator>(this, type ? type->UTF8String() : "(nil)", book->bookSize());
    }
    std::vector<Call> calls;
};

}  // namespace booktest
