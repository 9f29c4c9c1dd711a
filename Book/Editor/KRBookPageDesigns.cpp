// The commands of the page-design, background, frame-style and page-type
// menus: each entry carries what it chooses as its represented object. Each
// records its undo step first (the current page's, or the whole project's
// when the change may reach every page) and changes the model second.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/KRBookPreviewController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRUnplacedPhotoView.h"
#include "Book/Elements/KRGroupElement.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "model/KRPhotoInfo.h"
#include "Location/KRMapElementHUDController.h"
#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSException.h"
#include "platform/Graphics/NSImage.h"
#include "support/Bundles.h"

#include <algorithm>

KR_METHODS(KRBookController)
{
    cls.addMethod("selectPageDesign:", &KRBookController::selectPageDesign);
    cls.addMethod("selectBackground:", &KRBookController::selectBackground);
    cls.addMethod("selectFrame:", &KRBookController::selectFrame);
    cls.addMethod("selectPageType:", &KRBookController::selectPageType);
}

namespace {

constexpr int kScaleToPhotoSize = 6;  // the theme's content scaling of photos at their own size

NSMenuItem *menuEntry(const id &sender) { return kr_cast<NSMenuItem>(sender.get()); }

NSInteger indexInMenu(NSMenuItem *item)
{
    NSMenu *menu = item ? item->menu() : nullptr;
    return menu ? menu->indexOfItem(item) : -1;
}

// The part of a calendar design's name that pairs it with its partner's: after
// the last "-", else after the last "_", else the last four characters of a
// longer name; none otherwise.
Ref<NSString> designSuffix(const Ref<NSString> &name)
{
    if (!name) return nullptr;
    const std::string s = name->UTF8String();
    for (const char mark : {'-', '_'})
        if (const size_t at = s.rfind(mark); at != std::string::npos)
            return NSString::stringWithUTF8String(s.substr(at + 1).c_str());
    if (s.size() > 3) return NSString::stringWithUTF8String(s.substr(s.size() - 4).c_str());
    return nullptr;
}

bool isCoverOrFlap(KRPage *page) { return page->isCoverPage() || page->isBackCoverPage() || page->isFlapPage(); }

void giveBackground(KRPage *page, const Ref<NSString> &design, const Ref<NSImage> &icon, bool groups)
{
    if (groups && page->hasGroupElements()) page->setBackgroundForGroupElementsFromPageDesign(design);
    else page->setBackgroundPageDesign(design, icon, true);
}

}  // namespace

// ---- Page designs

void KRBookController::selectPageDesign(const id &sender)
{
    NSMenuItem *entry = menuEntry(sender);
    Ref<KRPage> design(entry ? kr_cast<KRPage>(entry->representedObject().get()) : nullptr);
    Ref<KRBook> project(book());
    Ref<KRPage> page(currentPage());
    if (!design || !project || !page) return;
    const Ref<NSImage> iconBackground = page->pageIconBackground();
    const int frameOption = page->frameOption();
    const NSSize designSize = design->pageSize();
    const NSSize lying{std::max(designSize.width, designSize.height), std::min(designSize.width, designSize.height)};
    const bool cutSheet = project->isCutSheetProduct();
    if (cutSheet && !project->defaultLayoutPage()) project->updateDefaultLayoutPage();
    if (StringUtil::sameText(design->pageDesign(), page->pageDesign())) {
        project->markAsModified();
        return;
    }
    project->setModifyBlock(true);
    try {
        clearPageSelection();
        if (KRBookView *view = bookView()) {
            view->havePageViewsRemoveEditors();
            view->removeHUD();
        }
        const Ref<NSString> name = KRBookLocalized("BKChangePageDesign");
        if (cutSheet && cutSheetAutoflowSetting()) registerUndoForBookWithActionName(name);
        else registerUndoForPage(page.get(), name);
        if (cutSheet) page = replaceCutSheetPage(project.get(), page.get(), design.get(), entry->tag());
        else {
            project->reflowPage(page.get(), design.get(), true, false);
            KRBook::copyAttributesFromMapElements(design->allMapElements(), page.get());
        }
        if (project->isPostcardProduct()) {
            if (!design->canBeRotated()) page->setPageSize(lying);
            if (KRBookView *view = bookView()) view->resizePageViews(false);
            rebuildView(nullptr);
        }
        if (project->isCalendarProduct() && !IsOptionKeyDown() && project->pageAtIndex(0) != page.get())
            matchCalendarPartner(project.get(), page.get());
        refreshAfterDesignChange(project.get(), page.get(), iconBackground, frameOption);
        if (cutSheet) centreCutSheetContent(page.get());
        page->recenterMapElements(true);
        _populatePageDesignMenuForPageType(page->pageType());
    } catch (const NSException &) {
        // What changed so far stays; the undo step recorded above takes it back.
        project->setModifyBlock(false);
        return;
    }
    project->setModifyBlock(false);
    project->markAsModified();
}

