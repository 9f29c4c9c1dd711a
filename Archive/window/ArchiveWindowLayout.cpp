#include "Archive/window/ArchiveWindowLayout.h"

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/hud/windows/SVWindow.h"

namespace {

constexpr NSRect kContent{{0, 0}, {900, 600}};
constexpr CGFloat kSourceListWidth = 190;  // the layout's source-list width
constexpr CGFloat kTitleBar = 25, kBottomBar = 33;  // the window's bars

Ref<NSTableColumn> nameColumn(const char *identifier, CGFloat width)
{
    auto column = makeRef<NSTableColumn>(NSSTR(identifier));
    column->setWidth(width);
    column->setEditable(false);
    return column;
}

template <class Table>
Ref<NSScrollView> scrolled(const Ref<Table> &table, NSRect frame)
{
    auto scroll = makeRef<NSScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(table);
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    return scroll;
}

// The hidden loading text over a table.
Ref<NSTextField> addLoadingLabel(NSTableView *table)
{
    Ref<NSTextField> label = NSTextField::labelWithString(""_ns);
    label->setFrame(NSMakeRect(10, 10, table->frame().size.width - 20, 20));
    label->setHidden(true);
    table->addSubview(label);
    return label;
}

}  // namespace

// The source list's context menus: no row, album, published album, disc,
// library and trash.
constexpr const char *kContextMenus[] = {"none", "album", "published", "disc", "library", "trash"};

