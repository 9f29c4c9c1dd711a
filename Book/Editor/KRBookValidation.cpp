// Which of the editor's commands are available (the menus' validation), the
// contextual menus of the book view and of a clicked element, the book
// entries of the main menu, and the crop-mark and soft-proofing switches.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRMapRegion.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// What a command's availability and check mark are read from.
struct MenuState {
    KRBookController *editor;
    KRBook *project;
    KRPage *page;
    const KRPage::Elements *selection;
    KRPageElement *first;
    KRMapElement *map;

    size_t count() const { return selection ? selection->size() : 0; }
    bool selected() const { return count() > 0; }
    bool productIs(bool (KRBook::*kind)() const) const { return project && (project->*kind)(); }
};

using Rule = bool (*)(const MenuState &);

bool always(const MenuState &) { return true; }
bool pasteboardEnabled(const MenuState &)
{
    return NSUserDefaults::standardUserDefaults()->boolForKey("BookPasteboardEnabled"_ns);
}
bool canAddPage(const MenuState &s)
{
    return s.project && !s.productIs(&KRBook::isCardProduct) && !s.productIs(&KRBook::isCalendarProduct) &&
           !s.productIs(&KRBook::isCutSheetProduct) && !(s.page && s.page->isInsideCoverPage());
}
bool canRemovePage(const MenuState &s) { return s.editor->canRemovePage(); }
bool canCleanUp(const MenuState &s) { return s.project && (s.project->hasEmptyHoles(false) || s.project->hasScraps()); }
bool isCutSheet(const MenuState &s) { return s.productIs(&KRBook::isCutSheetProduct); }
bool canDoSimplex(const MenuState &s) { return s.project && s.project->bookTemplate() && s.project->bookTemplate()->canDoSimplex(); }
bool canPrintPageNumbers(const MenuState &s) { return s.project && s.project->canPrintPageNumbers(); }
bool firstIsFull(const MenuState &s) { return s.selected() && !s.first->hasEmptyHole(); }
bool firstIsNoCalendarCell(const MenuState &s)
{
    return !s.first || !dynamic_cast<KRCalendarElementCell *>(s.first->sourceElement());
}
bool anySelected(const MenuState &s) { return s.selected(); }
bool firstIsPhoto(const MenuState &s) { return s.selected() && s.first->isImageElement(); }
KRPageElement *firstHole(const MenuState &s) { return s.first ? s.first->holeElement() : nullptr; }
bool firstHoleIsPhoto(const MenuState &s)
{
    KRPageElement *hole = firstHole(s);
    return firstIsFull(s) && hole && hole->isImageElement();
}
bool moreThanOne(const MenuState &s) { return s.count() > 1; }
bool moreThanTwo(const MenuState &s) { return s.count() > 2; }
bool mapShowsMarkerText(const MenuState &s) { return s.map && !s.map->markerTextIsHidden(); }
bool mapShowsRegionText(const MenuState &s) { return s.map && !s.map->regionTextIsHidden(); }
bool mapHasTitle(const MenuState &s) { return s.map && s.map->title() && s.map->title()->length() > 0; }

bool doubleSided(const MenuState &s) { return s.project && s.project->isDoubleSided(); }
bool printsPageNumbers(const MenuState &s) { return s.project && s.project->printsPageNumbers(); }
bool softProofing(const MenuState &s) { return s.project && s.project->softProofingEnabled(); }
bool cropMarks(const MenuState &s) { return s.project && s.project->cropMarksEnabled(); }
bool showsCaptions(const MenuState &s) { return s.project && s.project->showsCaptions(); }
bool firstFlips(const MenuState &s) { return s.first && s.first->flipOrientation(); }
bool firstFits(const MenuState &s) { return s.first && s.first->fitToSize(); }
bool holeMirrors(const MenuState &s) { return firstHole(s) && firstHole(s)->shouldMirrorHorizontally(); }
bool mapConnects(const MenuState &s) { return s.map && s.map->connectMarkers(); }
bool mapReturns(const MenuState &s) { return s.map && s.map->returnToStart(); }
bool mapShowsTitle(const MenuState &s) { return s.map && !s.map->titleIsHidden(); }
bool mapShowsCompass(const MenuState &s) { return s.map && !s.map->compassIsHidden(); }
bool mapHasTexture(const MenuState &s) { return s.map && !s.map->highResDisabled(); }