// A cut sheet's page takes the design: into its groups when it has them,
// else in its place, the photos kept in hole order. The page now at its
// place is current, with the old page's own text.
Ref<KRPage> KRBookController::replaceCutSheetPage(KRBook *project, KRPage *page, KRPage *design, NSInteger tag)
{
    const NSInteger at = project->indexOfPage(page);
    const KRPage::Elements text = page->textElements(false);
    KRTemplate *theme = project->bookTemplate();
    KRBookPreviewController *preview = themePreviewBookController();
    if (theme && theme->contentScalingMethod() == kScaleToPhotoSize && page->hasGroupElements() && preview) {
        relayoutSheetAtPhotoSize(project, page, design, tag, preview);
    } else if (page->hasGroupElements()) {
        Ref<KRPage> copy = KRPage::initWithPage(design, project);
        page->replaceEmbeddedPagesWithPage(copy.get(), cutSheetAutoflowSetting());
    } else {
        project->replacePage(page, design, cutSheetAutoflowSetting());
    }
    Ref<KRPage> now(at >= 0 && at < NSInteger(project->pageCount()) ? project->pageAtIndex(at) : page);
    setCurrentPage(now.get(), false, false);
    now->copyTextFromTextElements(text, false, false);
    if (KRBookView *view = bookView()) view->resizePageViews(false);
    rebuildView(nullptr);
    return now;
}

// A sheet of photos at their own size: its photos are laid out anew on the
// design (turned the way its menu entry shows it) as a scratch project of
// the sheet's size, and the first sheet of that takes the old one's place.
void KRBookController::relayoutSheetAtPhotoSize(KRBook *project, KRPage *page, KRPage *design, NSInteger tag,
                                                KRBookPreviewController *preview)
{
    KRTemplate *theme = project->bookTemplate();
    auto scratch = makeRef<BookAlbum>();
    for (KRPageElement *hole : page->holeElements()) {
        KRPageElement *holder = hole->holeElement();
        if (KRPhotoInfo *photo = holder ? KRPhotoInfoFromObject(holder->photoInfo()) : nullptr) scratch->addUnique(photo);
    }
    Ref<KRBook> sheet = KRBook::initWithAlbum(scratch.get(), theme);
    sheet->setAlbum(scratch.get());
    const NSSize size = page->pageSize();
    const NSRect box = design->boundingBoxOfElements(design->elements());
    const bool sameWay = (box.size.width > box.size.height) == (size.width > size.height);
    sheet->setBookSize(sameWay ? size : NSMakeSize(size.height, size.width), true);
    // A copy of the design takes the turn, the theme's own design stays as it is.
    Ref<KRPage> turned = KRPage::initWithPage(design, sheet.get());
    const NSSize d = turned->pageSize();
    if ((tag == 1 && d.width > d.height) || (tag != 1 && d.height > d.width))
        turned->setPageSize(NSMakeSize(d.height, d.width));
    auto *print = dynamic_cast<PrintAlbum *>(project->album());
    theme->setCustomCyclePage(turned.get());
    Ref<KRBook> laidOut = preview->relayoutBook(sheet.get(), theme, print ? print->photoLayoutPreference() : 1);
    theme->setCustomCyclePage(nullptr);
    if (!laidOut || laidOut->pageCount() == 0) return;
    const NSInteger at = project->indexOfPage(page);
    project->addPage(KRPage::initWithPage(laidOut->pageAtIndex(0), project), NSUInteger(at));
    project->removePageAtIndex(at + 1);
}

