// Page structure and autoflow commands of the editor: adding pages or
// spreads, flowing the album's photos into the project's holes (with the
// prompts that ask first), and the clean-up that drops empty holes and
// flows the unplaced photos again.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSStringDrawing.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/ArchiveControllerHost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

constexpr NSStringConstant kHideReflowPrompt{"BookShouldHideReflowPrompt"};
constexpr NSStringConstant kHideAutoflowPrompt{"BookShouldHideAutoflowPrompt"};
constexpr NSStringConstant kHideNoFlowPrompt{"BookShouldHideNoFlowPrompt"};
constexpr NSStringConstant kHideNewBookPrompt{"BookShouldHideNewBookPrompt"};
constexpr NSStringConstant kPageOrderChanged{"BookPageOrderChanged"};

bool defaultIsSet(const NSStringConstant &key) { return NSUserDefaults::standardUserDefaults()->boolForKey(key.str()); }

void setDefault(const NSStringConstant &key)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, key.str());
    defaults->synchronize();
}

bool isOn(const Ref<NSButton> &box) { return box && box->state() == NSOnState; }

NSInteger pageIndexOf(KRBook *project, KRPageElement *hole)
{
    auto *page = hole ? dynamic_cast<KRPage *>(hole->parent()) : nullptr;
    return page ? project->indexOfPage(page) : -1;
}

KRPage *pageOf(KRPageElement *hole) { return hole ? dynamic_cast<KRPage *>(hole->parent()) : nullptr; }

int32_t photoCount(const KRPhotoList *list) { return list ? list->count() : 0; }

}  // namespace

// ---- Adding pages ---------------------------------------------------------------------------

// The pages one addition makes, and the page shown afterwards.
KRPage *KRBookController::addPagesForSpread(KRBook *project, KRPage *page)
{
    KRPage *next = nextPage(0);
    if (page->isCoverPage() && next && (next->isInsideCoverPage() || next->isFlapPage())) {
        project->newPageAfterPage(nextPage(1));
        project->newPageAfterPage(nextPage(2));
        return nextPage(2);
    }
    if (page->isBackFlapPage() || page->isBackCoverPage()) {
        project->newPageAfterPage(project->lastInsidePage());
        project->newPageAfterPage(project->lastInsidePage());
        project->newPageBeforePage(previousPage(0));
        return previousPage(1);
    }
    if (!page->isLastInsidePage() && page->pageLaysToLeft()) {
        project->newPageAfterPage(nextPage(0));
        project->newPageAfterPage(nextPage(1));
        return nextPage(1);
    }
    project->newPageAfterPage(page);
    project->newPageAfterPage(nextPage(0));
    return nextPage(0);
}

KRPage *KRBookController::addSinglePage(KRBook *project, KRPage *page)
{
    KRPage *next = nextPage(0);
    if (page->isCoverPage() && next && (next->isInsideCoverPage() || next->isFlapPage())) {
        project->newPageAfterPage(nextPage(0));
        return nextPage(1);
    }
    if (page->isBackFlapPage() || page->isBackCoverPage()) {
        project->newPageAfterPage(project->lastInsidePage());
        return project->lastInsidePage();
    }
    project->newPageAfterPage(page);
    return nextPage(0);
}

void KRBookController::addPage(const id &)
{
    KRBook *project = book();
    Ref<KRPage> page(currentPage());
    if (!project || !page) return;
    const NSUInteger maximum = project->maximumPageCount();
    if (maximum <= project->perceivedPageCount()) {
        const int shown = int(maximum);
        NSRunAlertPanel(NSString::stringWithFormat(KRBookLocalized("BKAddPageWarningTitle"), shown),
                        NSString::stringWithFormat(KRBookLocalized("BKAddPageWarning"), shown), KRBookLocalized("OK"),
                        nullptr, nullptr);
        return;
    }
    registerUndoForBookWithActionName(KRBookLocalized("BKAddPage"));
    Ref<KRPage> target(viewStyle() == 0 ? addPagesForSpread(project, page.get()) : addSinglePage(project, page.get()));
    project->ensureTrailingPages(true);
    setCurrentPage(target.get(), false, true);
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller())) window->selectionChanged();
    NSNotificationCenter::defaultCenter()->postNotificationName(kPageOrderChanged.str(),
                                                                id(static_cast<NSObject *>(project)));
}

// ---- The autoflow command -------------------------------------------------------------------

