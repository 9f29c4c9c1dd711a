// The editor's selection (the current page's selected elements), its copy,
// cut and paste through the general pasteboard, and the delete command.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/BookHosts.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Editor/KRBookStrings.h"
#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSPasteboard.h"
#include "support/Bundles.h"
#include "ui/controls/ArchiveControllerHost.h"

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

}  // namespace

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
    }
    return KRSelectionListNewCopy(mCurrentSelection);
}

void KRBookController::clearSelection(bool)
{
    if (mCurrentSelection) KRSelectionListDelete(mCurrentSelection);
    mCurrentSelection = nullptr;
}

void KRBookController::selectionChanged(bool notify)
{
    clearSelection(false);
    if (!selectedPhoto()) BookAdjustmentPanel::shared().closePanel();
    mSelectedImageEffectPreview = nullptr;
    _updateImageEditHUD();
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller()); window && notify) window->selectionChanged();
}

void KRBookController::clearPageSelection()
{
    KRPage *page = currentPage();
    if (!page || page->selection().empty()) return;
    tearDownEditing();
    page->clearSelection();
    clearSelection(true);
    if (KRBookView *view = bookView()) view->updateDisplayForPage(page);
}

void KRBookController::clearUnplacedPhotosSelection() { clearSelection(true); }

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
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller())) window->selectionChanged();
}