// The window's left pane: the source list of the libraries' albums in its
// scroll view, its controller connected to the window and the document.
Ref<NSView> ArchiveWindowLayout::buildSourceList(ArchiveController &c, NSRect frame)
{
    auto scroll = makeRef<NSScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    c.mAlbumView = makeRef<AlbumView>(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    c.mAlbumView->addTableColumn(nameColumn("name", frame.size.width - 10));
    c.mAlbumView->setAllowsMultipleSelection(true);
    scroll->setDocumentView(c.mAlbumView);

    c.mAlbumViewController = makeRef<AlbumViewController>();
    AlbumViewController &list = *c.mAlbumViewController;
    list.setHost(&c);
    list.setAlbumView(c.mAlbumView.get());
    list.setScrollView(scroll.get());
    list.setDocument(c.mDocument);
    list.addDocument(c.mDocument);
    c.mDocuments.emplace_back(c.mDocument);
    c.mAlbumView->setDocument(c.mDocument);
    c.mAlbumView->setController(c.mAlbumViewController.get());
    for (const char *name : kContextMenus)
        c.mContextMenus.push_back(makeRef<NSMenu>(NSSTR(name)));
    auto menu = [&c](size_t i) { return c.mContextMenus[i].get(); };
    c.mAlbumView->setContextMenus(menu(0), menu(1), menu(2), menu(3), menu(4), menu(5));
    c.mAlbumView->awakeFromNib();
    list.awakeFromNib();
    return scroll;
}

// The left pane: the source list above the info pane, in their split view,
// the info pane closed.
Ref<NSView> ArchiveWindowLayout::buildLeftPane(ArchiveController &c, NSRect frame)
{
    c.mInfoSplitView = makeRef<OurSplitView>(frame);
    c.mInfoSplitView->setVertical(false);
    c.mInfoSplitView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    c.mInfoSplitView->addSubview(buildSourceList(c, NSMakeRect(0, 0, frame.size.width, frame.size.height)));
    c.mInfoView = makeRef<NSView>(NSMakeRect(0, frame.size.height, frame.size.width, 0));
    c.mInfoView->setAutoresizingMask(NSViewWidthSizable);
    c.mInfoSplitView->addSubview(c.mInfoView);
    c.mInfoSplitView->setDelegate(&c);
    c.mInfoSplitView->setFirstSubviewLength(frame.size.height);
    return c.mInfoSplitView;
}

// The bottom bar's new-album, rotate and full-screen buttons (their art
// does not dim when they are disabled: it has a disabled look of its own)
// and the status line between them and the size slider.
void ArchiveWindowLayout::buildBottomBar(ArchiveController &c, NSView *content)
{
    auto button = [&](NSRect frame, const char *action) {
        auto made = makeRef<NSButton>(frame);
        made->setBordered(false);
        made->setTarget(&c);
        made->setAction(SEL(action));
        made->buttonCell()->setImageDimsWhenDisabled(false);
        made->setAutoresizingMask(NSViewMaxXMargin | NSViewMaxYMargin);
        content->addSubview(made);
        return made;
    };
    c.mNewAlbumButton = button(NSMakeRect(10, 5, 30, 22), "addAlbum:");
    c.mRotateImageButton = button(NSMakeRect(46, 5, 30, 22), "rotateImage:");
    c.mFullScreenButton = button(NSMakeRect(82, 5, 30, 22), "editImageFullScreen:");
    const NSRect bar = content->bounds();
    c.mImageCount = makeRef<EtchedText>(NSMakeRect(200, 8, bar.size.width - 400, 17));
    c.mImageCount->setAlignment(NSCenterTextAlignment);
    c.mImageCount->setAutoresizingMask(NSViewWidthSizable | NSViewMaxYMargin);
    content->addSubview(c.mImageCount);
    c.showRotateDirection(NSUserDefaults::standardUserDefaults()->boolForKey("RotateClockwise"_ns));
    c._configureFullScreenButton();
    c._configureNewAlbumButton();
}

void ArchiveWindowLayout::buildUnusedControls(ArchiveController &c, NSView *content)
{
    auto hiddenButton = [content](NSRect frame) {
        auto made = makeRef<NSButton>(frame);
        made->setBordered(false);
        made->setHidden(true);
        made->setAutoresizingMask(NSViewMaxXMargin | NSViewMaxYMargin);
        content->addSubview(made);
        return made;
    };
    c.mShowEventsButton = hiddenButton(NSMakeRect(82, 5, 30, 22));
    c.mShowDetailButton = hiddenButton(NSMakeRect(114, 5, 30, 22));
    c.mShowAllPhotosButton = hiddenButton(NSMakeRect(146, 5, 30, 22));
    c.mInfoButton = hiddenButton(NSMakeRect(178, 5, 20, 22));
    c.mActionButtonMatrix = makeRef<NSMatrix>(NSMakeRect(82, 5, 96, 22), NSHighlightModeMatrix,
                                              makeRef<NSButtonCell>(), 0, 0);
    c.mActionButtonMatrix->setHidden(true);
    content->addSubview(c.mActionButtonMatrix);

    auto choice = makeRef<NSButtonCell>();
    choice->setButtonType(NSRadioButton);
    c.mRepublishDialog = makeRef<NSPanel>(NSMakeRect(0, 0, 400, 160), NSTitledWindowMask, NSBackingStoreBuffered, true);
    c.mRepublishMatrix = makeRef<NSMatrix>(NSMakeRect(20, 50, 360, 80), NSRadioModeMatrix, choice, 0, 1);
    c.mRepublishDialog->contentView()->addSubview(c.mRepublishMatrix);
}

ArchiveWindowLayout ArchiveWindowLayout::build(DBDocument *owner)
{
    auto controller = makeRef<ArchiveController>(owner);
    auto window = makeRef<SVWindow>(kContent, NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask,
                                    NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->setDelegate(controller.get());
    controller->mWindow = window;

    ArchiveController &c = *controller;
    const NSRect inner = NSMakeRect(0, kBottomBar, kContent.size.width, kContent.size.height - kBottomBar - kTitleBar);
    c.mSplitView = makeRef<NSSplitView>(inner);
    c.mSplitView->setVertical(true);
    c.mSplitView->setDelegate(controller.get());
    c.mSplitView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);


    const CGFloat photosWidth = inner.size.width - kSourceListWidth - c.mSplitView->dividerThickness();
    c.mPhotoView = makeRef<NSTableView>(NSMakeRect(0, 0, photosWidth, inner.size.height));
    c.mPhotoView->addTableColumn(nameColumn("photo", photosWidth - 4));
    c.mPhotoView->setHeaderView(nullptr);
    c.mPhotoView->setAllowsMultipleSelection(true);
    c.mPhotoView->setDataSource(controller.get());
    c.mPhotoView->setDelegate(controller.get());
    c.mLoading = addLoadingLabel(c.mPhotoView.get());

    // The main area holds the photo table until a display is installed in it.
    const NSRect main = NSMakeRect(kSourceListWidth + 1, 0, photosWidth, inner.size.height);
    c.mDisplayView = makeRef<NSView>(main);
    c.mDisplayView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    c.mPhotoTableView = scrolled(c.mPhotoView, NSMakeRect(0, 0, photosWidth, inner.size.height));
    c.mDisplayView->addSubview(c.mPhotoTableView);
    c.mSplitView->addSubview(buildLeftPane(c, NSMakeRect(0, 0, kSourceListWidth, inner.size.height)));
    c.mSplitView->addSubview(c.mDisplayView);
    c.mSplitView->adjustSubviews();
    window->contentView()->addSubview(c.mSplitView);
    buildBottomBar(c, window->contentView());
    buildUnusedControls(c, window->contentView());
    buildSearchField(c, window->contentView());
    window->awakeFromNib();  // the window's own frame view takes the content
    c.mBaseWindowSize = window->frame().size;
    c.mSlideshowAuxVideoController = ArchiveMakeAuxVideoOutput(c);
    if (NSUserDefaults::standardUserDefaults()->boolForKey("WarmCacheIndicator"_ns))
        c.warnKelbo();  // warms the undo machinery
    return {window, controller};
}