// An action's availability and, for switches, its check mark.
struct Validation {
    Rule available;
    Rule checked;
};

const std::unordered_map<std::string_view, Validation> &validations()
{
    static const std::unordered_map<std::string_view, Validation> table{
        {"copy:", {pasteboardEnabled, nullptr}},
        {"cut:", {pasteboardEnabled, nullptr}},
        {"paste:", {pasteboardEnabled, nullptr}},
        {"addPage:", {canAddPage, nullptr}},
        {"removePage:", {canRemovePage, nullptr}},
        {"cleanupBook:", {canCleanUp, nullptr}},
        {"quickSelectTheme:", {always, nullptr}},
        {"selectTheme:", {always, nullptr}},
        {"selectBackground:", {always, nullptr}},
        {"selectPageType:", {always, nullptr}},
        {"selectPageDesign:", {always, nullptr}},
        {"makeCardHorizontal:", {always, nullptr}},
        {"makeCardVertical:", {always, nullptr}},
        {"selectFrame:", {isCutSheet, nullptr}},
        {"selectPrinter:", {always, nullptr}},
        {"selectPaperSize:", {always, nullptr}},
        {"showCustomPaperSizePanel:", {always, nullptr}},
        {"customSizeUnitChanged:", {always, nullptr}},
        {"selectCustomPaperSize:", {always, nullptr}},
        {"showCustomPhotoSizePanel:", {always, nullptr}},
        {"selectCustomPhotoSize:", {always, nullptr}},
        {"selectPhotoSize:", {always, nullptr}},
        {"selectPaperType:", {always, nullptr}},
        {"changeSelectedElementToAlternate:", {always, nullptr}},
        {"toggleDoubleSided:", {canDoSimplex, doubleSided}},
        {"toggleShowPageNumbers:", {canPrintPageNumbers, printsPageNumbers}},
        {"toggleColorSoftProofing:", {always, softProofing}},
        {"toggleCropMarks:", {always, cropMarks}},
        {"toggleShowCaptions:", {always, showsCaptions}},
        {"makeHolesForSelectedElements:", {firstIsFull, nullptr}},
        {"editImages:", {firstIsFull, nullptr}},
        {"moveSelectionToFront:", {firstIsNoCalendarCell, nullptr}},
        {"sendSelectionToBack:", {firstIsNoCalendarCell, nullptr}},
        {"toggleSelectionFrameOrientation:", {anySelected, firstFlips}},
        {"toggleFitToSize:", {firstIsPhoto, firstFits}},
        {"toggleMirrorImage:", {firstHoleIsPhoto, holeMirrors}},
        {"saveBookToPDF:", {always, nullptr}},
        {"writeBookXMLToFile:", {always, nullptr}},
        {"writeCurrentPageXMLToFile:", {always, nullptr}},
        {"previewBook:", {always, nullptr}},
        {"sendMail:", {always, nullptr}},
        {"createPhotosInLibrary:", {always, nullptr}},
        {"fillAllTextFields:", {always, nullptr}},
        {"fillUserTextFields:", {always, nullptr}},
        {"triggerWriteAndDeleteBook:", {always, nullptr}},
        {"triggerWriteAndPurgeBook:", {always, nullptr}},
        {"changeBlendMode:", {always, nullptr}},
        {"applyImageEffect:", {always, nullptr}},
        {"divideSelectedElementsVertically:", {anySelected, nullptr}},
        {"divideSelectedElementsHorizontally:", {anySelected, nullptr}},
        {"leftAlignSelectedElements:", {moreThanOne, nullptr}},
        {"rightAlignSelectedElements:", {moreThanOne, nullptr}},
        {"topAlignSelectedElements:", {moreThanOne, nullptr}},
        {"bottomAlignSelectedElements:", {moreThanOne, nullptr}},
        {"alignSelectedElementsInColumn:", {moreThanOne, nullptr}},
        {"alignSelectedElementsInRow:", {moreThanOne, nullptr}},
        {"makeSelectedElementsEqualWidth:", {moreThanOne, nullptr}},
        {"makeSelectedElementsEqualHeight:", {moreThanOne, nullptr}},
        {"distributeSelectedElementsHorizontally:", {moreThanTwo, nullptr}},
        {"distributeSelectedElementsVertically:", {moreThanTwo, nullptr}},
        {"centerMapElementOnMarkers:", {always, nullptr}},
        {"resetMapElement:", {always, nullptr}},
        {"addMarkerToMapElement:", {always, nullptr}},
        {"removeSelectedMapMarker:", {always, nullptr}},
        {"toggleUseStraightLinesForMapElement:", {always, nullptr}},
        {"moveSelectedMapMarkerLabel:", {mapShowsMarkerText, nullptr}},
        {"moveSelectedRegionLabel:", {mapShowsRegionText, nullptr}},
        {"toggleMarkerLinesForMapElement:", {always, mapConnects}},
        {"toggleReturnToStartForMapElement:", {always, mapReturns}},
        {"toggleTitleForMapElement:", {mapHasTitle, mapShowsTitle}},
        {"toggleCompassForMapElement:", {always, mapShowsCompass}},
        {"toggleMarkerTextForMapElement:", {always, mapShowsMarkerText}},
        {"toggleRegionTextForMapElement:", {always, mapShowsRegionText}},
        {"toggleTextureAndShadowsForMapElement:", {always, mapHasTexture}},
    };
    return table;
}

