// The editor's layout "BookDisplay" and the set-up that completes it: the
// main view holds the book scroll view over the toolbar strip at its foot, as
// every mode of the main window has its toolbar; the shelves
// (the horizontal shelf of books and cut sheets, the calendar side bar, the
// card shelf) wait to be installed as placards, each with its two buttons;
// the contextual menus of books and cards.
#include "Book/Editor/KRBookController.h"
#include "platform/Foundation/NSNotification.h"

#include "Book/Editor/Views/KRBookView.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTabView.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/controls/PictureButtons.h"
#include "ui/controls/Scrollers.h"
#include "ui/controls/SmallViews.h"

#include <cmath>

namespace {

constexpr NSRect kArea{{0, 0}, {800, 600}};
constexpr CGFloat kToolbarHeight = 44;
constexpr NSRect kShelf{{0, 0}, {800, 61}};
constexpr NSRect kSidebar{{0, 0}, {120, 500}};
constexpr NSRect kCardShelf{{0, 0}, {800, 120}};
constexpr NSSize kPageDesignIconSize{84, 62};
constexpr float kShelfMaxSize = 194;
// The contact-sheet tool item: a slider of 1 to 10 columns and the number beside it.
constexpr NSRect kContactSheetControls{{0, 0}, {160, 36}};
constexpr NSRect kColumnSlider{{0, 8}, {120, 22}};
constexpr NSRect kColumnText{{126, 10}, {30, 17}};
constexpr int kContactSheetMaxColumns = 10;
// The size tool item of free-size projects: width and height in inches.
constexpr NSRect kBookSizeControls{{0, 0}, {130, 36}};
constexpr NSRect kBookWidthText{{0, 8}, {60, 22}};
constexpr NSRect kBookHeightText{{70, 8}, {60, 22}};
NSSize gPageDesignIconSize{0, 0};

// A debugging menu item, or a separator for a null title.
struct DebugItem {
    const char *title;
    const char *action;
};
constexpr DebugItem kBookDebugItems[] = {{nullptr, nullptr},
                                         {"Fill All Text Fields", "fillAllTextFields:"},
                                         {"Fill Placeholder Text Fields", "fillUserTextFields:"},
                                         {nullptr, nullptr},
                                         {"Save Book XML...", "writeBookXMLToFile:"},
                                         {"Save Current Page XML...", "writeCurrentPageXMLToFile:"}};
constexpr DebugItem kCardDebugItems[] = {{nullptr, nullptr},
                                         {"Fill All Text Fields", "fillAllTextFields:"},
                                         {"Fill Placeholder Text Fields", "fillUserTextFields:"}};

template <size_t N>
void addItems(NSMenu *menu, const DebugItem (&items)[N], NSObject *target)
{
    if (!menu) return;
    for (const DebugItem &d : items) {
        if (!d.title) {
            menu->addItem(NSMenuItem::separatorItem());
            continue;
        }
        auto item = makeRef<NSMenuItem>(NSString::stringWithUTF8String(d.title), SEL(d.action), NSString::string());
        item->setTarget(target);
        menu->addItem(item);
    }
}

// The shelf button draws as a gradient, its given edge left open.
void giveGradientCell(NSButton *button, bool noBottom, bool noRight)
{
    if (!button) return;
    Ref<GradientButtonCell> cell = GradientButtonCell::initWithCell(button->buttonCell());
    cell->setNoBottom(noBottom);
    cell->setNoRight(noRight);
    button->setCell(cell);
}

// A borderless scroll view of the shelf's direction in `parent`, with a
// document of its content size (made by `make`) that stretches across.
template <class Document, class Make>
Document *shelfDocument(NSView *parent, NSRect frame, bool vertical, Ref<NSScrollView> *made, Make make)
{
    auto scroll = makeRef<NSScrollView>(frame);
    scroll->setHasHorizontalScroller(!vertical);
    scroll->setHasVerticalScroller(vertical);
    scroll->setBorderType(NSNoBorder);
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSSize content = scroll->contentSize();
    Ref<Document> document = make(NSMakeRect(0, 0, content.width, content.height));
    document->setAutoresizingMask(vertical ? NSViewWidthSizable : NSViewHeightSizable);
    scroll->setDocumentView(document);
    if (parent) parent->addSubview(scroll);
    if (made) *made = scroll;
    return document.get();
}

// A page strip as the document of a borderless scroll view in its shelf.
KRPageThumbView *pageStrip(NSView *parent, NSRect frame, bool vertical, KRBookController *owner,
                           Ref<NSScrollView> *made = nullptr)
{
    return shelfDocument<KRPageThumbView>(parent, frame, vertical, made, [owner](NSRect rect) {
        auto strip = makeRef<KRPageThumbView>(rect);
        strip->setController(owner);
        return strip;
    });
}

// A photo shelf as the document of a borderless scroll view in its shelf,
// hidden until it is the shelf shown.
KRUnplacedPhotoView *photoShelf(NSView *parent, NSRect frame, bool vertical, KRBookController *owner,
                                Ref<NSScrollView> *made = nullptr)
{
    return shelfDocument<KRUnplacedPhotoView>(parent, frame, vertical, made, [owner, vertical](NSRect rect) {
        auto shelf = makeRef<KRUnplacedPhotoView>(rect);
        shelf->setVertical(vertical);
        shelf->setBookController(owner);
        shelf->setHidden(true);
        return shelf;
    });
}

// The page strip (first item) and the photo shelf (last item) of a shelf,
// one shown at a time, without tabs, in the strip's place.
Ref<NSTabView> shelfTabs(NSView *parent, NSRect frame, const Ref<NSScrollView> &strip, const Ref<NSScrollView> &photos)
{
    auto tabs = makeRef<NSTabView>(frame);
    tabs->setTabViewType(NSNoTabsNoBorder);
    tabs->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    for (const Ref<NSScrollView> &scroll : {strip, photos}) {
        auto item = makeRef<NSTabViewItem>();
        item->setView(scroll);
        tabs->addTabViewItem(item);
    }
    parent->addSubview(tabs);
    tabs->selectTabViewItemAtIndex(0);
    return tabs;
}

Ref<NSButton> shelfButton(NSView *parent, NSRect frame)
{
    auto button = makeRef<NSButton>(frame);
    button->setButtonType(NSToggleButton);
    parent->addSubview(button);
    return button;
}

// Two points narrower, with the application's scrollers in the frames of
// the standard ones; the clip view redraws rather than copies on scroll.
void takeOverScrollers(NSScrollView *scroll)
{
    NSRect frame = scroll->frame();
    frame.size.width -= 2;
    scroll->setFrame(frame);
    if (NSScroller *old = scroll->verticalScroller())
        scroll->setVerticalScroller(makeRef<SonvoScroller>(old->frame()));
    if (NSScroller *old = scroll->horizontalScroller())
        scroll->setHorizontalScroller(makeRef<SonvoScroller>(old->frame()));
    scroll->contentView()->setCopiesOnScroll(false);
}

}  // namespace

