#include "Archive/window/ArchiveWindowLayout.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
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

// The window's left pane: the outline of the libraries' albums, which the
// controller feeds and follows.
Ref<NSView> ArchiveWindowLayout::buildSourceList(ArchiveController &c, NSRect frame)
{
    c.mAlbumView = makeRef<NSOutlineView>(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    Ref<NSTableColumn> albums = nameColumn("album", frame.size.width - 4);
    c.mAlbumView->addTableColumn(albums);
    c.mAlbumView->setOutlineTableColumn(albums.get());
    c.mAlbumView->setHeaderView(nullptr);
    c.mAlbumView->setAllowsMultipleSelection(false);
    return scrolled(c.mAlbumView, frame);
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

    c.mSplitView->addSubview(ArchiveWindowLayout::buildSourceList(c, NSMakeRect(0, 0, kSourceListWidth, inner.size.height)));
    c.mSplitView->addSubview(scrolled(c.mPhotoView, NSMakeRect(kSourceListWidth + 1, 0, photosWidth, inner.size.height)));
    c.mSplitView->adjustSubviews();
    window->contentView()->addSubview(c.mSplitView);
    window->awakeFromNib();  // the window's own frame view takes the content
    return {window, controller};
}
