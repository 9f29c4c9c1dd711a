// The editor's selection (the current page's selected elements), its copy,
// cut and paste through the general pasteboard, and the delete command.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/BookHosts.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRBookOverlayView.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Album/Album.h"
#include "model/KRPhotoList.h"
#include "Book/Editor/KRBookStrings.h"
#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "Utils/StringUtil.h"
#include "support/Bundles.h"
#include "ui/controls/ArchiveControllerHost.h"

#include <algorithm>
#include <memory>

namespace {

// The element dictionaries a pasteboard value holds; empty for anything else.
std::vector<Ref<NSDictionary>> elementDictionaries(const id &plist)
{
    std::vector<Ref<NSDictionary>> out;
    auto *array = kr_cast<NSArray>(plist.get());
    if (!array) return out;
    for (NSUInteger i = 0; i < array->count(); ++i)
        if (auto dict = kr_cast<NSDictionary>(array->objectAtIndex(i))) out.push_back(dict);
    if (out.size() != array->count()) out.clear();
    return out;
}

// The filler's text without "BookDefaultText": conventional pseudo-Latin, 1036 characters.
constexpr const char *kFillerText =
    "Lorem ipsum dolor sit amet, consectetuer adipiscing elit. Sed diam nonummy nibh euismod tincidunt ut "
    "laoreet dolore magna aliquam erat volutpat. Ut wisi enim ad minim veniam, quis nostrud exerci tation "
    "ullamcorper suscipit lobortis nisl ut aliquip ex ea commodo consequat. Duis autem vel eum iriure "
    "dolor in hendrerit in vulputate velit esse molestie consequat, vel illum dolore eu feugiat nulla "
    "facilisis at vero eros et accumsan et iusto odio dignissim qui blandit praesent luptatum zril "
    "delenit augue duis dolore te feugait nulla facilisi. Nam liber tempor cum soluta nobis eleifend "
    "option congue nihil imperdiet doming id quod mazim placerat facer possim assum. Typi non habent "
    "claritatem insitam; est usus legentis in iis qui facit eorum claritatem. Investigationes "
    "demonstraverunt lectores legere me lius quod ii legunt saepius. Claritas est etiam processus "
    "dynamicus, qui sequitur mutationem consuetudium lectorum. Mirum est notare quam littera gothica, "
    "quam nunc putamus parum claram, anteposuerit litterarum formas humanitatis.";

}  // namespace

KR_METHODS(KRBookController)
{
    cls.addMethod("fillAllTextFields:", &KRBookController::fillAllTextFields);
    cls.addMethod("fillUserTextFields:", &KRBookController::fillUserTextFields);
    cls.addMethod("showCustomControls:", &KRBookController::showCustomControls);
}

KRSelectionList *KRBookController::retrieveSelection()
{
    if (!mCurrentSelection) {
        mCurrentSelection = KRSelectionListNew();
        if (KRPage *page = currentPage())
            for (const auto &e : page->selection()) {
                if (!e->canCreateHole()) continue;
                KRPageElement *hole = e->holeElement();
                if (KRPhotoInfo *photo = hole ? KRPhotoInfoFromObject(hole->photoInfo()) : nullptr)
                    KRSelectionListAddSelectable(mCurrentSelection, photo);
            }
        // No photo frame selected: the photos selected on the shelf, when it is up.
        KRUnplacedPhotoView *shelf = activePhotoShelf();
        if (KRSelectionListCount(mCurrentSelection) == 0 && shelf && book() && !book()->thumbViewShowing()) {
            std::unique_ptr<KRPhotoList, void (*)(KRPhotoList *)> photos(shelf->selectedPhotos(), KRPhotoListDelete);
            for (int32_t i = 0; photos && i < KRPhotoListCount(photos.get()); ++i)
                KRSelectionListAddSelectable(mCurrentSelection, KRPhotoListPhotoAtIndex(photos.get(), i));
        }
    }
    return KRSelectionListNewCopy(mCurrentSelection);
}

void KRBookController::clearSelection(bool updateToolbar)
{
    if (mCurrentSelection) KRSelectionListDelete(mCurrentSelection);
    mCurrentSelection = nullptr;
    if (KRBookOverlayView *overlay = bookView() ? bookView()->overlayView() : nullptr) overlay->clearAlignmentHints();
    if (updateToolbar) _updateToolbarUI();
}

// The photo-adjustment button serves a selection that begins with a photo.
void KRBookController::_updateToolbarUI()
{
    if (!mElementAdjustToolbarItem) return;
    KRPage *page = currentPage();
    mElementAdjustToolbarItem->setEnabled(page && !page->selection().empty() &&
                                          page->selection().front()->canCreateHole());
}