void KRBookController::autoflowState(const id &sender)
{
    auto *control = kr_cast<NSButton>(sender.get());
    if (KRBook *project = book(); project && control) project->setShouldAutoflow(control->state() == NSOnState);
}

void KRBookController::autoflow(const id &)
{
    KRBook *project = book();
    if (!project) return;
    autoflowAtEndPrompt();
    project->setNotificationActive(false);
    std::unique_ptr<KRPhotoList> placed(project->allPlacedPhotos());
    const int32_t unplaced = std::max(0, photoCount(project->photoList()) - photoCount(placed.get()));
    if (KRBookView *view = bookView()) view->havePageViewsRemoveEditors();
    if (project->isCutSheetProduct()) {
        _performAutoflow(3);
        project->setNotificationActive(true);
        return;
    }
    if (unplaced == 0) {
        autoflowWithoutUnplacedPhotos(project);
        return;
    }
    if (photoCount(placed.get()) > 0 && !project->isCalendarProduct() &&
        !(pageIndexOf(project, project->lastFilledHoleElement()) <
          pageIndexOf(project, project->lastEmptyHoleElement()))) {
        if (defaultIsSet(kHideAutoflowPrompt)) {
            _performAutoflow(2);
            project->setNotificationActive(true);
        } else {
            beginAutoflowSheet(mAutoflowAtEndPrompt.get(), &KRBookController::_handleAutoflowAtEndPrompt);
        }
        return;
    }
    _performAutoflow(1);
    project->setNotificationActive(true);
    project->markAsModified();
}

// Every photo is placed: lay them out again when holes are free, else say there is nothing to flow.
void KRBookController::autoflowWithoutUnplacedPhotos(KRBook *project)
{
    if (project->hasEmptyHoles(false)) {
        if (defaultIsSet(kHideReflowPrompt)) {
            _performAutoflow(0);
            project->setNotificationActive(true);
            return;
        }
        NSPanel *sheet = project->isCalendarProduct() ? mCalendarAutoflowRelayoutPrompt.get()
                                                      : mAutoflowRelayoutPrompt.get();
        beginAutoflowSheet(sheet, &KRBookController::_handleAutoflowRelayoutPrompt);
        return;
    }
    if (defaultIsSet(kHideNoFlowPrompt)) {
        project->setNotificationActive(true);
        return;
    }
    borrowAtEndPrompt(KRBookLocalized(project->isCalendarProduct() ? "CALNothingToAutoflow" : "BKNothingToAutoflow"));
    beginAutoflowSheet(mAutoflowAtEndPrompt.get(), &KRBookController::_handleNoAutoflowPrompt);
}

void KRBookController::beginAutoflowSheet(NSPanel *sheet, void (KRBookController::*completion)(NSInteger),
                                          NSWindow *window)
{
    if (!window && bookView()) window = bookView()->window();
    KRBook *project = book();
    if (!sheet || !window) {
        if (project) project->setNotificationActive(true);
        return;
    }
    KRWeak<KRBookController> self(this);
    NSApp->beginSheet(sheet, window, [self, completion](NSInteger returnCode) {
        if (Ref<KRBookController> editor = self.strong()) ((*editor).*completion)(returnCode);
    });
}

// The at-end sheet shows another message with an OK title; its own are kept to be put back.
void KRBookController::borrowAtEndPrompt(const Ref<NSString> &message)
{
    mPreviousPromptMessage = mAutoflowAtEndText->stringValue();
    mPreviousButtonTitle = mAutoflowAtEndOK->title();
    mAutoflowAtEndText->setStringValue(message);
    mAutoflowAtEndOK->setTitle(KRBookLocalized("OK"));
    mAutoflowAtEndCancel->setHidden(true);
}

void KRBookController::restoreAtEndPrompt()
{
    if (mPreviousPromptMessage) mAutoflowAtEndText->setStringValue(mPreviousPromptMessage);
    if (mPreviousButtonTitle) mAutoflowAtEndOK->setTitle(mPreviousButtonTitle);
    mAutoflowAtEndCancel->setHidden(false);
}

// ---- The prompts' buttons and completions --------------------------------------------------

void KRBookController::endAutoflowSheet(NSPanel *sheet, bool accepted)
{
    if (sheet) NSApp->endSheet(sheet, accepted ? 1 : 0);
}

void KRBookController::handleAutoflowRelayoutPrompt(const id &sender)
{
    endAutoflowSheet(mAutoflowRelayoutPrompt.get(), sender.get() == static_cast<NSObject *>(mAutoflowRelayoutOK.get()));
}

