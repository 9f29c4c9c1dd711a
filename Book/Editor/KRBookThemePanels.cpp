// The editor's five theme sheets (book, calendar, card, cut sheet,
// slideshow): their tables and card matrix, the category lists, previews,
// the reading of the choice and the OK and Cancel buttons. The same sheets
// serve a new project (the main window resets and runs them with its own
// completion) and the theme change of the open project (selectTheme).
#include "Book/Editor/KRBookController.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Album/Views/AddAlbum.h"
#include "Book/Editor/KRBookPreviewController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Utils/PhotoDate.h"
#include "Book/Editor/Views/KRThemeSelectionCell.h"
#include "Book/Project/KRBook.h"
#include "Book/Theme/KRTemplate.h"
#include "Book/Theme/KRTemplateDataInspector.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Foundation/NSNotification.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/SmallViews.h"

#include <memory>

KR_METHODS(KRBookController)
{
    cls.addMethod("selectTheme:", &KRBookController::selectTheme);
    cls.addMethod("quickSelectTheme:", &KRBookController::quickSelectTheme);
    cls.addMethod("_selectThemeCompleted:returnCode:contextInfo:", &KRBookController::_selectThemeCompleted);
    cls.addMethod("bookCategorySelectionDidChange:", &KRBookController::bookCategorySelectionDidChange);
    cls.addMethod("calendarCategorySelectionDidChange:", &KRBookController::calendarCategorySelectionDidChange);
    cls.addMethod("cardCategorySelectionDidChange:", &KRBookController::cardCategorySelectionDidChange);
    cls.addMethod("cutSheetCategorySelectionDidChange:", &KRBookController::cutSheetCategorySelectionDidChange);
    cls.addMethod("updateThemePreview:", &KRBookController::updateThemePreview);
    cls.addMethod("updateCalendarThemePreview:", &KRBookController::updateCalendarThemePreview);
    cls.addMethod("updateSlideshowThemePreview:", &KRBookController::updateSlideshowThemePreview);
    cls.addMethod("updateCutSheetThemeControls:", &KRBookController::updateCutSheetThemeControls);
    cls.addMethod("updateCardThemeMatrix:", &KRBookController::updateCardThemeMatrix);
    cls.addMethod("handleThemeSelection:", &KRBookController::handleThemeSelection);
    cls.addMethod("cancelThemeSelection:", &KRBookController::cancelThemeSelection);
    cls.addMethod("handleCalendarThemeSelection:", &KRBookController::handleCalendarThemeSelection);
    cls.addMethod("cancelCalendarThemeSelection:", &KRBookController::cancelCalendarThemeSelection);
    cls.addMethod("handleCardThemeSelection:", &KRBookController::handleCardThemeSelection);
    cls.addMethod("cancelCardThemeSelection:", &KRBookController::cancelCardThemeSelection);
    cls.addMethod("handleCutSheetThemeSelection:", &KRBookController::handleCutSheetThemeSelection);
    cls.addMethod("cancelCutSheetThemeSelection:", &KRBookController::cancelCutSheetThemeSelection);
    cls.addMethod("customizeCutSheetProject:", &KRBookController::customizeCutSheetProject);
    cls.addMethod("handleSlideshowThemeSelection:", &KRBookController::handleSlideshowThemeSelection);
    cls.addMethod("cancelSlideshowThemeSelection:", &KRBookController::cancelSlideshowThemeSelection);
    cls.addMethod("showThemeInspector:", &KRBookController::showThemeInspector);
    cls.addMethod("handleThemeFlexer:", &KRBookController::handleThemeFlexer);
}