NSSize KRBookController::pageDesignIconSize() { return gPageDesignIconSize; }

void KRBuildBookDisplayLayout(KRBookController *owner)
{
    owner->mParentView = makeRef<NSView>(kArea);
    owner->mParentView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    auto scroll = makeRef<NSScrollView>(NSMakeRect(0, kToolbarHeight, kArea.size.width, kArea.size.height - kToolbarHeight));
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(true);
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    auto document = makeRef<KRBookView>(NSMakeRect(0, 0, scroll->contentSize().width, scroll->contentSize().height));
    document->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    document->setController(owner);
    scroll->setDocumentView(document);
    owner->mParentView->addSubview(scroll);
    owner->mBookScrollView = scroll.get();
    owner->mMainView = scroll;
    owner->setPlacardParentView(scroll.get());
    owner->mBookPlacardParentView = owner->mCalendarPlacardParentView = scroll.get();

    owner->mToolbarView = makeRef<KRToolbarView>(NSMakeRect(0, 0, kArea.size.width, kToolbarHeight));
    owner->mToolbarView->setAutoresizingMask(NSViewWidthSizable | NSViewMaxYMargin);
    owner->mToolbarView->awakeFromNib();
    owner->mParentView->addSubview(owner->mToolbarView);

    // The shelves are kept by the owner until one is installed as its placard.
    auto shelf = makeRef<NSView>(kShelf);
    auto sidebar = makeRef<NSView>(kSidebar);
    auto cardShelf = makeRef<NSView>(kCardShelf);
    owner->mShelfViews = {shelf, sidebar, cardShelf};
    owner->mShelfParentView = shelf.get();
    owner->mSidebarParentView = sidebar.get();
    owner->mCardShelfParentView = cardShelf.get();
    owner->mPageThumbButton = shelfButton(shelf.get(), NSMakeRect(0, 30, 28, 31)).get();
    owner->mImageShelfButton = shelfButton(shelf.get(), NSMakeRect(0, 0, 28, 30)).get();
    owner->mVerticalPageThumbButton = shelfButton(sidebar.get(), NSMakeRect(0, 470, 60, 30)).get();
    owner->mVerticalImageShelfButton = shelfButton(sidebar.get(), NSMakeRect(60, 470, 60, 30)).get();
    owner->mPageThumbButton->setTarget(owner);
    owner->mVerticalPageThumbButton->setTarget(owner);
    owner->mPageThumbButton->setAction(SEL("showPageThumbView:"));
    owner->mVerticalPageThumbButton->setAction(SEL("showPageThumbView:"));
    owner->mImageShelfButton->setTarget(owner);
    owner->mVerticalImageShelfButton->setTarget(owner);
    owner->mImageShelfButton->setAction(SEL("showUnplacedPhotosView:"));
    owner->mVerticalImageShelfButton->setAction(SEL("showUnplacedPhotosView:"));
    // The strips beside the buttons of the shelf, under those of the side bar.
    // The photo shelves share their strip's place; the card shelf has only its photos.
    const NSRect across = NSMakeRect(29, 0, kShelf.size.width - 29, kShelf.size.height);
    const NSRect down = NSMakeRect(0, 0, kSidebar.size.width, kSidebar.size.height - 30);
    Ref<NSScrollView> stripScroll, photosScroll;
    owner->mPageThumbView = pageStrip(nullptr, across, false, owner, &stripScroll);
    owner->mUnplacedPhotosView = photoShelf(nullptr, across, false, owner, &photosScroll);
    owner->mBookShelfTabView = shelfTabs(shelf.get(), across, stripScroll, photosScroll).get();
    owner->mVerticalPageThumbView = pageStrip(nullptr, down, true, owner, &stripScroll);
    owner->mVerticalUnplacedPhotosView = photoShelf(nullptr, down, true, owner, &photosScroll);
    owner->mCalendarShelfTabView = shelfTabs(sidebar.get(), down, stripScroll, photosScroll).get();
    owner->mCardUnplacedPhotosView = photoShelf(cardShelf.get(), kCardShelf, false, owner);

    owner->mContactSheetToolbarView = makeRef<NSView>(kContactSheetControls);
    owner->mContactSheetColumnSlider = makeRef<NSSlider>(kColumnSlider);
    owner->mContactSheetColumnSlider->setMinValue(1);
    owner->mContactSheetColumnSlider->setMaxValue(kContactSheetMaxColumns);
    owner->mContactSheetColumnSlider->setContinuous(true);
    owner->mContactSheetColumnSlider->setTarget(owner);
    owner->mContactSheetColumnSlider->setAction(SEL("changeContactSheetColumns:"));
    owner->mContactSheetColumnText = makeRef<NSTextField>(kColumnText);
    owner->mContactSheetColumnText->setEditable(false);
    owner->mContactSheetColumnText->setBordered(false);
    owner->mContactSheetColumnText->setDrawsBackground(false);
    owner->mContactSheetToolbarView->addSubview(owner->mContactSheetColumnSlider);
    owner->mContactSheetToolbarView->addSubview(owner->mContactSheetColumnText);

    owner->mBookSizeControlView = makeRef<NSView>(kBookSizeControls);
    owner->mBookWidthText = makeRef<NSTextField>(kBookWidthText);
    owner->mBookWidthText->setTarget(owner);
    owner->mBookWidthText->setAction(SEL("changeBookWidth:"));
    owner->mBookHeightText = makeRef<NSTextField>(kBookHeightText);
    owner->mBookHeightText->setTarget(owner);
    owner->mBookHeightText->setAction(SEL("changeBookHeight:"));
    owner->mBookSizeControlView->addSubview(owner->mBookWidthText);
    owner->mBookSizeControlView->addSubview(owner->mBookHeightText);

    owner->mBookContextualMenu = makeRef<NSMenu>("Book"_ns);
    owner->mCardContextualMenu = makeRef<NSMenu>("Card"_ns);
    owner->makeContextualMenus();
    KRBuildThemePanels(owner);
    owner->mInspector = makeRef<KRBookInspector>();
    KRBuildBookInspectorLayout(owner->mInspector.get());
    owner->awakeFromNib();
}