// The other page of a calendar's spread takes the design of its own type
// whose name ends as the page's new design does.
void KRBookController::matchCalendarPartner(KRBook *project, KRPage *page)
{
    const bool above = page->pageLaysAbove();
    KRPage *upper = above ? page : previousPage(0);
    KRPage *lower = above ? nextPage(0) : page;
    KRTemplate *theme = project->bookTemplate();
    if (!upper || !lower || !theme) return;
    Ref<NSArray> lowerDesigns = theme->visiblePagesForPageType(lower->pageType());
    if (!lowerDesigns || lowerDesigns->count() <= 1) return;
    KRPage *partner = upper != page ? upper : lower;
    const Ref<NSString> suffix = designSuffix(page->pageDesign());
    Ref<NSArray> designs = suffix ? theme->visiblePagesForPageType(partner->pageType()) : nullptr;
    for (NSUInteger i = 0; designs && i < designs->count(); ++i) {
        auto *candidate = kr_cast<KRPage>(designs->objectAtIndex(i).get());
        Ref<NSString> name = candidate ? candidate->pageDesign() : nullptr;
        if (name && name->hasSuffix(suffix)) {
            project->reflowPage(partner, candidate, true, false);
            return;
        }
    }
}

void KRBookController::refreshAfterDesignChange(KRBook *project, KRPage *page, const Ref<NSImage> &iconBackground,
                                                int frameOption)
{
    KRTemplate *theme = project->bookTemplate();
    if (theme) theme->setCustomCyclePage(nullptr);
    KRBookView *shown = bookViewForPage(page);
    if (shown && shown != bookView()) {
        _installBookView(shown);
        shown->setNeedsDisplay(true);
    }
    if (KRBookView *view = bookView()) view->updateDisplayForPage(page);
    if (BookAlbum *owner = project->album()) owner->clearPlacedPhotoCache();
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->resetCells();
    toggleCardPlacardVisible();
    page->setPageIconBackground(iconBackground);
    Ref<NSArray> masters = theme ? theme->masterFrames() : nullptr;
    if (masters && masters->count() > 0 && mAltElementsMenu && frameOption >= 0 &&
        frameOption < mAltElementsMenu->numberOfItems())
        if (auto master = kr_cast<NSDictionary>(mAltElementsMenu->itemAtIndex(frameOption)->representedObject())) {
            page->applyFrameMasterToElements(master->mutableCopy());
            page->setFrameOption(frameOption);
        }
    if (page->hasGroupElements()) {
        const KRPage::Elements groups = page->groupElements();
        auto *first = dynamic_cast<KRGroupElement *>(groups.front().get());
        const Ref<NSString> background = first ? first->backgroundIdentifier() : nullptr;
        for (const auto &g : groups)
            if (auto *group = dynamic_cast<KRGroupElement *>(g.get())) group->copyBackgroundFromPageDesign(background);
    } else if (KRPage *background = page->backgroundPage()) {
        const Ref<NSString> name = background->pageDesign();
        for (const auto &e : page->elements()) e->applyVariantForBackground(name);
    }
}