namespace {

constexpr int kCardTableColumns = 3;
constexpr int kCardMatrixColumns = 4;
constexpr int kBookAlbumGroup = 16384;
constexpr const char *kCompletion = "_selectThemeCompleted:returnCode:contextInfo:";

Ref<NSString> ns(const char *text) { return NSString::stringWithUTF8String(text); }

// A bundle's own text of a key, " " when it has none.
Ref<NSString> themeText(const Ref<CachedBundle> &bundle, const char *key)
{
    return bundle ? bundle->localizedStringForKey(ns(key), " "_ns, nullptr) : " "_ns;
}

// The image a theme's text of the key names; nil when the resource is missing.
Ref<NSImage> themeImage(const Ref<CachedBundle> &bundle, const char *key)
{
    return KRTemplate::imageForThemeKey(bundle, key);
}

// The display name, marked when a newer version is listed (" *U*") or the theme is new (" *N*").
Ref<NSString> markedThemeName(const Ref<CachedBundle> &bundle)
{
    Ref<NSString> name = themeText(bundle, "ThemeName");
    if (!bundle) return name;
    if (bundle->status() == CachedBundle::kStatusNeedsUpdate) return name->stringByAppendingString(" *U*"_ns);
    if (bundle->status() == CachedBundle::kStatusNew) return name->stringByAppendingString(" *N*"_ns);
    return name;
}

Ref<CachedBundle> bundleAt(const Ref<NSArray> &list, NSInteger index)
{
    if (!list || index < 0 || static_cast<NSUInteger>(index) >= list->count()) return nullptr;
    return kr_cast<CachedBundle>(list->objectAtIndex(static_cast<NSUInteger>(index)));
}

Ref<NSString> firstCategory(Ref<NSArray> (*categories)())
{
    Ref<NSArray> list = categories();
    return list && list->count() ? kr_cast<NSString>(list->objectAtIndex(0)) : nullptr;
}

NSInteger listCount(const Ref<NSArray> &list) { return list ? static_cast<NSInteger>(list->count()) : 0; }

// Reload, then row 0 when the table has rows.
void reloadSelectingFirstRow(NSTableView *table)
{
    if (!table) return;
    table->reloadData();
    if (table->numberOfRows() > 0) table->selectRow(0, false);
}

}  // namespace

// ---- Panels

NSPanel *KRBookController::themePanel()
{
    if (!loadNibDone()) loadNib();
    return mThemePanel.get();
}

NSPanel *KRBookController::calendarThemePanel()
{
    themePanel();
    return mCalendarThemePanel.get();
}

NSPanel *KRBookController::cardThemePanel()
{
    themePanel();
    return mCardThemePanel.get();
}

NSPanel *KRBookController::cutSheetThemePanel() { return mCutSheetThemePanel.get(); }

NSPanel *KRBookController::slideshowThemePanel() { return mSlideshowThemePanel.get(); }

int KRBookController::productTypeForThemePanel(NSWindow *panel) const
{
    if (!panel) return kBookProduct;
    if (panel == mCardThemePanel.get()) return kCardProduct;
    if (panel == mCalendarThemePanel.get()) return kCalendarProduct;
    if (panel == mCutSheetThemePanel.get()) return kCutSheetProduct;
    return kBookProduct;
}

// ---- The lists

bool KRBookController::bookCategoryIsHardcover() const
{
    if (!mBookSizePopup) return false;
    return mBookSizePopup->indexOfSelectedItem() < mBookSizePopup->indexOfItem(mSoftcoverMenuItem.get());
}

bool KRBookController::bookCategoryIsWirebound() const
{
    if (!mBookSizePopup || !mWireboundMenuItem) return false;
    return mBookSizePopup->indexOfSelectedItem() > mBookSizePopup->indexOfItem(mWireboundMenuItem.get());
}

Ref<NSArray> KRBookController::cardThemes() const
{
    Ref<NSString> category = mCardTypePopup ? mCardTypePopup->titleOfSelectedItem() : nullptr;
    Ref<NSArray> keywords = category ? KRTemplate::keywordsForCardCategory(category) : nullptr;
    const NSInteger row = mCardKeywordTable ? mCardKeywordTable->selectedRow() : -1;
    if (!keywords || row < 0 || row >= listCount(keywords)) return nullptr;
    return KRTemplate::availableThemesForCardCategory(category,
                                                      kr_cast<NSString>(keywords->objectAtIndex(static_cast<NSUInteger>(row))));
}

Ref<NSArray> KRBookController::themesForTable(NSTableView *table) const
{
    if (!table) return nullptr;
    if (table == mThemeTable.get()) {
        Ref<NSString> category = mBookSizePopup ? mBookSizePopup->titleOfSelectedItem() : nullptr;
        if (!category) return nullptr;
        return bookCategoryIsHardcover() ? KRTemplate::availableThemesForHardcoverCategory(category)
                                         : KRTemplate::availableThemesForSoftcoverCategory(category);
    }
    if (table == mCalendarThemeTable.get())
        return KRTemplate::availableThemesForCalendarCategory(firstCategory(&KRTemplate::calendarThemeCategories));
    if (table == mCutSheetThemeTable.get())
        return KRTemplate::availableThemesForCutSheetCategory(firstCategory(&KRTemplate::cutSheetThemeCategories));
    if (table == mSlideshowThemeTable.get())
        return KRTemplate::availableThemesForSlideshowCategory(firstCategory(&KRTemplate::slideshowThemeCategories));
    if (table == mCardThemeTable.get()) return cardThemes();
    if (table == mCardKeywordTable.get()) {
        Ref<NSString> category = mCardTypePopup ? mCardTypePopup->titleOfSelectedItem() : nullptr;
        return category ? KRTemplate::keywordsForCardCategory(category) : nullptr;
    }
    return nullptr;
}