// The map of an element: itself, or the primary element of a compound one.
KRMapElement *mapOf(KRPageElement *e)
{
    if (!e) return nullptr;
    if (e->isMapElement()) return dynamic_cast<KRMapElement *>(e);
    KRPageElement *primary = e->isCompoundElement() ? e->primaryElement() : nullptr;
    return primary && primary->isMapElement() ? dynamic_cast<KRMapElement *>(primary) : nullptr;
}

// The contextual menus' entries: a localized title key and an action, or a separator for a null key.
struct Entry {
    const char *titleKey;
    const char *action;
};
constexpr Entry kBookEntries[] = {{"BKAddPage", "addPage:"},     {"BKRemovePage", "removePage:"}, {nullptr, nullptr},
                                  {"BKAutoflow", "autoflow:"},   {"BKCleanUpBook", "cleanupBook:"}};
constexpr Entry kCalendarEntries[] = {{"BKAutoflow", "autoflow:"}, {"CALCleanUpCalendar", "cleanupBook:"}};
constexpr Entry kCutSheetEntries[] = {{"BKAutoflow", "autoflow:"}, {"CSCropMarks", "toggleCropMarks:"}};
constexpr Entry kElementEntries[] = {{"BKMoveToFront", "moveSelectionToFront:"},
                                     {"BKSendToBack", "sendSelectionToBack:"},
                                     {"BKMirrorImage", "toggleMirrorImage:"},
                                     {nullptr, nullptr},
                                     {"BKDeletePhoto", "trashAction:"}};
constexpr Entry kMapEntries[] = {{"BKCenterMap", "centerMapElementOnMarkers:"},
                                 {"BKResetMap", "resetMapElement:"},
                                 {"BKAddPlace", "addMarkerToMapElement:"},
                                 {nullptr, nullptr},
                                 {"BKMapShowLinesTitle", "toggleMarkerLinesForMapElement:"},
                                 {"BKReturnToStart", "toggleReturnToStartForMapElement:"},
                                 {"BKStraightLinesItem", "toggleUseStraightLinesForMapElement:"},
                                 {"BKMapTitleItem", "toggleTitleForMapElement:"},
                                 {"BKCompassItem", "toggleCompassForMapElement:"},
                                 {"BKPlaceNamesItem", "toggleMarkerTextForMapElement:"},
                                 {"BKRegionNamesItem", "toggleRegionTextForMapElement:"},
                                 {"BKTextureItem", "toggleTextureAndShadowsForMapElement:"}};
constexpr Entry kMarkerEntries[] = {{"BKRemovePlace", "removeSelectedMapMarker:"},
                                    {"BKMovePlaceLabel", "moveSelectedMapMarkerLabel:"}};