void KRBookController::handleAutoflowAtEndPrompt(const id &sender)
{
    endAutoflowSheet(mAutoflowAtEndPrompt.get(), sender.get() == static_cast<NSObject *>(mAutoflowAtEndOK.get()));
}

void KRBookController::handleNoAutoflowPrompt(const id &sender) { handleAutoflowAtEndPrompt(sender); }

void KRBookController::handleCalendarAutoflowAtEndPrompt(const id &sender)
{
    endAutoflowSheet(mCalendarAutoflowAtEndPrompt.get(),
                     sender.get() == static_cast<NSObject *>(mCalAutoflowAtEndOK.get()));
}

void KRBookController::handleCalendarAutoflowRelayoutPrompt(const id &sender)
{
    auto *button = kr_cast<NSButton>(sender.get());
    const bool cancelled = button && button->title() && button->title()->isEqualToString(KRBookLocalized("Cancel"));
    endAutoflowSheet(mCalendarAutoflowRelayoutPrompt.get(), !cancelled);
}

void KRBookController::_handleAutoflowRelayoutPrompt(NSInteger returnCode)
{
    if (mAutoflowRelayoutPrompt) mAutoflowRelayoutPrompt->orderOut(nullptr);
    if (mCalendarAutoflowRelayoutPrompt) mCalendarAutoflowRelayoutPrompt->orderOut(nullptr);
    if (returnCode == 1) {
        if (isOn(mAutoflowRelayoutCheckbox) || isOn(mCalAutoflowRelayoutCheckbox)) setDefault(kHideReflowPrompt);
        _performAutoflow(0);
    }
    if (KRBook *project = book()) project->setNotificationActive(true);
}

void KRBookController::_handleAutoflowAtEndPrompt(NSInteger returnCode)
{
    if (mAutoflowAtEndPrompt) mAutoflowAtEndPrompt->orderOut(nullptr);
    if (returnCode == 1) {
        if (isOn(mAutoflowAtEndCheckbox) || isOn(mCalAutoflowAtEndCheckbox)) setDefault(kHideAutoflowPrompt);
        _performAutoflow(2);
    }
    if (KRBook *project = book()) project->setNotificationActive(true);
}

void KRBookController::_handleNoAutoflowPrompt(NSInteger returnCode)
{
    if (mAutoflowAtEndPrompt) mAutoflowAtEndPrompt->orderOut(nullptr);
    if (returnCode == 1) {
        if (isOn(mAutoflowAtEndCheckbox)) setDefault(kHideNoFlowPrompt);
        restoreAtEndPrompt();
    }
    if (KRBook *project = book()) project->setNotificationActive(true);
}

void KRBookController::_handleAutoflowInfoPrompt(NSInteger returnCode)
{
    if (mAutoflowAtEndPrompt) mAutoflowAtEndPrompt->orderOut(nullptr);
    if (returnCode != 1) return;
    if (isOn(mAutoflowAtEndCheckbox)) setDefault(kHideNewBookPrompt);
    restoreAtEndPrompt();
    resizeWindow(mAutoflowAtEndPrompt.get(), mPreviousPromptMessage);
}

void KRBookController::showAutoflowInfoPrompt(const Ref<NSString> &message, NSWindow *window)
{
    resizeWindow(autoflowAtEndPrompt(), message);
    borrowAtEndPrompt(message);
    beginAutoflowSheet(mAutoflowAtEndPrompt.get(), &KRBookController::_handleAutoflowInfoPrompt, window);
}

// The message field takes the height the text needs at its width; the panel
// grows (or shrinks) by as much, its origin kept, and its icon moves with the top.
void KRBookController::resizeWindow(NSWindow *panel, const Ref<NSString> &string)
{
    if (!panel || !mAutoflowAtEndText || !string) return;
    const NSRect field = mAutoflowAtEndText->frame();
    auto attributes = NSMutableDictionary::dictionary();
    if (Ref<NSFont> font = mAutoflowAtEndText->font()) attributes->setObject(font, NSFontAttributeName);
    const CGFloat needed = std::ceil(KRStringSizeWithSize(string, field.size, attributes).height);
    const CGFloat d = needed - field.size.height;
    mAutoflowAtEndText->setFrame(NSMakeRect(field.origin.x, field.origin.y, field.size.width, needed));
    NSRect frame = panel->frame();
    frame.size.height += d;
    panel->setFrame(frame, false);
    if (NSView *icon = promptIcon(panel)) icon->setFrameOrigin(NSMakePoint(icon->frame().origin.x, icon->frame().origin.y + d));
}