Ref<CachedBundle> KRBookController::themeAtSelectedRow(NSTableView *table) const
{
    const NSInteger row = table ? table->selectedRow() : -1;
    return bundleAt(themesForTable(table), row < 0 ? 0 : row);
}

void KRBookController::selectThemeRow(NSTableView *table, const Ref<CachedBundle> &bundle)
{
    Ref<NSArray> list = themesForTable(table);
    NSInteger row = 0;
    Ref<NSString> path = bundle ? bundle->bundlePath() : nullptr;
    for (NSInteger i = 0; path && i < listCount(list); ++i)
        if (Ref<CachedBundle> listed = bundleAt(list, i); listed && path->isEqualToString(listed->bundlePath())) row = i;
    if (table->numberOfRows() > 0) {
        table->selectRow(row, false);
        table->scrollRowToVisible(row);
    }
}

// ---- Data source and delegate

NSInteger KRBookController::numberOfRowsInTableView(NSTableView *table)
{
    const NSInteger count = listCount(themesForTable(table));
    if (table == mCardThemeTable.get()) return (count + kCardTableColumns - 1) / kCardTableColumns;
    return count;
}

id KRBookController::tableViewObjectValueForTableColumn(NSTableView *table, NSTableColumn *column, NSInteger row)
{
    Ref<NSString> identifier = column ? kr_cast<NSString>(column->identifier()) : nullptr;
    Ref<NSArray> list = themesForTable(table);
    if (table == mCardKeywordTable.get()) return row >= 0 && row < listCount(list) ? list->objectAtIndex(static_cast<NSUInteger>(row)) : nullptr;
    Ref<CachedBundle> theme;
    if (table == mCardThemeTable.get()) {
        const NSInteger position = table->columnWithIdentifier(id(identifier));
        if (position < 0) return nullptr;
        theme = bundleAt(list, row * kCardTableColumns + position);
    } else {
        theme = bundleAt(list, row);
    }
    if (!theme) return nullptr;
    if (table == mCardThemeTable.get() || (identifier && identifier->isEqualToString("icon"_ns)))
        return themeImage(theme, "ThemeIcon");
    if (identifier && identifier->isEqualToString("name"_ns)) return markedThemeName(theme);
    return nullptr;
}

void KRBookController::tableViewSelectionDidChange(NSNotification *notification)
{
    auto *table = notification ? kr_cast<NSTableView>(notification->object().get()) : nullptr;
    if (!table) return;
    if (table == mThemeTable.get()) updateThemePreview(nullptr);
    else if (table == mCalendarThemeTable.get()) updateCalendarThemePreview(nullptr);
    else if (table == mCutSheetThemeTable.get()) {
        if (KRBookPreviewController *preview = themePreviewBookController()) preview->themeSelectionChanged(id(table));
        else updateCutSheetThemeControls(nullptr);
    }
    else if (table == mSlideshowThemeTable.get()) updateSlideshowThemePreview(nullptr);
    else if (table == mCardKeywordTable.get()) {
        updateCardThemeMatrix(nullptr);
        if (mCardThemeMatrix) mCardThemeMatrix->selectCellAtRow(0, 0);
    }
}

// ---- Category changes

void KRBookController::bookCategorySelectionDidChange(const id &)
{
    Ref<CachedBundle> matching;
    KRBook *project = book();
    if (project && project->bookTemplate() && mBookSizePopup)
        matching = KRTemplate::matchingBundleForCategory(mBookSizePopup->titleOfSelectedItem(), bookCategoryIsHardcover(),
                                                         project->bookTemplate()->themeBundle());
    if (!mThemeTable) return;
    mThemeTable->setDividerLocationAfterRow(-1);
    mThemeTable->reloadData();
    selectThemeRow(mThemeTable.get(), matching);
    updateThemePreview(nullptr);
}

