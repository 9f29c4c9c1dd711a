// The project as a slideshow: the user pages as they stand when it starts are
// the slides, which the editor renders whenever the player or the movie
// export asks; and the theme-debugging command that lays the pages out again
// from their theme.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "Import/ImportManager.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSException.h"
#include "platform/Graphics/KRGeometry.h"

#include <limits>

namespace {

// The first slide when the current page is none: the platform's not-found index.
constexpr NSInteger kNoSlide = std::numeric_limits<int32_t>::max();
// The vector text of slides is made at this resolution kind.
constexpr int kSlideResolution = 4;

}  // namespace

KR_METHODS(KRBookController)
{
    cls.addMethod("playBookSlideshow:", &KRBookController::playBookSlideshow);
    cls.addMethod("playBookSlideshowZentascript:displayIndex:", &KRBookController::playBookSlideshowZentascript);
    cls.addMethod("reloadTheme:", &KRBookController::reloadTheme);
    cls.addMethod("exporterDidFinish", &KRBookController::exporterDidFinish);
}

void KRBookController::prepareSlides()
{
    KRBook *project = book();
    mSlideshowPages = project ? project->userPages() : std::vector<Ref<KRPage>>{};
    if (project) {
        const bool numbers = project->printsPageNumbers();
        project->setPrintsPageNumbers(false);
        project->beginPDFTextGenerationForResolution(kSlideResolution);
        project->setPrintsPageNumbers(numbers);
    }
    mDoNotKillThumbsDoingSlideshow = true;
}

void KRBookController::playBookSlideshow(const id &)
{
    if (ImportManager::sharedImportManager().importIsRunning()) {
        NSRunAlertPanel(KRBookLocalized("LibraryLoading"), KRBookLocalized("ErrorWaitForImport"),
                        KRBookLocalized("OK"), nullptr, nullptr);
        return;
    }
    playBookSlideshowZentascript(nullptr, nullptr);
}

void KRBookController::playBookSlideshowZentascript(const id &, const id &)
{
    Ref<KRBook> project(book());
    if (!project) return;
    prepareSlides();
    NSInteger from = kNoSlide;
    for (size_t i = 0; i < mSlideshowPages.size(); ++i)
        if (mSlideshowPages[i].get() == currentPage()) from = NSInteger(i);
    project->setModifyBlock(true);
    BookSlideshows::shared().playSlides(this, project->album(), NSInteger(mSlideshowPages.size()), from, false);
    project->setModifyBlock(false);
}

id KRBookController::slideshowForExport()
{
    KRBook *project = book();
    prepareSlides();
    return BookSlideshows::shared().slideshowForExport(this, project ? project->album() : nullptr,
                                                       NSInteger(mSlideshowPages.size()), kSlideshowExportSize);
}

Ref<NSString> KRBookController::titleForSlideIndex(NSInteger index)
{
    if (index < 0 || size_t(index) >= mSlideshowPages.size()) return nullptr;
    KRPage *page = mSlideshowPages[size_t(index)].get();
    if (page->isCoverPage()) return KRBookLocalized("BKCoverPageName");
    return NSString::stringWithFormat(KRBookLocalized("BKPageTitleFormat"), static_cast<int>(page->pageNumber()));
}

NSSize KRBookController::slideshowSizeForScreenSize(NSSize screen)
{
    KRBook *project = book();
    const NSSize b = project ? project->bookSize() : NSZeroSize;
    if (!(b.width > 0 && b.height > 0)) return NSZeroSize;
    return KRFloorRect(KRFitAspectRatioInRect(NSMakeRect(0, 0, screen.width, screen.height), b.width / b.height)).size;
}

bool KRBookController::renderSlideInContext(CGContextRef context, NSInteger index)
{
    if (!context) return false;
    const CGFloat w = CGFloat(CGBitmapContextGetWidth(context)), h = CGFloat(CGBitmapContextGetHeight(context));
    if (index < 0) {
        CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
        CGContextSetRGBFillColor(context, 1, 1, 1, 1);
        CGContextFillRect(context, CGRectMake(0, 0, w, h));
        return true;
    }
    KRBook *project = book();
    const NSSize b = project ? project->bookSize() : NSZeroSize;
    if (!project || size_t(index) >= mSlideshowPages.size() || !(b.width > 0 && b.height > 0)) return false;
    KRPage *page = mSlideshowPages[size_t(index)].get();
    const NSRect r = KRFloorRect(KRFitAspectRatioInRect(NSMakeRect(0, 0, w, h), b.width / b.height));
    const CGFloat scale = r.size.width / b.width;
    bool drawn = true;
    // A drawing that raises may leave states of its own saved: all of them go.
    const int depth = KRContextGetGStateDepth(context);
    CGContextSaveGState(context);
    try {
        CGContextTranslateCTM(context, (w - r.size.width) / 2, (h - r.size.height) / 2);
        CGContextClipToRect(context, CGRectMake(1, 1, r.size.width - 2, r.size.height - 2));
        page->fillPageContext(context, r, nullptr, 0, 1, scale, false, kSlideResolution);
        project->overlayTextInContext(context, project->indexOfPage(page), NSMakePoint(0, 0), kSlideResolution, false,
                                      scale);
    } catch (const NSExceptionError &) {
        drawn = false;
    }
    while (KRContextGetGStateDepth(context) > depth) CGContextRestoreGState(context);
    return drawn;
}

void KRBookController::slideshowPlayerReleaseResourcesForSlideIndex(NSInteger index)
{
    if (index >= 0 && size_t(index) < mSlideshowPages.size()) mSlideshowPages[size_t(index)]->unloadCachedObjects();
}

void KRBookController::reloadTheme(const id &)
{
    Ref<KRBook> project(book());
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    KRBook *prototype = theme ? theme->prototype() : nullptr;
    if (!prototype) return;
    for (const Ref<KRPage> &page : project->pages())
        if (Ref<KRPage> design = prototype->pageWithPageDesign(page->pageDesign()))
            project->reflowPage(page.get(), design.get(), true, true);
}

void KRBookController::exporterDidFinish()
{
    if (!mSlideshowExporter) return;
    mSlideshowExporter->setXylaraSlideshow(nullptr);
    mSlideshowExporter->setMainWindow(nullptr);
    mSlideshowExporter->setDelegate(nullptr);
}
