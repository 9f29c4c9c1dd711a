// The text of a project's pages drawn as vector PDF over the pages' pictures
// when the project is printed, shown as a slideshow or made into production
// files. Printing and slideshows use one PDF of every page's text made in
// advance; other output asks the text view for one page at a time.
#include "Book/Project/KRBook.h"
#include "Book/Editor/Views/KRMultiPageTextView.h"
#include "Book/Project/KRPage.h"
#include "Book/Project/KRTextPDFFaces.h"

#include "Utils/FilePath.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSPrintOperation.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRText.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace {
enum { kPrintKind = 3, kSlideshowKind = 4, kVectorOverlayKind = 5 };

bool usesTextPDF(int kind) { return kind == kPrintKind || kind == kSlideshowKind; }

// A provider over the text PDF's bytes, its latin faces read from the
// system's font files (KRTextPDFFaces.h), that lets the bytes go with it.
CGDataProviderRef providerForData(const Ref<NSData> &data) {
    const auto *bytes = reinterpret_cast<const char *>(data->bytes());
    const std::string pdf = bytes ? std::string(bytes, bytes + data->length()) : std::string();
    auto *held = new std::string(KRTextPDFWithInstalledFaces(pdf, KRInstalledOpenTypeFaceFile));
    return CGDataProviderCreateWithData(held, held->data(), held->size(), [](void *info, const void *, size_t) {
        delete static_cast<std::string *>(info);
    });
}

void drawPage(CGContextRef context, CGPDFDocumentRef document, NSInteger number) {
    if (!document || number < 1) return;
    if (CGPDFPageRef page = CGPDFDocumentGetPage(document, static_cast<size_t>(number)))
        CGContextDrawPDFPage(context, page);
}

// Draws the page moved to the point and scaled, the context moved back after.
void drawPageAt(CGContextRef context, CGPDFDocumentRef document, NSInteger number, NSPoint point, CGFloat scale) {
    CGContextTranslateCTM(context, point.x, point.y);
    CGContextSaveGState(context);
    CGContextScaleCTM(context, scale, scale);
    drawPage(context, document, number);
    CGContextRestoreGState(context);
    CGContextTranslateCTM(context, -point.x, -point.y);
}
}  // namespace

void KRBook::releaseTextPDF() {
    if (mBookTextPDFDoc) CGPDFDocumentRelease(mBookTextPDFDoc);
    if (mBookTextPDFProvider) CGDataProviderRelease(mBookTextPDFProvider);
    mBookTextPDFDoc = nullptr;
    mBookTextPDFProvider = nullptr;
    if (mBookTextPDFPath) unlink(mBookTextPDFPath->fileSystemRepresentation().c_str());
    mBookTextPDFPath = nullptr;
}

void KRBook::printTextPDF() {
    releaseTextPDF();
    Ref<NSString> folder = FilePath::temporaryDirectory();
    if (!folder) return;
    NSSize size = mBookSize;
    CGFloat side = std::max(size.width, size.height);
    auto settings = NSMutableDictionary::dictionaryWithDictionary(NSPrintInfo::sharedPrintInfo()->dictionary());
    auto info = NSPrintInfo::printInfoWithDictionary(settings);
    info->setPaperSize({side, side});
    info->setLeftMargin(0);
    info->setRightMargin(0);
    info->setTopMargin(0);
    info->setBottomMargin(0);
    info->setOrientation(size.width > size.height ? NSLandscapeOrientation : NSPortraitOrientation);
    info->setJobDisposition(NSPrintSaveJob.str());
    auto path = NSString::stringWithFormat("%@/%i-text.pdf"_ns, folder.get(),
                                           static_cast<int>(reinterpret_cast<uintptr_t>(this)));
    info->dictionary()->setObject(path, NSPrintSavePath.str());
    auto operation = NSPrintOperation::printOperationWithView(mBookTextSuperview.get(), info.get());
    operation->setShowsPrintPanel(false);
    operation->setShowsProgressPanel(false);
    bool printed = operation->runOperation();
    mBookTextPDFPath = path;
    auto data = printed ? NSData::dataWithContentsOfFile(path) : nullptr;
    if (!data) return;
    mBookTextPDFProvider = providerForData(data);
    mBookTextPDFDoc = CGPDFDocumentCreateWithProvider(mBookTextPDFProvider);
}

void KRBook::beginPDFTextGenerationForResolution(int kind) {
    CGFloat side = std::max(mBookSize.width, mBookSize.height);
    mBookTextSuperview = makeRef<KRMultiPageTextView>(NSRect{{0, 0}, {side, side}});
    mBookTextSuperview->setPage(pageAtIndex(0));
    if (!usesTextPDF(kind)) return;
    printTextPDF();
    if (!isCalendarProduct()) return;
    for (const auto &page : mPages)
        if (page->isCalendarPage())
            for (const auto &e : page->allPageElements()) e->cachePDFData();
}

void KRBook::overlayTextInContext(CGContextRef context, NSInteger pageIndex, NSPoint point, int kind,
                                  bool forProduction, CGFloat scale) {
    if (!context) return;
    if (kind == kPrintKind) return drawPage(context, mBookTextPDFDoc, pageIndex + 1);
    if (kind == kSlideshowKind) return drawPageAt(context, mBookTextPDFDoc, pageIndex + 1, point, scale);
    if (!mBookTextSuperview) return;
    Ref<NSData> data = mBookTextSuperview->pdfDataForPage(pageIndex + 1);
    if (!data || data->length() == 0) return;
    CGDataProviderRef provider = providerForData(data);
    CGPDFDocumentRef document = CGPDFDocumentCreateWithProvider(provider);
    CGContextTranslateCTM(context, point.x, point.y);
    CGContextSaveGState(context);
    CGContextScaleCTM(context, scale, scale);
    drawPage(context, document, 1);
    CGContextRestoreGState(context);
    // The vector elements of the page and its background page over the text.
    if (KRPage *page = pageAtIndex(pageIndex))
        for (KRPage *layer : {page->backgroundPage(), page})
            if (layer)
                layer->fillPageContext(context, {{0, 0}, layer->pageSize()}, nullptr, forProduction ? 1.0f : 0.0f, 1.0f,
                                       scale, false, kVectorOverlayKind);
    CGContextTranslateCTM(context, -point.x, -point.y);
    if (document) CGPDFDocumentRelease(document);
    CGDataProviderRelease(provider);
}

void KRBook::finishPDFTextGeneration() {
    mBookTextSuperview = nullptr;
    releaseTextPDF();
}