void KRBookController::calendarCategorySelectionDidChange(const id &)
{
    if (mCalendarThemeTable) mCalendarThemeTable->reloadData();
    updateCalendarThemePreview(nullptr);
}

void KRBookController::cutSheetCategorySelectionDidChange(const id &) { updateCutSheetThemeControls(nullptr); }

void KRBookController::cardCategorySelectionDidChange(const id &)
{
    reloadSelectingFirstRow(mCardKeywordTable.get());
    if (mCardThemeMatrix) mCardThemeMatrix->selectCellAtRow(0, 0);
    mPreserveMatrixSelection = true;
    updateCardThemeMatrix(nullptr);
}

// ---- Previews

void KRBookController::updateThemePreview(const id &)
{
    if (!mThemeTable || mThemeTable->selectedRow() < 0) return;
    Ref<CachedBundle> theme = bundleAt(themesForTable(mThemeTable.get()), mThemeTable->selectedRow());
    Ref<NSImage> picture;
    if (bookCategoryIsWirebound()) picture = themeImage(theme, "AlternateThemePreview");
    if (!picture) picture = themeImage(theme, "ThemePreview");
    if (mThemePreview) {
        mThemePreview->setImage(picture);
        mThemePreview->setNeedsDisplay(true);
    }
    if (!mDoubleSidedCheckbox) return;
    Ref<NSString> type = theme ? KRTemplate::productTypeForTheme(theme) : nullptr;
    if (type && type->isEqualToString("HardcoverBook"_ns)) {
        mDoubleSidedCheckbox->setEnabled(true);
    } else {
        mDoubleSidedCheckbox->setState(NSOnState);
        mDoubleSidedCheckbox->setEnabled(false);
    }
}

void KRBookController::updateCalendarThemePreview(const id &)
{
    if (!mCalendarThemeTable || mCalendarThemeTable->selectedRow() < 0 || !mCalendarThemePreview) return;
    mCalendarThemePreview->setImage(themeImage(themeAtSelectedRow(mCalendarThemeTable.get()), "ThemePreview"));
    mCalendarThemePreview->setNeedsDisplay(true);
}

void KRBookController::updateSlideshowThemePreview(const id &)
{
    if (!mSlideshowThemeTable || mSlideshowThemeTable->selectedRow() < 0 || !mSlideshowThemePreview) return;
    mSlideshowThemePreview->setImage(themeImage(themeAtSelectedRow(mSlideshowThemeTable.get()), "ThemePreview"));
    mSlideshowThemePreview->setNeedsDisplay(true);
}

void KRBookController::updateCutSheetThemeControls(const id &)
{
    NSWindow *active = mActiveThemePanel.get();
    mActiveThemePanel = mCutSheetThemePanel.get();
    Ref<KRTemplate> theme = selectedTheme();
    mActiveThemePanel = active;
    if (!theme || !theme->prototype() || !theme->prototype()->isCutSheetProduct()) return;
    cutSheetControls();
    mCutSheetPhotoSizePopup->setHidden(theme->isContactSheet());
    mCutSheetPhotoSizePopupLabel->setHidden(theme->isContactSheet());
    mCutSheetContactSheetControls->setHidden(!theme->isContactSheet());
}

void KRBookController::updateCardThemeMatrix(const id &)
{
    if (mCardThemeTable) mCardThemeTable->reloadData();
    if (!mCardThemeMatrix) return;
    Ref<NSString> category = mCardTypePopup ? mCardTypePopup->titleOfSelectedItem() : nullptr;
    _updateThemeMatrix(mCardThemeMatrix.get(), category, cardThemes(), kCardMatrixColumns);
}

// The photo the card matrix shows through its cells: the project's first
// placed photo in a book album, else the main window's first selected photo
// that is neither a movie nor hidden.
KRPhotoInfo *KRBookController::matrixSamplePhoto()
{
    BookAlbum *current = album();
    if (current && current->isInGroup(kBookAlbumGroup)) {
        KRPhotoList *placed = book() ? book()->allPlacedPhotos() : nullptr;
        return placed && placed->count() ? placed->photoAtIndex(0) : nullptr;
    }
    auto *window = dynamic_cast<ArchiveControllerHost *>(controller());
    KRViewController *display = window ? window->currentDisplay() : nullptr;
    if (!display || display == this) return nullptr;
    std::unique_ptr<KRSelectionList> selection(display->retrieveSelection());
    for (int32_t i = 0; selection && i < selection->count(); ++i) {
        auto *photo = dynamic_cast<KRPhotoInfo *>(selection->selectableAtIndex(i));
        if (photo && !photo->isMovie() && photo->isVisible()) return photo;
    }
    return nullptr;
}