constexpr Entry kRegionEntries[] = {{"BKMoveRegionLabel", "moveSelectedRegionLabel:"},
                                    {"BKAddPlace", "addMarkerToMapElement:"}};

template <size_t N>
Ref<NSMenu> menuOf(const char *title, const Entry (&entries)[N], NSObject *target, NSMenu *menu = nullptr)
{
    Ref<NSMenu> out = menu ? Ref<NSMenu>(menu) : makeRef<NSMenu>(NSString::stringWithUTF8String(title));
    for (const Entry &e : entries) {
        if (!e.titleKey) {
            out->addItem(NSMenuItem::separatorItem());
            continue;
        }
        auto item = makeRef<NSMenuItem>(KRBookLocalized(e.titleKey), SEL(e.action), NSString::string());
        item->setTarget(target);
        out->addItem(item);
    }
    return out;
}

NSMenu *bookSubmenu()
{
    NSMenu *main = NSApp ? NSApp->mainMenu() : nullptr;
    NSMenuItem *entry = main ? main->itemWithTag(KRBookController::kBookMenuTag) : nullptr;
    return entry ? entry->submenu() : nullptr;
}

}  // namespace

// The commands the contextual menus and the book entries send to the editor.
KR_METHODS(KRBookController)
{
    cls.addMethod("addPage:", &KRBookController::addPage);
    cls.addMethod("removePage:", &KRBookController::removePage);
    cls.addMethod("autoflow:", &KRBookController::autoflow);
    cls.addMethod("cleanupBook:", &KRBookController::cleanupBook);
    cls.addMethod("moveSelectionToFront:", &KRBookController::moveSelectionToFront);
    cls.addMethod("sendSelectionToBack:", &KRBookController::sendSelectionToBack);
    cls.addMethod("toggleMirrorImage:", &KRBookController::toggleMirrorImage);
    cls.addMethod("trashAction:", &KRBookController::trashAction);
    cls.addMethod("editImages:", &KRBookController::editImages);
    cls.addMethod("toggleCropMarks:", &KRBookController::toggleCropMarks);
    cls.addMethod("toggleColorSoftProofing:", &KRBookController::toggleColorSoftProofing);
    cls.addMethod("toggleDoubleSided:", &KRBookController::toggleDoubleSided);
}

void KRBookController::makeContextualMenus()
{
    menuOf("Book", kBookEntries, this, mBookContextualMenu.get());
    mCalendarContextualMenu = menuOf("Calendar", kCalendarEntries, this);
    mCutSheetContextualMenu = menuOf("CutSheet", kCutSheetEntries, this);
    mElementContextualMenu = menuOf("Element", kElementEntries, this);
    mMapElementContextualMenu = menuOf("Map", kMapEntries, this);
    mMapMarkerContextualMenu = menuOf("MapMarker", kMarkerEntries, this);
    mMapRegionContextualMenu = menuOf("MapRegion", kRegionEntries, this);
}

bool KRBookController::validateMenuItem(NSMenuItem *item)
{
    if (!item || !item->action()) return false;
    KRPage *page = currentPage();
    const KRPage::Elements *selection = page ? &page->selection() : nullptr;
    KRPageElement *first = selection && !selection->empty() ? selection->front().get() : nullptr;
    const MenuState state{this, book(), page, selection, first, mapOf(first)};

    const std::string_view action = item->action().name();
    if (action == "trashAction:") {
        // The shelf's photos are removed from the album while it shows; page elements are deleted.
        const bool elements = state.selected();
        item->setTitle(elements ? KRBookLocalized("BKDeletePhoto")
                                : StringUtil::stringFromTable("Archive"_ns, "RemoveFromAlbum"_ns));
        return elements;
    }
    auto found = validations().find(action);
    if (found == validations().end()) return false;
    if (found->second.checked) item->setState(found->second.checked(state) ? NSOnState : NSOffState);
    return found->second.available(state);
}

NSMenu *KRBookController::bookViewContextualMenu() const
{
    KRBook *project = book();
    if (project && project->isCalendarProduct()) return mCalendarContextualMenu.get();
    if (project && project->isCardProduct()) return mCardContextualMenu.get();
    if (project && project->isCutSheetProduct()) return mCutSheetContextualMenu.get();
    return mBookContextualMenu.get();
}