// ---- Flowing ---------------------------------------------------------------------------------

void KRBookController::_performAutoflow(int method)
{
    KRBook *project = book();
    if (!project) return;
    registerUndoForBookWithActionName(KRBookLocalized("BKAutoflow"));
    KRLibraryTransaction transaction(project->db(), true);
    _performAutoflowForBook(project, method);
    if (KRTemplate *theme = project->bookTemplate()) theme->setCustomCyclePage(nullptr);
}

namespace {

// The photos to flow: the album's in album order, all of them (placed ones
// taken out of their holes first) or only those no hole holds.
std::unique_ptr<KRPhotoList> photosToFlow(KRBook *project, int method)
{
    const KRPhotoList *album = project->photoList();
    auto list = std::make_unique<KRPhotoList>();
    if (!album) return list;
    const bool everyPhoto = method == 0 || method == 3 || method == 4;
    std::unique_ptr<KRPhotoList> placed(everyPhoto ? project->removeAllPlacedPhotos() : project->allPlacedPhotos());
    for (KRPhotoInfo *photo : album->photos())
        if (everyPhoto || !placed || !placed->contains(photo)) list->insertPhoto(photo, false, list->count(), false, false);
    return list;
}

// A cut sheet flows over one page, a copy of which the theme repeats.
KRPage *startOfCutSheetFlow(KRBook *project)
{
    while (project->pageCount() > 1) project->removePageAtIndex(NSInteger(project->pageCount()) - 1);
    KRPage *first = project->firstPage();
    if (first && project->bookTemplate())
        project->bookTemplate()->setCustomCyclePage(KRPage::initWithPage(first, project).get());
    return first;
}

KRPage *startOfFlow(KRBook *project, int method)
{
    switch (method) {
    case 1:
        if (KRPage *page = pageOf(project->lastFilledHoleElement()); page && project->indexOfPage(page) >= 0)
            return page;
        return project->firstPage();
    case 2: return project->lastPage();
    case 3: return startOfCutSheetFlow(project);
    default: return project->firstPage();
    }
}

// The book's back pages, taken out while photos flow from a later page and put back afterwards.
struct TrailingPages {
    Ref<KRPage> secondToLast, last;
};

// Takes the last page (and a hardcover's page before it) out, then a blank
// page left last; the start moves back when it was one of them.
TrailingPages takeTrailingPagesOut(KRBook *project, KRPage *&start)
{
    TrailingPages held;
    auto takeLast = [&]() {
        Ref<KRPage> page(project->lastPage());
        if (page.get() == start) start = nullptr;
        project->removePage(page);
        return page;
    };
    held.last = takeLast();
    if (project->isHardcoverBookProduct() && project->pageCount() > 0) held.secondToLast = takeLast();
    if (!start) start = project->lastPage();
    if (KRPage *last = project->lastPage(); last && last->isBlankPage()) {
        const bool wasStart = last == start;
        project->removePage(Ref<KRPage>(last));
        if (wasStart) start = project->lastPage();
    }
    return held;
}

// Photo i of the album list into the page's first hole still empty; positions
// before the album's first photo are skipped. (Wide: stored hole counts may be any int.)
void fillFromAlbum(KRPage *page, const KRPhotoList *album, int64_t first, int64_t count)
{
    if (!album) return;
    for (int64_t i = std::max<int64_t>(0, first); i < first + count && i < album->count(); ++i)
        if (KRPageElement *hole = page->nextHole()) hole->fillHole(KRPhotoInfoObject(album->at(int32_t(i))));
}

// The back pages come back in their order, each with the album's last photos.
void putTrailingPagesBack(KRBook *project, const TrailingPages &held)
{
    const int64_t c = photoCount(project->photoList());
    const int64_t h2 = held.secondToLast ? held.secondToLast->totalHoleCount() : 0;
    const int64_t h1 = held.last ? held.last->totalHoleCount() : 0;
    if (held.secondToLast) {
        project->addPage(held.secondToLast);
        fillFromAlbum(held.secondToLast.get(), project->photoList(), c - h2 - h1, h2);
    }
    if (held.last) {
        project->addPage(held.last);
        fillFromAlbum(held.last.get(), project->photoList(), c - h1, h1);
    }
}

// Pages after the page of the last filled hole go, never below the theme's minimum.
void trimAfterLastPhoto(KRBook *project)
{
    KRTemplate *theme = project->bookTemplate();
    const NSUInteger minimum = NSUInteger(std::max(1, theme ? theme->minimumPageCount() : 1));
    KRPage *keep = pageOf(project->lastFilledHoleElement());
    while (project->pageCount() > minimum && project->lastPage() != keep)
        project->removePageAtIndex(NSInteger(project->pageCount()) - 1);
}

}  // namespace

