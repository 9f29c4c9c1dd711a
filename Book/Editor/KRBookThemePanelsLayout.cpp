// The layouts of the editor's theme sheets, part of its layout "BookDisplay":
// each sheet holds its category pop-up (book, calendar, card), its theme
// table or card matrix in a scroll view, its preview, and Cancel and OK. The
// tables answer through a small object that stands for the editor as their
// data source and delegate.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRThemeSelectionCell.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/SmallViews.h"

namespace {

// Stands in the theme tables for the editor, which it does not keep alive.
class KRThemeTableSource : public NSObject, public NSTableViewDataSource, public NSTableViewDelegate {
    KR_DECLARE_CLASS(KRThemeTableSource, NSObject)
public:
    KRThemeTableSource() = default;
    explicit KRThemeTableSource(KRBookController *owner) : mOwner(owner) {}
    NSInteger numberOfRowsInTableView(NSTableView *table) override
    {
        Ref<KRBookController> owner = mOwner.strong();
        return owner ? owner->numberOfRowsInTableView(table) : 0;
    }
    id tableViewObjectValueForTableColumn(NSTableView *table, NSTableColumn *column, NSInteger row) override
    {
        Ref<KRBookController> owner = mOwner.strong();
        return owner ? owner->tableViewObjectValueForTableColumn(table, column, row) : nullptr;
    }
    void tableViewSelectionDidChange(NSNotification *notification) override
    {
        if (Ref<KRBookController> owner = mOwner.strong()) owner->tableViewSelectionDidChange(notification);
    }

private:
    KRWeak<KRBookController> mOwner;
};

KR_DEFINE_CLASS(KRThemeTableSource, NSObject)

constexpr NSRect kPanelFrame{{0, 0}, {600, 420}};
constexpr NSRect kPopupFrame{{20, 380}, {260, 26}};
constexpr NSRect kListFrame{{20, 56}, {260, 316}};
constexpr NSRect kPreviewFrame{{300, 100}, {280, 272}};
constexpr NSRect kOptionFrame{{20, 14}, {120, 28}};
constexpr NSRect kCancelFrame{{390, 14}, {90, 28}};
constexpr NSRect kOKFrame{{490, 14}, {90, 28}};
constexpr NSRect kMatrixFrame{{180, 56}, {400, 316}};
// The card sheet is taller: its matrix shows three rows of cells, each a
// third of the matrix less 24 points high, with the theme's picture (up to
// 49 points high) centred and the name in the cell's lowest 24 points, which
// leaves a cell at least 24 + 49 + 24 high; the keyword list beside it.
constexpr CGFloat kCardSheetRise = 48;
constexpr NSRect kCardPanelFrame{{0, 0}, {600, 420 + kCardSheetRise}};
constexpr NSRect kCardPopupFrame{{20, 380 + kCardSheetRise}, {260, 26}};
constexpr NSRect kKeywordFrame{{20, 56}, {150, 316 + kCardSheetRise}};
constexpr NSRect kCardMatrixFrame{{180, 56}, {400, 316 + kCardSheetRise}};
constexpr CGFloat kIconColumnWidth = 40;

Ref<NSPanel> makePanel(NSRect frame = kPanelFrame)
{
    auto panel = makeRef<NSPanel>(frame, NSTitledWindowMask, NSBackingStoreBuffered, true);
    panel->setReleasedWhenClosed(false);
    return panel;
}

Ref<NSButton> button(NSPanel *panel, NSRect frame, const char *titleKey, KRBookController *owner, const char *action)
{
    auto b = makeRef<NSButton>(frame);
    b->setBezelStyle(NSRoundedBezelStyle);
    if (titleKey) b->setTitle(KRBookLocalized(titleKey));
    b->setTarget(owner);
    b->setAction(SEL(action));
    panel->contentView()->addSubview(b);
    return b;
}

// Cancel and OK at the bottom right; Escape is Cancel, Return is OK.
void cancelAndOK(NSPanel *panel, KRBookController *owner, const char *cancel, const char *ok, Ref<NSButton> &cancelButton,
                 Ref<NSButton> &okButton)
{
    cancelButton = button(panel, kCancelFrame, "Cancel", owner, cancel);
    cancelButton->setKeyEquivalent("\x1b"_ns);
    okButton = button(panel, kOKFrame, "OK", owner, ok);
    okButton->setKeyEquivalent("\r"_ns);
}

Ref<NSPopUpButton> popup(NSPanel *panel, KRBookController *owner, const char *action, NSRect frame = kPopupFrame)
{
    auto p = makeRef<NSPopUpButton>(frame, false);
    p->setAutoenablesItems(false);
    p->setTarget(owner);
    if (action) p->setAction(SEL(action));
    panel->contentView()->addSubview(p);
    return p;
}

// A scroll view whose vertical scroller shows only while its list is longer
// than the view.
Ref<NSScrollView> listScrollView(NSRect frame)
{
    auto scroll = makeRef<NSScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    return scroll;
}

// A table of the given columns in a scroll view; a double click is the sheet's OK.
template <class Table>
Ref<Table> table(NSPanel *panel, NSRect frame, std::initializer_list<const char *> columns, NSObject *source,
                 KRBookController *owner, const char *doubleAction)
{
    Ref<NSScrollView> scroll = listScrollView(frame);
    auto t = makeRef<Table>(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    const CGFloat rest = frame.size.width - 4 - (columns.size() > 1 ? kIconColumnWidth : 0);
    for (const char *identifier : columns) {
        auto column = makeRef<NSTableColumn>(NSString::stringWithUTF8String(identifier));
        column->setWidth(columns.size() > 1 && std::string(identifier) == "icon" ? kIconColumnWidth : rest);
        t->addTableColumn(column);
    }
    t->setHeaderView(nullptr);
    t->setDelegate(source);
    t->setDataSource(source);
    t->setTarget(owner);
    if (doubleAction) t->setDoubleAction(SEL(doubleAction));
    scroll->setDocumentView(t);
    panel->contentView()->addSubview(scroll);
    return t;
}

Ref<NSImageView> preview(NSPanel *panel)
{
    auto view = makeRef<NSImageView>(kPreviewFrame);
    view->setImageScaling(NSScaleProportionally);
    panel->contentView()->addSubview(view);
    return view;
}

// A matrix of theme cells in a scroll view.
Ref<NSMatrix> matrix(NSPanel *panel, NSRect frame)
{
    Ref<NSScrollView> scroll = listScrollView(frame);
    auto m = makeRef<NSMatrix>(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    m->setMode(NSRadioModeMatrix);
    m->setPrototype(makeRef<KRThemeSelectionCell>());
    m->setIntercellSpacing(NSMakeSize(4, 24));
    scroll->setDocumentView(m);
    panel->contentView()->addSubview(scroll);
    return m;
}

void addHeading(NSPopUpButton *popup, const char *key, const char *fallback, Ref<NSMenuItem> &item)
{
    Ref<NSString> text = KRBookLocalized(key);
    popup->addItemWithTitle(text && text->length() > 0 ? text : NSString::stringWithUTF8String(fallback));
    item = popup->lastItem();
    item->setEnabled(false);
}

void addTitles(NSPopUpButton *popup, const Ref<NSArray> &titles)
{
    if (!titles) return;
    for (const id &title : *titles) {
        popup->menu()->addItemWithTitle(kr_cast<NSString>(title), SEL(), NSString::string());
    }
}

}  // namespace

void KRBuildThemePanels(KRBookController *owner)
{
    if (!owner->mThemeTableSource) owner->mThemeTableSource = makeRef<KRThemeTableSource>(owner);
    NSObject *source = owner->mThemeTableSource.get();

    owner->mThemePanel = makePanel();
    NSPanel *book = owner->mThemePanel.get();
    owner->mBookSizePopup = popup(book, owner, "bookCategorySelectionDidChange:");
    NSPopUpButton *sizes = owner->mBookSizePopup.get();
    addHeading(sizes, "BKHardCoverLabel", "Hardcover", owner->mHardcoverMenuItem);
    addTitles(sizes, KRTemplate::hardcoverThemeCategories());
    sizes->menu()->addItem(NSMenuItem::separatorItem());
    addHeading(sizes, "BKSoftCoverLabel", "Softcover", owner->mSoftcoverMenuItem);
    addTitles(sizes, KRTemplate::softcoverThemeCategories());
    sizes->menu()->addItem(NSMenuItem::separatorItem());
    addHeading(sizes, "BKSpiralBoundLongLabel", "Wire Bound Softcover", owner->mWireboundMenuItem);
    addTitles(sizes, KRTemplate::wireboundThemeCategories());
    owner->mThemeTable = table<DividedTableView>(book, kListFrame, {"icon", "name"}, source, owner, "handleThemeSelection:");
    owner->mThemePreview = preview(book);
    owner->placeDoubleSidedCheckbox(book->contentView(), KRBookController::kThemeDoubleSidedFrame);
    Ref<NSButton> option = button(book, kOptionFrame, nullptr, owner, "showThemeInspector:");
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    option->setHidden(!defaults->boolForKey("BookDataCollectionMode"_ns) && !defaults->boolForKey("BookDebugMode"_ns));
    owner->mThemeOptionButton = option.get();
    cancelAndOK(book, owner, "cancelThemeSelection:", "handleThemeSelection:", owner->mThemeCancelButton,
                owner->mThemeOKButton);

    owner->mCalendarThemePanel = makePanel();
    NSPanel *calendar = owner->mCalendarThemePanel.get();
    owner->mCalendarTypePopup = popup(calendar, owner, "calendarCategorySelectionDidChange:");
    addTitles(owner->mCalendarTypePopup.get(), KRTemplate::calendarThemeCategories());
    owner->mCalendarThemeTable =
        table<DividedTableView>(calendar, kListFrame, {"icon", "name"}, source, owner, "handleCalendarThemeSelection:");
    owner->mCalendarThemePreview = preview(calendar);
    owner->mCalendarThemeOptionButton = button(calendar, kOptionFrame, nullptr, owner, "showThemeInspector:");
    owner->mCalendarThemeOptionButton->setHidden(true);
    cancelAndOK(calendar, owner, "cancelCalendarThemeSelection:", "handleCalendarThemeSelection:",
                owner->mCalendarThemeCancelButton, owner->mCalendarThemeOKButton);

    owner->mCardThemePanel = makePanel(kCardPanelFrame);
    NSPanel *card = owner->mCardThemePanel.get();
    owner->mCardTypePopup = popup(card, owner, "cardCategorySelectionDidChange:", kCardPopupFrame);
    addTitles(owner->mCardTypePopup.get(), KRTemplate::cardThemeCategories());
    owner->mCardKeywordTable = table<DividedTableView>(card, kKeywordFrame, {"keyword"}, source, owner, nullptr);
    owner->mCardThemeTable =
        table<NSTableView>(card, kCardMatrixFrame, {"0", "1", "2"}, source, owner, "handleCardThemeSelection:");
    owner->mCardThemeTable->enclosingScrollView()->setHidden(true);
    owner->mCardThemeMatrix = matrix(card, kCardMatrixFrame);
    owner->mCardThemePreview = preview(card);
    owner->mCardThemePreview->setHidden(true);
    owner->mCardThemeOptionButton = button(card, kOptionFrame, nullptr, owner, "showThemeInspector:");
    owner->mCardThemeOptionButton->setHidden(true);
    cancelAndOK(card, owner, "cancelCardThemeSelection:", "handleCardThemeSelection:", owner->mCardThemeCancelButton,
                owner->mCardThemeOKButton);

    owner->mCutSheetThemePanel = makePanel();
    NSPanel *sheet = owner->mCutSheetThemePanel.get();
    owner->mCutSheetThemeTable =
        table<DividedTableView>(sheet, kListFrame, {"icon", "name"}, source, owner, "handleCutSheetThemeSelection:");
    owner->mCutSheetThemeMatrix = matrix(sheet, kMatrixFrame);
    owner->mCutSheetThemeMatrix->enclosingScrollView()->setHidden(true);
    cancelAndOK(sheet, owner, "cancelCutSheetThemeSelection:", "handleCutSheetThemeSelection:",
                owner->mCutSheetThemeCancelButton, owner->mCutSheetThemeOKButton);
    sheet->contentView()->addSubview(Ref<NSView>(owner->cutSheetCustomControlView()));

    owner->mSlideshowThemePanel = makePanel();
    NSPanel *slideshow = owner->mSlideshowThemePanel.get();
    owner->mSlideshowThemeTable =
        table<NSTableView>(slideshow, kListFrame, {"icon", "name"}, source, owner, "handleSlideshowThemeSelection:");
    owner->mSlideshowThemePreview = preview(slideshow);
    cancelAndOK(slideshow, owner, "cancelSlideshowThemeSelection:", "handleSlideshowThemeSelection:",
                owner->mSlideshowThemeCancelButton, owner->mSlideshowThemeOKButton);
}

void KRBookController::installCutSheetPreviewView(NSView *view)
{
    if (!view || !mCutSheetThemePanel) return;
    view->setFrame(kCutSheetPreviewFrame);
    mCutSheetThemePanel->contentView()->addSubview(Ref<NSView>(view));
}