void KRBookController::_updateThemeMatrix(NSMatrix *matrix, const Ref<NSString> &category, const Ref<NSArray> &themes,
                                          int columns)
{
    if (!matrix || columns < 1) return;
    NSWindow *window = matrix->window();
    NSResponder *responder = window ? window->firstResponder() : nullptr;
    KRPhotoInfo *sample = matrixSamplePhoto();
    bool portrait = false;
    if (matrix == mCardThemeMatrix.get() && sample) {
        const CGSize size = sample->imageSize(6, true);
        portrait = size.height > size.width;
    }
    if (NSScrollView *scroll = matrix->enclosingScrollView()) {
        const NSSize visible = scroll->documentVisibleRect().size;
        const CGFloat height = visible.height / 3;
        matrix->setCellSize(NSMakeSize(visible.width / columns - 4, portrait ? height : height - 24));
    }
    mPreserveMatrixSelection = false;
    Ref<NSString> name = book() ? book()->themeName() : nullptr;
    const NSInteger count = listCount(themes);
    matrix->renewRows((count + columns - 1) / columns, columns);
    matrix->sizeToCells();
    NSInteger chosenRow = -1, chosenColumn = -1;
    for (NSInteger r = 0; r < matrix->numberOfRows(); ++r)
        for (NSInteger c = 0; c < columns; ++c) {
            auto *cell = kr_cast<KRThemeSelectionCell>(matrix->cellAtRow(r, c));
            if (!cell) continue;
            Ref<CachedBundle> theme = bundleAt(themes, r * columns + c);
            if (theme && portrait) {
                Ref<NSString> sibling = KRTemplate::siblingNameForTheme(theme);
                if (Ref<CachedBundle> other = sibling ? KRTemplate::themeBundleWithName(sibling) : nullptr) theme = other;
            }
            if (!theme) {
                cell->setImage(nullptr);
                cell->setTitle(nullptr);
                cell->setTheme(nullptr);
                continue;
            }
            cell->setImage(themeImage(theme, matrix == mCardThemeMatrix.get() ? "ThemeIcon" : "ThemePreview"));
            cell->setTitle(markedThemeName(theme));
            if (matrix == mCardThemeMatrix.get()) cell->setPreviewPhoto(sample);
            cell->setTheme(theme);
            cell->setCategory(category);
            if (name && cell->title() && cell->title()->isEqualToString(name)) chosenRow = r, chosenColumn = c;
        }
    if (chosenRow >= 0) matrix->selectCellAtRow(chosenRow, chosenColumn);
    if (window && responder) window->makeFirstResponder(responder);
}

// ---- Resetting for a new project

void KRBookController::resetThemePanel()
{
    themePanel();
    Ref<NSArray> hardcover = KRTemplate::hardcoverThemeCategories();
    if (mBookSizePopup) mBookSizePopup->selectItemAtIndex(listCount(hardcover) < 2 ? 1 : 2);
    bookCategorySelectionDidChange(nullptr);
    reloadSelectingFirstRow(mThemeTable.get());
    if (mThemePanel) placeDoubleSidedCheckbox(mThemePanel->contentView(), kThemeDoubleSidedFrame);
    updateThemePreview(nullptr);
}

void KRBookController::resetCalendarThemePanel()
{
    calendarThemePanel();
    calendarCategorySelectionDidChange(nullptr);
    reloadSelectingFirstRow(mCalendarThemeTable.get());
    updateCalendarThemePreview(nullptr);
}

void KRBookController::resetCardThemePanel()
{
    cardThemePanel();
    if (mCardTypePopup) mCardTypePopup->selectItemAtIndex(0);
    cardCategorySelectionDidChange(nullptr);
    updateCardThemeMatrix(nullptr);
    if (mCardThemeMatrix) mCardThemeMatrix->selectCellAtRow(0, 0);
}

void KRBookController::resetCutSheetThemePanel()
{
    cutSheetThemePanel();
    reloadSelectingFirstRow(mCutSheetThemeTable.get());
    updateCutSheetThemeControls(nullptr);
}