void KRBookController::_performAutoflowForBook(KRBook *project, int method)
{
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    if (!theme) return;
    std::unique_ptr<KRPhotoList> list = photosToFlow(project, method);
    KRPage *start = startOfFlow(project, method);
    if (!start) return;
    TrailingPages held;
    bool manipulateCover = true;
    if (project->isBookProduct() && start != project->firstPage()) {
        held = takeTrailingPagesOut(project, start);
        manipulateCover = false;
    }
    const int32_t shown = start ? theme->fillBook(project, start, list.get(), manipulateCover) : -1;
    putTrailingPagesBack(project, held);
    const bool own = project == book();
    if (own && shown >= 0) setCurrentPage(project->pageAtIndex(shown), false, true);
    if (method == 3) theme->setCustomCyclePage(nullptr);
    if (method == 4) trimAfterLastPhoto(project);
    if (own) rebuildView(nullptr);
    theme->setCustomCyclePage(nullptr);
    if (KRBook *editorProject = book())
        for (const Ref<KRPage> &page : editorProject->pages()) page->invalidateThumbnail();
}

// ---- Clean-up --------------------------------------------------------------------------------

namespace {

// Holes left empty go where the theme has a design with one hole fewer, from
// the page of the last photo back to the first page.
void dropEmptyHoles(KRBook *project, NSInteger lastPhotoPage)
{
    for (NSInteger i = lastPhotoPage; i >= 0; --i) {
        Ref<KRPage> page(project->pageAtIndex(i));
        // A reflow replaces the page's elements: the walk holds its own references.
        KRPage::Elements holes;
        for (KRPageElement *hole : page->holeElements()) holes.push_back(Ref<KRPageElement>(hole));
        for (const Ref<KRPageElement> &hole : holes) {
            if (page->indexOfElement(hole.get()) < 0 || !hole->hasEmptyHole()) continue;
            if (!project->canTraversePage(page.get(), 1)) continue;
            page->removeElement(hole, false);
            project->reflowPage(page.get(), true, true);
        }
    }
}

// The scrap page's photos, its elements taken off it.
std::unique_ptr<KRPhotoList> emptyScrapPage(KRBook *project)
{
    auto photos = std::make_unique<KRPhotoList>();
    KRPage *scrap = project->scrapAreaPage();
    const std::vector<KRPageElement *> holes = scrap->holeElements();
    KRPage::Elements leaving;
    for (KRPageElement *hole : holes) {
        if (KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo()))
            photos->insertPhoto(photo, false, photos->count(), false, false);
        leaving.push_back(Ref<KRPageElement>(hole->enclosingElement() ? hole->enclosingElement() : hole));
    }
    for (const Ref<KRPageElement> &e : leaving) scrap->removeElement(e, false);
    return photos;
}

}  // namespace

void KRBookController::cleanupBook(const id &sender)
{
    KRBook *project = book();
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    if (!theme) return;
    registerUndoForBookWithActionName(KRBookLocalized(project->isCalendarProduct() ? "CALCleanUpCalendar" : "BKCleanUpBook"));
    KRPageElement *lastFilled = project->lastFilledHoleElement();
    if (!lastFilled) {
        autoflow(sender);
        return;
    }
    Ref<KRPage> lastPhotoPage(pageOf(lastFilled));
    dropEmptyHoles(project, project->indexOfPage(lastPhotoPage.get()));
    std::unique_ptr<KRPhotoList> photos = emptyScrapPage(project);
    TrailingPages held;
    held.last = Ref<KRPage>(project->lastPage());
    project->removePage(held.last);
    if (project->isHardcoverBookProduct() && project->pageCount() > 0) {
        held.secondToLast = Ref<KRPage>(project->lastPage());
        project->removePage(held.secondToLast);
    }
    if (lastPhotoPage && project->indexOfPage(lastPhotoPage.get()) >= 0)
        theme->fillBook(project, lastPhotoPage.get(), photos.get(), false);
    else
        theme->fillBook(project, photos.get(), false, false, false);
    if (held.secondToLast) project->addPage(held.secondToLast);
    if (held.last) project->addPage(held.last);
    rebuildView(nullptr);
}