// A cut sheet's content sits in the middle: of each group, or of the page.
void KRBookController::centreCutSheetContent(KRPage *page)
{
    if (page->hasGroupElements()) {
        for (const auto &g : page->elements()) {
            auto *group = dynamic_cast<KRGroupElement *>(g.get());
            if (!group || group->elements().empty()) continue;
            const KRPage::Elements inside(group->elements().begin(), group->elements().end());
            const NSRect b = page->boundingBoxOfElements(inside);
            const NSPoint at = group->location();
            const NSSize size = group->size();
            page->moveElements(inside, at.x + (size.width - b.size.width) / 2 - b.origin.x,
                               at.y + (size.height - b.size.height) / 2 - b.origin.y);
        }
        return;
    }
    const KRPage::Elements all = page->elements();
    if (all.empty()) return;
    const NSRect b = page->boundingBoxOfElements(all);
    const NSSize size = page->pageSize();
    page->moveElements(all, (size.width - b.size.width) / 2 - b.origin.x, (size.height - b.size.height) / 2 - b.origin.y);
}

// ---- Backgrounds

void KRBookController::selectBackground(const id &sender)
{
    NSMenuItem *entry = menuEntry(sender);
    Ref<NSString> design(entry ? kr_cast<NSString>(entry->representedObject().get()) : nullptr);
    Ref<KRBook> project(book());
    KRPage *page = currentPage();
    if (!design || !project || !page) return;
    const int position = static_cast<int>(indexInMenu(entry));
    const Ref<NSImage> icon = entry->image();
    const bool cutSheet = project->isCutSheetProduct();
    if (cutSheet && !project->defaultLayoutPage()) project->updateDefaultLayoutPage();
    registerUndoForBookWithActionName(KRBookLocalized("BKChangeBackground"));
    clearPageSelection();
    const bool option = PreferenceKeys::optionKeyDown();
    const bool allPages = cutSheet ? !option : option && !isCoverOrFlap(page);
    KRTemplate::releaseBackgroundTextureCache();
    if (allPages) {
        for (const auto &p : project->pages()) {
            if (isCoverOrFlap(p.get())) continue;
            giveBackground(p.get(), design, icon, true);
            p->setBackgroundOption(position);
        }
        if (KRPage *layout = project->defaultLayoutPage()) giveBackground(layout, design, icon, true);
    } else {
        giveBackground(page, design, icon, cutSheet);
        page->setBackgroundOption(position);
        if (project->isBookProduct())
            for (KRPage *other : coversFollowing(project.get(), page)) other->setBackgroundPageDesign(design, icon, true);
    }
    _populatePageTypeMenu();
    _populateAlternateElementsMenu(design);
    _populateBackgroundsMenu();
    if (BookAlbum *owner = project->album()) owner->clearPlacedPhotoCache();
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->resetCells();
    if (KRBookView *view = bookView()) view->updateDisplayForPage(currentPage());
}

// The covers and flaps of a book that take a cover's or flap's background with it.
std::vector<KRPage *> KRBookController::coversFollowing(KRBook *project, KRPage *page)
{
    const NSInteger count = NSInteger(project->pageCount());
    const auto at = [&](NSInteger i) { return i >= 0 && i < count ? project->pageAtIndex(i) : nullptr; };
    KRTemplate *theme = project->bookTemplate();
    Ref<NSArray> flaps = theme ? theme->masterFlapBackgrounds() : nullptr;
    const bool noFlapBackgrounds = !flaps || flaps->count() == 0;
    const bool hardcoverFlaps = noFlapBackgrounds && project->isHardcoverBookProduct();
    std::vector<KRPage *> out;
    const NSInteger index = project->indexOfPage(page);
    if (page->isCoverPage()) {
        out = {at(count - 1)};
        if (hardcoverFlaps) out.insert(out.end(), {at(index + 1), at(count - 2)});
    } else if (page->isBackCoverPage()) {
        out = {at(0)};
        if (hardcoverFlaps) out.insert(out.end(), {at(index - 1), at(1)});
    } else if (page->isFrontFlapPage()) {
        out = {at(count - 2)};
        if (noFlapBackgrounds) out.insert(out.end(), {at(0), at(count - 1)});
    } else if (page->isBackFlapPage()) {
        out = {at(1)};
        if (noFlapBackgrounds) out.insert(out.end(), {at(0), at(count - 1)});
    }
    out.erase(std::remove_if(out.begin(), out.end(), [page](KRPage *p) { return !p || p == page; }), out.end());
    return out;
}