void KRBookController::resetSlideshowThemePanel()
{
    slideshowThemePanel();
    reloadSelectingFirstRow(mSlideshowThemeTable.get());
    updateSlideshowThemePreview(nullptr);
}

// ---- Theme change of the open project

namespace {

// Application-modal: the title asks, OK goes on.
bool userConfirms(const char *titleKey)
{
    return NSRunAlertPanel(KRBookLocalized(titleKey), NSString::string(), KRBookLocalized("OK"),
                           KRBookLocalized("Cancel"), nullptr) == NSAlertDefaultReturn;
}

}  // namespace

void KRBookController::selectTheme(const id &sender)
{
    if (mInspector) mInspector->hideInspector();
    KRBook *project = book();
    // Without a project the album alone decides which sheet shows.
    if (project) {
        if (project->isCutSheetProduct() && mSizeIncrement != 0) setSizeIncrement(0);
        if (project->bookTemplate() && project->bookTemplate()->isDeprecatedTheme() &&
            !userConfirms("BKDeprecatedThemeMessage"))
            return;
        if (project->isBookProduct()) return _selectBookTheme(sender);
        if (project->isCalendarProduct()) return _selectCalendarTheme(sender);
        if (project->isCardProduct()) return _selectCardTheme(sender);
        if (project->isCutSheetProduct()) return _selectCutSheetTheme(sender);
    }
    BookAlbum *current = album();
    if (!current) return;
    if (current->isBookProduct()) return _selectBookTheme(sender);
    if (current->isCalendarProduct()) return _selectCalendarTheme(sender);
    if (current->isCardProduct()) return _selectCardTheme(sender);
    if (current->isCutSheetProduct()) return _selectCutSheetTheme(sender);
}

bool KRBookController::confirmThemeChange(const char *warningKey, const id &sender)
{
    KRBook *project = book();
    if (!project || !project->hasUserText()) return true;
    if (dynamic_cast<ArchiveControllerHost *>(sender.get())) return true;
    return userConfirms(warningKey);
}

void KRBookController::runThemeSheet(NSPanel *panel, const id &sender)
{
    mActiveThemePanel = panel;
    NSView *view = mainView();
    NSWindow *window = view ? view->window() : nullptr;
    if (!window && parentView()) window = parentView()->window();
    if (!window || !panel) return;
    NSObject *delegate = sender && sender->respondsToSelector(SEL(kCompletion)) ? sender.get() : this;
    NSApp->beginSheet(panel, window, delegate, SEL(kCompletion), nullptr);
}

// The item of the book category pop-up that stands for the project: its
// theme's category, else the category of its product code; hardcover
// products anywhere, wire-bound ones below the wire-bound heading, others
// below the softcover heading. Item 2 when none qualifies.
void KRBookController::selectBookCategoryForProject(KRBook *project)
{
    if (!mBookSizePopup) return;
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    const int code = project ? project->productTypeCode() : 0;
    const NSInteger floor = code == 6 || code == 15 ? -1
                            : project && project->isWireBound()
                                ? mBookSizePopup->indexOfItem(mWireboundMenuItem.get())
                                : mBookSizePopup->indexOfItem(mSoftcoverMenuItem.get());
    const Ref<NSString> wanted[] = {theme ? theme->themeCategory() : nullptr, _themeCategoryForProductType(code)};
    for (const Ref<NSString> &title : wanted)
        for (NSInteger i = floor + 1; title && i < mBookSizePopup->numberOfItems(); ++i) {
            NSMenuItem *item = mBookSizePopup->itemAtIndex(i);
            if (item && !item->isSeparatorItem() && item->title() && item->title()->isEqualToString(title)) {
                mBookSizePopup->selectItemAtIndex(i);
                return;
            }
        }
    mBookSizePopup->selectItemAtIndex(2);
}

void KRBookController::_selectBookTheme(const id &sender)
{
    if (!confirmThemeChange("BKLoseCustomTextWarning", sender)) return;
    themePanel();
    KRBook *project = book();
    selectBookCategoryForProject(project);
    bookCategorySelectionDidChange(nullptr);
    if (mThemeTable) mThemeTable->reloadData();
    if (mThemeTable)
        selectThemeRow(mThemeTable.get(), project && project->bookTemplate() ? project->bookTemplate()->themeBundle()
                                                                           : nullptr);
    if (mThemePanel) placeDoubleSidedCheckbox(mThemePanel->contentView(), kThemeDoubleSidedFrame);
    updateThemePreview(nullptr);
    runThemeSheet(mThemePanel.get(), sender);
}

