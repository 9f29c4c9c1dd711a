// The strip above the source list: a header with the list's title and, at
// its right end, a handle that drags the divider between the list and the
// main area. It sits where the table's header goes and draws with an
// AlbumViewHeaderCell. It is also a drop target: whatever is dropped on it
// goes to the source-list controller as a drop on the empty list.
#pragma once

#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/SlimSplitView.h"

class AlbumViewController;
class NSOutlineView;
class NSScrollView;

class AlbumViewHeaderCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(AlbumViewHeaderCell, NSTextFieldCell)
public:
    AlbumViewHeaderCell();
    Ref<NSImage> handleImage() const { return _handleImage; }
    void setHandleImage(const Ref<NSImage> &image) { _handleImage = image; }
    Ref<NSAttributedString> attributedStringValue() const { return mTitle; }
    void setAttributedStringValue(const Ref<NSAttributedString> &title) { mTitle = title; }
    void drawWithFrame(NSRect frame, NSView *view) override;
    // The header never looks pressed: drawn exactly as drawWithFrame.
    void highlight(bool flag, NSRect frame, NSView *view);

private:
    Ref<NSImage> _handleImage;
    Ref<NSAttributedString> mTitle;
};

class AlbumViewRulerView : public NSTableHeaderView, public NSDraggingDestination {
    KR_DECLARE_CLASS(AlbumViewRulerView, NSTableHeaderView)
public:
    AlbumViewRulerView() = default;
    ~AlbumViewRulerView() override;
    // Horizontal only: the strip spans the scroll view's width, the header's height.
    static Ref<AlbumViewRulerView> initWithScrollView(NSScrollView *scrollView, int orientation,
                                                      NSOutlineView *tableView, AlbumViewController *dataSource);
    AlbumViewHeaderCell *cell() const { return _cell.get(); }
    void setAttributedStringValue(const Ref<NSAttributedString> &title);
    SlimSplitView *splitView() const { return _splitView.get(); }
    void setSplitView(SlimSplitView *splitView);
    void setRuleThickness(CGFloat thickness);
    // The handle's area: its image's size at the strip's right end.
    NSRect handleRect() const;

    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    void resetCursorRects() override;
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    void draggingExited(NSDraggingInfo *) override {}
    bool prepareForDragOperation(NSDraggingInfo *) override { return true; }
    bool performDragOperation(NSDraggingInfo *info) override;
    void concludeDragOperation(NSDraggingInfo *) override {}

    static Ref<NSArray> draggedTypes();

private:
    Ref<SlimSplitView> _splitView;
    Ref<AlbumViewHeaderCell> _cell;
    KRWeak<NSObject> _controller;  // the AlbumViewController
    KRWeak<NSOutlineView> _outlineView;
};