// ---- Frame styles

void KRBookController::selectFrame(const id &sender)
{
    NSMenuItem *entry = menuEntry(sender);
    Ref<KRBook> project(book());
    KRPage *page = currentPage();
    if (!entry || !project || !page) return;
    if (NSMenu *menu = entry->menu())
        for (NSInteger i = 0; i < menu->numberOfItems(); ++i)
            menu->itemAtIndex(i)->setState(menu->itemAtIndex(i) == entry ? NSOnState : NSOffState);
    auto frame = kr_cast<NSDictionary>(entry->representedObject());
    if (!frame) return;
    const int option = static_cast<int>(indexInMenu(entry));
    const bool cutSheet = project->isCutSheetProduct();
    if (cutSheet && !project->defaultLayoutPage()) project->updateDefaultLayoutPage();
    registerUndoForBookWithActionName(KRBookLocalized("BKChangeBorder"));
    clearPageSelection();
    Ref<NSMutableDictionary> master = frame->mutableCopy();
    if (cutSheet && !PreferenceKeys::optionKeyDown()) {
        for (const auto &p : project->pages()) {
            p->applyFrameMasterToElements(master);
            p->setFrameOption(option);
        }
        if (KRPage *layout = project->defaultLayoutPage()) layout->applyFrameMasterToElements(master);
    } else {
        page->applyFrameMasterToElements(master);
        page->setFrameOption(option);
    }
    if (KRBookView *view = bookView()) view->updateDisplayForPage(currentPage());
}

// ---- Page types

void KRBookController::selectPageType(const id &sender)
{
    NSMenuItem *entry = menuEntry(sender);
    Ref<NSString> type(entry ? kr_cast<NSString>(entry->representedObject().get()) : nullptr);
    Ref<KRBook> project(book());
    Ref<KRPage> entered(currentPage());
    if (!type || !project || !entered || project->pageCount() == 0) return;
    KRPage *first = project->pageAtIndex(0);
    if (StringUtil::sameText(type, entered->pageType())) return;
    if (entered.get() != first && StringUtil::sameText(type, first->pageType())) return;
    if (mMapHUD) mMapHUD->closePanel();
    if (KRBookView *view = bookView()) view->havePageViewsRemoveEditors();
    const Ref<NSString> name = KRBookLocalized(project->isCardProduct() ? "CARDChangeBackground" : "BKChangePageType");
    if (KRPage *scrap = project->scrapAreaPage()) registerUndoForPage(scrap, name);
    registerUndoForPage(entered.get(), name);
    Ref<KRPage> target(entered);
    if (project->isCalendarProduct() && entered.get() != first) {
        if (entered->pageLaysAbove()) {
            if (KRPage *next = nextPage(0); next && StringUtil::sameText(next->pageType(), type)) return;
        } else if (KRPage *previous = previousPage(0)) {
            setCurrentPage(previous, false, true);
            target = previous;
        }
    }
    project->reflowPageWithPageOfType(target.get(), type, true);
    if (project->isCardProduct() && !IsOptionKeyDown()) {
        KRPage *complement = currentPage() == first ? project->pageAtIndex(NSInteger(project->pageCount()) - 1) : first;
        if (complement) project->ensurePage(complement, type);
    }
    if (KRBookView *view = bookView()) {
        view->removeHUD();
        view->updateDisplayForPage(currentPage());
        if (entered.get() != currentPage()) view->updateDisplayForPage(entered.get());
    }
    _populatePageDesignMenuForPageType(type);
    _populatePageTypeMenu();
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->resetCells();
    toggleCardPlacardVisible();
}