void KRBookController::_selectCalendarTheme(const id &sender)
{
    if (!confirmThemeChange("CALLoseCustomTextWarning", sender)) return;
    calendarThemePanel();
    calendarCategorySelectionDidChange(nullptr);
    if (mCalendarThemeTable) mCalendarThemeTable->reloadData();
    updateCalendarThemePreview(nullptr);
    runThemeSheet(mCalendarThemePanel.get(), sender);
}

void KRBookController::_selectCardTheme(const id &sender)
{
    if (!confirmThemeChange("CARDLoseCustomTextWarning", sender)) return;
    cardThemePanel();
    KRBook *project = book();
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    Ref<NSString> category = theme ? theme->themeCategory() : nullptr;
    if (!category || category->isEqualToString("<Undefined>"_ns))
        category = _themeCategoryForProductType(project ? project->productTypeCode() : 0);
    if (mCardTypePopup && category) mCardTypePopup->selectItemWithTitle(category);
    cardCategorySelectionDidChange(nullptr);
    updateCardThemeMatrix(nullptr);
    runThemeSheet(mCardThemePanel.get(), sender);
}

void KRBookController::_selectSlideshowTheme(const id &sender)
{
    if (!confirmThemeChange("BKLoseCustomTextWarning", sender)) return;
    slideshowThemePanel();
    if (mSlideshowThemeTable) mSlideshowThemeTable->reloadData();
    updateSlideshowThemePreview(nullptr);
    runThemeSheet(mSlideshowThemePanel.get(), sender);
}

Ref<NSString> KRBookController::_themeCategoryForProductType(int code)
{
    switch (code) {
    case 3: case 12: return KRBookLocalized("WallCalendar");
    case 4: case 5: return KRBookLocalized("FoldedGreetingCard");
    case 7: case 13: return KRBookLocalized("LargeSoftcoverBook");
    case 8: case 14: return KRBookLocalized("MediumSoftcoverBook");
    case 9: case 10: return KRBookLocalized("Postcard");
    case 11: return KRBookLocalized("SmallSoftcoverBook");
    default: return KRBookLocalized("HardcoverBook");
    }
}

// ---- Reading the choice

Ref<KRTemplate> KRBookController::selectedTheme()
{
    NSWindow *panel = mActiveThemePanel.get();
    if (!panel) return nullptr;
    Ref<CachedBundle> bundle;
    if (panel == mCardThemePanel.get()) {
        auto *cell = mCardThemeMatrix ? kr_cast<KRThemeSelectionCell>(mCardThemeMatrix->selectedCell()) : nullptr;
        bundle = cell ? cell->theme() : nullptr;
    } else if (panel == mThemePanel.get()) {
        bundle = themeAtSelectedRow(mThemeTable.get());
    } else if (panel == mCalendarThemePanel.get()) {
        bundle = themeAtSelectedRow(mCalendarThemeTable.get());
    } else if (panel == mCutSheetThemePanel.get()) {
        bundle = themeAtSelectedRow(mCutSheetThemeTable.get());
    } else if (panel == mSlideshowThemePanel.get()) {
        bundle = themeAtSelectedRow(mSlideshowThemeTable.get());
    } else {
        return nullptr;
    }
    if (!bundle) return nullptr;
    Ref<KRTemplate> theme = KRTemplate::initWithBundle(bundle);
    KRBook *prototype = theme->prototype();
    if (panel == mThemePanel.get()) {
        theme->setWireBound(bookCategoryIsWirebound());
        if (prototype) {
            const bool active = prototype->notificationIsActive();
            prototype->setNotificationActive(false);
            prototype->setDoubleSided(true);
            prototype->setNotificationActive(active);
        }
    }
    // A calendar starts on the first of the month and year of the calendar data controls.
    if (panel == mCalendarThemePanel.get() && prototype) {
        settingsPanels();
        const NSInteger month = mCalendarStartMonthPopup ? mCalendarStartMonthPopup->indexOfSelectedItem() : -1;
        if (month >= 0 && month < 12 && mCalendarStartYearField) {
            const bool active = prototype->notificationIsActive();
            prototype->setNotificationActive(false);
            prototype->setCalendarBaseDate(
                PhotoDateFromYearMonthDay(mCalendarStartYearField->intValue(), int32_t(month) + 1, 1));
            prototype->setNotificationActive(active);
        }
    }
    return theme;
}