void KRBookController::_loadNib() { KRBuildBookDisplayLayout(this); }

void KRBookController::awakeFromNib()
{
    gPageDesignIconSize = kPageDesignIconSize;
    if (mBookScrollView) takeOverScrollers(mBookScrollView);
    KRViewController::awakeFromNib();
    mSettingsAdjustDelta = 0;
    mBookInterfaceDidLoad = false;
    mInstalledBookView = mBookScrollView ? dynamic_cast<KRBookView *>(mBookScrollView->documentView()) : nullptr;
    makeProductViews(false);
    setUpThemeLists();
    addDebuggingMenuItems();
    _installBookToolbar();
    if (mTextStylePreview) mTextStylePreview->removeFromSuperview();
    resetViewToDefaults();
    if (mShelfParentView) {
        setPlacardMinSize(static_cast<float>(mShelfParentView->frame().size.height));
        setPlacardMaxSize(kShelfMaxSize);
    }
    giveGradientCell(mPageThumbButton, false, false);
    giveGradientCell(mImageShelfButton, true, false);
    giveGradientCell(mVerticalPageThumbButton, false, false);
    giveGradientCell(mVerticalImageShelfButton, false, true);
    layOutShelfButtons();
    for (NSView *parent : {mShelfParentView, mSidebarParentView, mCardShelfParentView})
        if (parent) {
            parent->setPostsFrameChangedNotifications(true);
            NSNotificationCenter::defaultCenter()->addObserver(this, SEL("_shelfViewSizeChanged:"),
                                                               NSViewFrameDidChangeNotification, parent);
        }
    for (KRPageThumbView *strip : {mPageThumbView, mVerticalPageThumbView})
        if (strip) strip->awakeFromNib();
    // The photo shelves take over their scrollers.
    for (KRUnplacedPhotoView *shelf : {mUnplacedPhotosView, mVerticalUnplacedPhotosView, mCardUnplacedPhotosView})
        if (shelf) shelf->awakeFromNib();
    if (mVerticalPageThumbView) mVerticalPageThumbView->setVertical(true);
    if (mInspector) mInspector->setController(this);
    _configureCalendarSettingsPanel();
    mForceReimport = false;
    if (mCardKeywordTable && mCardKeywordTable->tableColumns()->count() > 0)
        kr_cast<NSTableColumn>(mCardKeywordTable->tableColumns()->objectAtIndex(0))->setEditable(false);
    mMainController = this;
}

