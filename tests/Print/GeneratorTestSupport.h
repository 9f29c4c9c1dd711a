// Shared pieces of the print-product generator tests: a theme bundle of a
// product type written into the test's temporary folder, a project of blank
// pages on it, the pages and page boxes of a written PDF, and the pixels of
// an image file.
#pragma once

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/ImageIO/ImageIO.h"
#include "Print/KRBookGenerator.h"
#include "ui/controls/ProgressController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace generator_test {

// A folder of the test's own below TMPDIR, removed with everything in it.
class Scratch {
public:
    Scratch() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/krgenXXXXXX";
        mPath = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    const std::string &path() const { return mPath; }
    std::string operator/(const std::string &name) const { return mPath + "/" + name; }
    Ref<NSString> ns(const std::string &name) const { return NSString::stringWithUTF8String(*this / name); }

private:
    std::string mPath;
};

inline void writeText(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string xmlPlist(const std::string &body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

// A theme of the product type (its implementation's extra keys after it)
// whose prototype holds the pages given as property-list dictionaries.
// The theme is the folder's "<productType>.KRBookTheme".
inline Ref<KRTemplate> writeProductThemeIn(const std::string &folder, const std::string &productType,
                                           const std::string &extraKeys = "", const std::string &prototypePages = "") {
    const std::string path = folder + "/" + productType + ".KRBookTheme";
    writeText(path + "/Contents/Info.plist",
              xmlPlist("<key>CFBundleIdentifier</key><string>t." + productType + "</string>\n"));
    writeText(path + "/Contents/Resources/Implementation.plist",
              xmlPlist("<key>ProductType</key><string>" + productType + "</string>\n" + extraKeys));
    writeText(path + "/Contents/Resources/DesignPrototype.plist",
              xmlPlist("<key>Width</key><integer>792</integer>\n<key>Height</key><integer>612</integer>\n"
                       "<key>Pages</key><array>" + prototypePages + "</array>\n"));
    return KRTemplate::initWithBundle(CachedBundle::bundleWithPath(NSString::stringWithUTF8String(path)));
}

inline Ref<KRTemplate> writeProductTheme(const Scratch &scratch, const std::string &productType,
                                         const std::string &extraKeys = "", const std::string &prototypePages = "") {
    return writeProductThemeIn(scratch.path(), productType, extraKeys, prototypePages);
}

struct ProjectShape {
    const char *productType;
    int code;
    int pages;
    NSSize pageSize = {792, 612};
    bool wireBound = false;
    bool duplex = true;
    const char *prototypePages = "";
};

// A project of blank pages of the page size on a theme already written.
inline Ref<KRBook> makeProjectOn(KRTemplate *theme, const ProjectShape &shape) {
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(NSNumber::numberWithDouble(shape.pageSize.width), "Width"_ns);
    stored->setObject(NSNumber::numberWithDouble(shape.pageSize.height), "Height"_ns);
    stored->setObject(NSNumber::numberWithBool(shape.wireBound), "WireBound"_ns);
    stored->setObject(NSNumber::numberWithBool(shape.duplex), "IsDuplex"_ns);
    Ref<KRBook> book = KRBook::initWithDictionary(stored, theme, nullptr, false);
    book->setProductTypeCode(shape.code);
    for (int i = 0; i < shape.pages; ++i) {
        auto page = makeRef<KRPage>();
        page->setPageSize(shape.pageSize);
        book->addPage(page);
    }
    return book;
}

// The same on a theme of the product type written for it.
inline Ref<KRBook> makeProject(const Scratch &scratch, const ProjectShape &shape) {
    Ref<KRTemplate> theme = writeProductTheme(scratch, shape.productType, "", shape.prototypePages);
    return makeProjectOn(theme.get(), shape);
}

// The page boxes of a PDF file in order; empty when it cannot be read.
inline std::vector<CGRect> pdfPageBoxes(const std::string &path) {
    std::vector<CGRect> boxes;
    CGPDFDocumentRef document = KRPDFDocumentCreateWithPath(path.c_str());
    if (!document) return boxes;
    for (size_t i = 1; i <= CGPDFDocumentGetNumberOfPages(document); ++i)
        boxes.push_back(CGPDFPageGetBoxRect(CGPDFDocumentGetPage(document, i), kCGPDFMediaBox));
    CGPDFDocumentRelease(document);
    return boxes;
}

// An image file's pixels as 8-bit R, G, B, A rows from the top (not
// premultiplied); width 0 when it cannot be read.
struct Pixels {
    size_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t *at(size_t x, size_t yFromTop) const { return &rgba[(yFromTop * width + x) * 4]; }
};

inline Pixels readPixels(const std::string &path) {
    Pixels out;
    CGImageSourceRef source = CGImageSourceCreateWithURL(NSString::stringWithUTF8String(path), nullptr);
    if (!source) return out;
    CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
    CGImageSourceRelease(source);
    if (!image) return out;
    out.width = CGImageGetWidth(image);
    out.height = CGImageGetHeight(image);
    out.rgba.assign(out.width * out.height * 4, 0);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(out.rgba.data(), out.width, out.height, 8, out.width * 4, space,
                                                 CGBitmapInfo(kCGImageAlphaPremultipliedLast));
    CGColorSpaceRelease(space);
    if (context) {
        CGContextDrawImage(context, {{0, 0}, {CGFloat(out.width), CGFloat(out.height)}}, image);
        CGContextRelease(context);
    }
    CGImageRelease(image);
    return out;
}

// A progress controller that reports a cancel once it has been told the
// given number of fractions.
class CancellingProgress : public ProgressController {
public:
    explicit CancellingProgress(int fractionsBeforeCancel) : mLeft(fractionsBeforeCancel) {}
    void setPercentDone(float fraction) override {
        fractions.push_back(fraction);
        if (--mLeft <= 0) mCanceled = true;
    }
    std::vector<float> fractions;

private:
    int mLeft;
};

// Sets or removes a string default for the life of the object.
class DefaultString {
public:
    DefaultString(const char *key, const char *value) : mKey(NSString::stringWithUTF8String(key)) {
        auto defaults = NSUserDefaults::standardUserDefaults();
        if (value)
            defaults->setObject(NSString::stringWithUTF8String(value), mKey);
        else
            defaults->removeObjectForKey(mKey);
    }
    ~DefaultString() { NSUserDefaults::standardUserDefaults()->removeObjectForKey(mKey); }

private:
    Ref<NSString> mKey;
};

// Page `number` (from 1) of a PDF drawn one pixel a point, rows from the top.
inline Pixels renderPage(const std::string &path, size_t number) {
    Pixels out;
    CGPDFDocumentRef document = KRPDFDocumentCreateWithPath(path.c_str());
    if (!document) return out;
    CGPDFPageRef page = CGPDFDocumentGetPage(document, number);
    const CGRect box = CGPDFPageGetBoxRect(page, kCGPDFMediaBox);
    out.width = size_t(box.size.width);
    out.height = size_t(box.size.height);
    out.rgba.assign(out.width * out.height * 4, 0);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(out.rgba.data(), out.width, out.height, 8, out.width * 4, space,
                                                 CGBitmapInfo(kCGImageAlphaPremultipliedLast));
    CGColorSpaceRelease(space);
    CGContextDrawPDFPage(context, page);
    CGContextRelease(context);
    CGPDFDocumentRelease(document);
    return out;
}

}  // namespace generator_test