bool KRBookController::pagePointForWindowPoint(NSPoint windowPoint, NSPoint &pagePoint, CGFloat &scale) const
{
    KRBookView *view = bookView();
    KRPageView *pageView = view && currentPage() ? view->pageViewForPage(mCurrentPage.get()) : nullptr;
    if (!pageView) return false;
    pagePoint = pageView->convertPoint(windowPoint, nullptr);
    scale = pageView->localDrawingScale();
    return true;
}

BookMapRegion *KRBookController::regionAtWindowPoint(KRMapElement *map, NSPoint windowPoint) const
{
    NSPoint point;
    CGFloat scale = 1;
    if (!map || !pagePointForWindowPoint(windowPoint, point, scale)) return nullptr;
    const NSPoint lonLat = map->mapCoordinatesForPixelPoint(point, scale);
    return KRMapRegionRegistry::installed().regionContainingLatitude(lonLat.y, lonLat.x, false);
}

NSMenu *KRBookController::elementContextualMenu(NSPoint windowPoint)
{
    mContextualMenuMousePoint = windowPoint;
    KRMapElement *map = selectedMapElement();
    if (!map) return mElementContextualMenu.get();
    if (map->selectedMarker()) return mMapMarkerContextualMenu.get();
    if (regionAtWindowPoint(map, windowPoint)) return mMapRegionContextualMenu.get();
    return mMapElementContextualMenu.get();
}

KRMapElement *KRBookController::selectedMapElement() const
{
    KRPage *page = currentPage();
    return page && !page->selection().empty() ? mapOf(page->selection().front().get()) : nullptr;
}

void KRBookController::loadEditMenuItems()
{
    KRBook *project = book();
    if (project && (project->isCalendarProduct() || project->isCardProduct() || project->isCutSheetProduct())) {
        unloadEditMenuItems();
        return;
    }
    NSMenu *submenu = bookSubmenu();
    if (!submenu || submenu->itemWithTag(kFirstBookEntryTag) || !mBookContextualMenu ||
        mBookContextualMenu->numberOfItems() < 2)
        return;
    // A submenu shorter than the entries' place takes them at its end.
    NSInteger position = std::min<NSInteger>(9, submenu->numberOfItems());
    for (NSInteger i = 0; i < 2; ++i) {
        NSMenuItem *model = mBookContextualMenu->itemAtIndex(i);
        auto copy = makeRef<NSMenuItem>(model->title(), model->action(), NSString::string());
        copy->setTarget(this);
        copy->setTag(kFirstBookEntryTag + i);
        submenu->insertItem(copy, position++);
    }
    Ref<NSMenuItem> separator = NSMenuItem::separatorItem();
    separator->setTag(kBookSeparatorTag);
    submenu->insertItem(separator, position);
}

void KRBookController::unloadEditMenuItems()
{
    NSMenu *submenu = bookSubmenu();
    if (!submenu || !submenu->itemWithTag(kFirstBookEntryTag)) return;
    for (NSInteger tag : {kFirstBookEntryTag, kSecondBookEntryTag, kBookSeparatorTag})
        if (NSMenuItem *item = submenu->itemWithTag(tag)) submenu->removeItem(item);
}

void KRBookController::toggleCropMarks(const id &)
{
    KRBook *project = book();
    if (!project) return;
    project->setCropMarksEnabled(!project->cropMarksEnabled());
    if (mCropMarksToolbarItem) mCropMarksToolbarItem->setState(project->cropMarksEnabled() ? NSOnState : NSOffState);
    if (KRBookView *view = bookView()) view->updateDisplay();
}

void KRBookController::toggleColorSoftProofing(const id &)
{
    KRBook *project = book();
    if (!project) return;
    project->setSoftProofingEnabled(!project->softProofingEnabled());
    if (mPrintPreviewToolbarItem)
        mPrintPreviewToolbarItem->setState(project->softProofingEnabled() ? NSOnState : NSOffState);
    if (KRBookView *view = bookView()) view->updateDisplay();
}