void KRBookController::selectionChanged(bool notify)
{
    // A cut sheet's theme and frame menus follow the page's background.
    if (mProductType == kCutSheetProduct) {
        _populateThemesMenu();
        _populateAlternateElementsMenu(currentBackgroundDesign());
    }
    clearSelection(false);
    if (notify && mInspector) resetInspector(false);
    KRPage *page = currentPage();
    if (!page || page->selection().empty() || !page->selection().front()->canCreateHole())
        BookAdjustmentPanel::shared().closePanel();
    _updateToolbarUI();
    // The map panel edits the selected map, and goes when there is none.
    if (mMapHUD) {
        if (selectedMapElement()) mMapHUD->update();
        else mMapHUD->closePanel();
    }
    mSelectedImageEffectPreview = nullptr;
    _updateImageEditHUD();
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller()); window && notify) window->selectionChanged();
}

void KRBookController::clearPageSelection()
{
    KRPage *page = currentPage();
    if (!page || page->selection().empty()) return;
    if (mMapHUD) mMapHUD->closePanel();
    tearDownEditing();
    page->clearSelection();
    clearSelection(true);
    if (KRBookView *view = bookView()) view->updateDisplayForPage(page);
}

void KRBookController::clearUnplacedPhotosSelection()
{
    // The shelf drops its selection as it takes the album again.
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) {
        shelf->clearSelectionAndNotify(false);
        shelf->resetCells();
    }
    toggleCardPlacardVisible();
    clearSelection(true);
}

KRUnplacedPhotoView *KRBookController::activePhotoShelf() const
{
    return dynamic_cast<KRUnplacedPhotoView *>(mActiveUnplacedPhotosView.get());
}

void KRBookController::removeSelectedUnplacedPhotos()
{
    KRUnplacedPhotoView *shelf = activePhotoShelf();
    KRBook *project = book();
    BookAlbum *owner = project ? project->album() : nullptr;
    if (!shelf || !owner) return;
    std::unique_ptr<KRPhotoList, void (*)(KRPhotoList *)> photos(shelf->selectedPhotos(), KRPhotoListDelete);
    if (!photos || KRPhotoListCount(photos.get()) == 0) return;
    registerUndoForRemovePhotosFromAlbum(photos.get());
    std::vector<Key> keys;
    for (int32_t i = 0; i < KRPhotoListCount(photos.get()); ++i)
        if (KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos.get(), i)) keys.push_back(photo->key());
    {
        KRLibraryTransaction transaction(owner->db(), true);
        owner->removeWithArray(keys);
    }
    if (KRBookView *view = bookView()) view->updateDisplay();
    shelf->resetCells();
}

void KRBookController::selectAll()
{
    clearUnplacedPhotosSelection();
    KRPage *page = currentPage();
    if (!page) return;
    page->selectAll();
    if (KRBookView *view = bookView()) view->updateDisplayForPage(page);
}

void KRBookController::selectNone()
{
    clearPageSelection();
    clearUnplacedPhotosSelection();
    if (KRBookView *view = bookView()) view->updateDisplay();
}

void KRBookController::copy(const id &)
{
    KRPage *page = currentPage();
    if (!page || page->selection().empty()) return;
    auto elements = NSMutableArray::array();
    for (const auto &e : page->selection()) {
        auto dict = NSMutableDictionary::dictionary();
        e->encodeWithDictionary(dict);
        elements->addObject(dict);
    }
    Ref<NSPasteboard> board = NSPasteboard::generalPasteboard();
    board->declareTypes(NSArray::arrayWithObject(NSStringPboardType.str()), this);
    board->setPropertyList(elements, NSStringPboardType.str());
}

void KRBookController::cut(const id &sender)
{
    KRPage *page = currentPage();
    if (!page || page->selection().empty()) return;
    copy(sender);
    registerUndoForPage(page, KRBookLocalized("BKCutPageElement"));
    const KRPage::Elements cutOut = page->selection();
    page->removeElements(cutOut);
    page->clearSelection();
    clearSelection(true);
    if (KRBookView *view = bookView()) view->updateDisplayForPage(page);
}

// Ordinary text, nothing, or an empty list pastes nothing and records nothing.
void KRBookController::paste(const id &)
{
    KRPage *page = currentPage();
    if (!page) return;
    const std::vector<Ref<NSDictionary>> dicts =
        elementDictionaries(NSPasteboard::generalPasteboard()->propertyListForType(NSStringPboardType.str()));
    if (dicts.empty()) return;
    page->clearSelection();
    clearSelection(true);
    registerUndoForPage(page, KRBookLocalized("BKPastePageElement"));
    for (const auto &dict : dicts)
        if (Ref<KRPageElement> e = KRPageElement::loadElementFromDict(dict, page, "NSPasteboard"_ns, nullptr)) {
            page->addElement(e, true);
            page->addToSelection(e);
        }
    if (KRBookView *view = bookView()) view->updateDisplayForPage(page);
}

// Nothing selected on an inside page of a book: the page goes, after a
// confirmation unless the command key is held.
void KRBookController::askToRemovePage()
{
    if (IsCommandKeyDown()) {
        removePage(nullptr);
        return;
    }
    KRBookView *view = bookView();
    NSWindow *window = view ? view->window() : nullptr;
    if (!window) return;
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(KRBookLocalized("BKRemovePageWarning"), KRBookLocalized("OK"),
                                                       KRBookLocalized("Cancel"), nullptr,
                                                       KRBookLocalized("BKRemovePageWarningMsg"));
    KRWeak<KRBookController> self(this);
    alert->beginSheetModalForWindow(window, [self](NSInteger returnCode) {
        if (Ref<KRBookController> editor = self.strong()) editor->_removePageSheetCompleted(returnCode);
    });
}

