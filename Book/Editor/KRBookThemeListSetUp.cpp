// What the editor's set-up completes in the theme panels once the layout
// has loaded: the look of the theme lists, the book size pop-up, the card theme matrix's cells, and a first choice in each
// kind's panel so that its preview shows something.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "ui/controls/SmallViews.h"
#include "ui/controls/TextEntryHelpers.h"

namespace {

constexpr CGFloat kCardThemeRowHeight = 140;
constexpr CGFloat kMatrixBackgroundWhite = 224.0 / 255.0;

Ref<NSFont> listFont() { return NSFont::fontWithName("Lucida Grande"_ns, 13); }

// A theme list's two columns: icons in an image cell, names in a
// vertically centred text cell; neither is edited.
void setUpThemeColumns(NSTableView *table)
{
    if (!table) return;
    if (NSTableColumn *icon = table->tableColumnWithIdentifier("icon"_ns)) {
        icon->setDataCell(makeRef<NSImageCell>());
        icon->setEditable(false);
        icon->setMinWidth(0);
        icon->setWidth(icon->width() - 2);
    }
    if (NSTableColumn *name = table->tableColumnWithIdentifier("name"_ns)) {
        auto cell = makeRef<VAlignedTextFieldCell>();
        cell->setFont(listFont());
        name->setDataCell(cell);
        name->setEditable(false);
        name->setMaxWidth(999);
        name->setWidth(name->width() + 2);
    }
}

bool hasThemes(const Ref<NSArray> &categories) { return categories && categories->count() > 0; }

void selectFirstRow(NSTableView *table)
{
    if (table && table->numberOfRows() > 0) table->selectRow(0, false);
}

void enableAndReload(NSTableView *table)
{
    if (!table) return;
    table->setEnabled(true);
    table->reloadData();
    selectFirstRow(table);
}

}  // namespace

void KRBookController::setUpBookThemeList()
{
    if (!mThemeTable) return;
    mThemeTable->setRowHeight(mThemeTable->rowHeight() + 1);
    mThemeTable->setHeaderView(nullptr);
    mThemeTable->setBarColor(NSColor::colorWithCalibratedWhite(0.8, 1));
    Ref<NSMutableDictionary> look = NSMutableDictionary::dictionary();
    look->setObject(listFont(), NSFontAttributeName);
    look->setObject(NSColor::lightGrayColor(), NSForegroundColorAttributeName);
    Ref<NSString> title = KRBookLocalized("BKLegacyThemeLabel");
    mThemeTable->setTitle(NSAttributedString::attributedStringWithString(title ? title : NSString::string(), look), 1,
                          5, 3);
    mThemeTable->setSpacingAboveLine(9, 2, 9, 4);
    setUpThemeColumns(mThemeTable.get());
    if (mBookSizePopup) {
        mBookSizePopup->setEnabled(true);
        mBookSizePopup->selectItemAtIndex(1);
    }
    bookCategorySelectionDidChange(nullptr);
    selectFirstRow(mThemeTable.get());
    updateThemePreview(nullptr);
}

void KRBookController::setUpCardThemeChoice()
{
    if (mCardThemeMatrix)
        if (NSScrollView *scroll = mCardThemeMatrix->enclosingScrollView()) {
            const NSSize visible = scroll->documentVisibleRect().size;
            mCardThemeMatrix->setCellSize(NSMakeSize(visible.width / 4, visible.height / 3 - 24));
            scroll->setBackgroundColor(NSColor::colorWithCalibratedWhite(kMatrixBackgroundWhite, 1));
            scroll->setHasHorizontalScroller(false);
        }
    if (mCardThemeTable) {
        mCardThemeTable->setRowHeight(kCardThemeRowHeight);
        Ref<NSImageCell> shared = makeRef<NSImageCell>();
        Ref<NSArray> columns = mCardThemeTable->tableColumns();
        for (const id &column : *columns) kr_cast<NSTableColumn>(column)->setDataCell(shared);
        mCardThemeTable->setEnabled(true);
    }
    if (mCardKeywordTable) {
        mCardKeywordTable->setBarColor(NSColor::colorWithCalibratedWhite(0.8, 1));
        mCardKeywordTable->setSpacingAboveLine(5, 2, 4, 4);
        mCardKeywordTable->setDividerLocationAfterRow(0);
    }
    if (mCardTypePopup) {
        mCardTypePopup->setEnabled(true);
        mCardTypePopup->selectItemAtIndex(0);
    }
    cardCategorySelectionDidChange(nullptr);
    selectFirstRow(mCardThemeTable.get());
    if (mCardThemeMatrix) mCardThemeMatrix->selectCellAtRow(0, 0);
    mPreserveMatrixSelection = true;
    updateCardThemeMatrix(nullptr);
}

void KRBookController::setUpThemeLists()
{
    setUpBookThemeList();
    if (hasThemes(KRTemplate::calendarThemeCategories())) {
        setUpThemeColumns(mCalendarThemeTable.get());
        if (NSScrollView *scroll = mCalendarThemeTable ? mCalendarThemeTable->enclosingScrollView() : nullptr)
            scroll->setAutohidesScrollers(false);
        if (mCalendarThemeTable) mCalendarThemeTable->setEnabled(true);
        selectFirstRow(mCalendarThemeTable.get());
        updateCalendarThemePreview(nullptr);
    }
    if (hasThemes(KRTemplate::cutSheetThemeCategories())) {
        _populatePrinterMenu();
        if (mCutSheetThemePrinterPopup && mCutSheetThemePrinterPopup->numberOfItems() > 0)
            _populatePaperSizeMenu(id(mCutSheetThemePrinterPopup->selectedItem()));
        if (mCutSheetThemeTable) mCutSheetThemeTable->setDividerLocationAfterRow(2);
        setUpThemeColumns(mCutSheetThemeTable.get());
        enableAndReload(mCutSheetThemeTable.get());
        updateCutSheetThemeControls(nullptr);
    }
    if (hasThemes(KRTemplate::slideshowThemeCategories())) {
        setUpThemeColumns(mSlideshowThemeTable.get());
        enableAndReload(mSlideshowThemeTable.get());
        updateSlideshowThemePreview(nullptr);
    }
    if (hasThemes(KRTemplate::cardThemeCategories())) setUpCardThemeChoice();
}