// ---- OK and Cancel

void KRBookController::endThemeSheet(NSPanel *panel, NSInteger returnCode)
{
    if (!panel) return;
    NSApp->endSheet(panel, returnCode);
    panel->orderOut(nullptr);
}

// OK (accepted) or Cancel of the book, calendar and card sheets: the
// new-album sheet, when the sheet stands in it, is told instead.
void KRBookController::answerThemePanel(NSPanel *panel, const id &sender, bool accepted)
{
    mActiveThemePanel = panel;
    auto *view = kr_cast<NSView>(sender.get());
    auto *addPanel = view ? kr_cast<AddAlbumPanel>(view->window()) : nullptr;
    if (addPanel && addPanel->addAlbum()) {
        if (accepted) addPanel->addAlbum()->ok(sender);
        else addPanel->addAlbum()->cancel(sender);
        return;
    }
    endThemeSheet(panel, accepted ? 1 : 0);
}

void KRBookController::handleThemeSelection(const id &sender)
{
    mProductType = kBookProduct;
    answerThemePanel(mThemePanel.get(), sender, true);
}

void KRBookController::handleCalendarThemeSelection(const id &sender)
{
    mProductType = kCalendarProduct;
    answerThemePanel(mCalendarThemePanel.get(), sender, true);
}

void KRBookController::handleCardThemeSelection(const id &sender)
{
    mProductType = kCardProduct;
    answerThemePanel(mCardThemePanel.get(), sender, true);
}

void KRBookController::handleCutSheetThemeSelection(const id &)
{
    mProductType = kCutSheetProduct;
    mActiveThemePanel = mCutSheetThemePanel.get();
    endThemeSheet(mCutSheetThemePanel.get(), 1);
}

void KRBookController::customizeCutSheetProject(const id &sender)
{
    handleCutSheetThemeSelection(sender);
    clearUndoStack();
}

void KRBookController::handleSlideshowThemeSelection(const id &)
{
    mProductType = kSlideshowProduct;
    mActiveThemePanel = mSlideshowThemePanel.get();
    endThemeSheet(mSlideshowThemePanel.get(), 1);
}

// Each Cancel also takes the editor's entries out of the edit menu.
void KRBookController::cancelThemeSelection(const id &sender)
{
    answerThemePanel(mThemePanel.get(), sender, false);
    unloadEditMenuItems();
}

void KRBookController::cancelCalendarThemeSelection(const id &sender)
{
    answerThemePanel(mCalendarThemePanel.get(), sender, false);
    unloadEditMenuItems();
}

void KRBookController::cancelCardThemeSelection(const id &sender)
{
    answerThemePanel(mCardThemePanel.get(), sender, false);
    unloadEditMenuItems();
}

void KRBookController::cancelCutSheetThemeSelection(const id &)
{
    mActiveThemePanel = mCutSheetThemePanel.get();
    endThemeSheet(mCutSheetThemePanel.get(), 0);
    unloadEditMenuItems();
}

void KRBookController::cancelSlideshowThemeSelection(const id &)
{
    mActiveThemePanel = mSlideshowThemePanel.get();
    endThemeSheet(mSlideshowThemePanel.get(), 0);
    unloadEditMenuItems();
}

void KRBookController::handleThemeFlexer(const id &)
{
    setThemeFlexerEnabled(true);
    mActiveThemePanel = mThemePanel.get();
    endThemeSheet(mThemePanel.get(), 1);
}

void KRBookController::showThemeInspector(const id &)
{
    if (!mTemplateDataInspector) mTemplateDataInspector = makeRef<KRTemplateDataInspector>();
    endThemeSheet(mThemePanel.get(), 0);
    mTemplateDataInspector->show();
}

// ---- Sample images

namespace {
Ref<NSImage> secondPreview(const Ref<NSArray> &themes)
{
    return listCount(themes) < 2 ? nullptr : themeImage(bundleAt(themes, 1), "ThemePreview");
}
}  // namespace

Ref<NSImage> KRBookController::sampleBookImage()
{
    return secondPreview(KRTemplate::availableThemesForHardcoverCategory(KRBookLocalized("HardcoverBook")));
}

Ref<NSImage> KRBookController::sampleCalendarImage()
{
    return secondPreview(KRTemplate::availableThemesForCalendarCategory(firstCategory(&KRTemplate::calendarThemeCategories)));
}