void KRBookController::trashAction(const id &)
{
    KRPage *page = currentPage();
    KRBook *project = book();
    if (!page || !project) return;
    if (KRUnplacedPhotoView *shelf = activePhotoShelf();
        shelf && !project->thumbViewShowing() && shelf->countPrimarySelected() > 0) {
        removeSelectedUnplacedPhotos();
        selectNone();
        return;
    }
    if (page->selection().empty()) {
        if (!page->isCoverPage() && project->isBookProduct()) askToRemovePage();
        return;
    }
    // Both entries are one undo step: the page and the scrap page its photos go to.
    registerUndoForPage(page, KRBookLocalized("BKDeletePhoto"));
    registerUndoForPage(project->scrapAreaPage(), KRBookLocalized("BKDeletePhoto"));
    deleteElements(page->selection());
}

void KRBookController::deleteElements(const std::vector<Ref<KRPageElement>> &given)
{
    KRPage *page = currentPage();
    if (!page) return;
    // The list may be the page's own selection, which clearing the selection empties.
    const std::vector<Ref<KRPageElement>> elements = given;
    page->clearSelection();
    clearSelection(true);
    for (size_t i = 0; i < elements.size(); ++i) {
        const Ref<KRPageElement> &e = elements[i];
        if (e->isArtElement() && e->elementIsBranding()) {
            toggleIncludeBranding(id(this));
            continue;
        }
        page->removeElement(e, i + 1 == elements.size());
        if (auto *cell = dynamic_cast<KRCalendarElementCell *>(e->sourceElement())) {
            cell->showCaptionText(false);
            cell->setCaptionText(nullptr);
            cell->removeDropZoneElement();
        }
    }
    tearDownEditing();
    rebuildShelfView(nullptr);
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller())) window->selectionChanged();
}

void KRBookController::fillAllTextFields(const id &) { runTextFlexer(true); }
void KRBookController::fillUserTextFields(const id &) { runTextFlexer(false); }

void KRBookController::runTextFlexer(bool all)
{
    KRBook *project = book();
    if (!project) return;
    Ref<NSString> text = NSUserDefaults::standardUserDefaults()->stringForKey("BookDefaultText"_ns);
    if (!text || text->length() == 0) text = NSString::stringWithUTF8String(kFillerText);
    if (Ref<NSString> pasted = NSPasteboard::generalPasteboard()->stringForType(NSStringPboardType.str()))
        text = NSString::stringWithFormat("%@ %@"_ns, pasted, text);
    for (const auto &element : project->allTextElements(false)) {
        auto *field = dynamic_cast<KRTextElement *>(element.get());
        if (field && (all || field->requiresUserEdit())) field->fillElementWithString(text, true);
    }
}

void KRBookController::showCustomControls(const id &)
{
    if (!mInspector) {
        mInspector = makeRef<KRBookInspector>();
        KRBuildBookInspectorLayout(mInspector.get());
        mInspector->setController(this);
    }
    mInspector->setTargetPage(currentPage(), true);
}

void KRBookController::resetInspector(bool makeVisible)
{
    if (!mInspector || !(mInspector->isVisible() || makeVisible)) return;
    KRPage *page = currentPage();
    if (page && !page->selection().empty())
        mInspector->setTargetElement(page->selection().back().get(), makeVisible);
    else
        mInspector->setTargetPage(page, makeVisible);
}

// ---- The main window's status line while the editor shows

// "N photos" (items when the album shows movies) of the project's album,
// followed by the count of the photos selected in the editor; empty while
// the program quits.
Ref<NSString> KRBookController::updateStatus()
{
    ArchiveControllerApplication *application = ArchiveControllerGetApplication();
    if (application && application->isQuitting()) return ""_ns;
    BookAlbum *shown = album();
    if (!shown) return ""_ns;
    const uint64_t visible = uint64_t(std::max<int32_t>(0, shown->visibleCount()));
    std::unique_ptr<KRSelectionList, void (*)(KRSelectionList *)> selection(retrieveSelection(), KRSelectionListDelete);
    std::unique_ptr<KRPhotoList> photos(selection ? selection->newFilteredPhotoList(0, true, true, true, false)
                                                  : nullptr);
    const uint64_t selected = photos ? uint64_t(photos->count()) : 0;
    const Ref<NSString> format =
        StringUtil::localizedFormatString(shown->visibleMovieCount() != 0 ? "Item"_ns : "Photo"_ns, visible);
    const Ref<NSString> selectedText = StringUtil::localizedCountString("Selection"_ns, selected);
    const Ref<NSString> totalText = StringUtil::localizedCountString("Total"_ns, 0);
    // The form for none ("No photos") has no place for the count.
    if (visible == 0) return NSString::localizedStringWithFormat(format, selectedText, totalText);
    return NSString::localizedStringWithFormat(format, thousandSeparatorFormattedNumber(visible), selectedText,
                                               totalText);
}