// The theme option button of the data-collection mode wins over the debugging mode.
void KRBookController::addDebuggingMenuItems()
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->boolForKey("BookDataCollectionMode"_ns)) {
        if (mThemeOptionButton) {
            mThemeOptionButton->setTitle("Theme Data"_ns);
            mThemeOptionButton->setAction(SEL("showThemeInspector:"));
        }
        return;
    }
    if (!defaults->boolForKey("BookDebugMode"_ns)) return;
    if (mThemeOptionButton) {
        mThemeOptionButton->setTitle("Theme Flexer"_ns);
        mThemeOptionButton->setAction(SEL("handleThemeFlexer:"));
    }
    addItems(mBookContextualMenu.get(), kBookDebugItems, this);
    addItems(mCardContextualMenu.get(), kCardDebugItems, this);
}

void KRBookController::layOutShelfButtons()
{
    if (mShelfParentView && mPageThumbButton && mImageShelfButton) {
        const NSRect f = mShelfParentView->frame();
        const CGFloat half = std::floor(f.size.height / 2);
        mPageThumbButton->setFrame(
            NSMakeRect(mPageThumbButton->frame().origin.x + 1, std::floor(f.origin.y + f.size.height / 2), 28, half));
        mImageShelfButton->setFrame(NSMakeRect(mImageShelfButton->frame().origin.x + 1, f.origin.y, 28, half));
    }
    if (mSidebarParentView && mVerticalPageThumbButton && mVerticalImageShelfButton) {
        const NSRect f = mSidebarParentView->frame();
        const CGFloat halfW = std::floor(f.size.width / 2);
        const CGFloat y = f.origin.y + f.size.height - 29;
        mVerticalPageThumbButton->setFrame(NSMakeRect(f.origin.x, y, halfW, 30));
        mVerticalImageShelfButton->setFrame(
            NSMakeRect(f.origin.x + mVerticalPageThumbButton->frame().size.width, y, halfW, 30));
    }
}
