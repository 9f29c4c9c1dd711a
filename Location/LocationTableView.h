// LocationTableView: the table in which the places manager lists saved places
// and search results. Empty, it can show a message that invites a search for
// the text the user looked for; Delete asks the data source to remove the
// selected row.
#pragma once

#include "platform/AppKit/NSTableView.h"
#include "platform/Graphics/NSAttributedString.h"

class LocationTableView;

// What the table asks its data source beyond the ordinary table messages.
class LocationTableViewDataSource {
public:
    virtual ~LocationTableViewDataSource() = default;
    virtual void tableViewRemoveItemAtRow(LocationTableView *tableView, NSInteger row) = 0;
    virtual void tableViewEmptyMessageClicked(LocationTableView *tableView) = 0;
};

class LocationTableView : public NSTableView {
    KR_DECLARE_CLASS(LocationTableView, NSTableView)
public:
    LocationTableView() = default;
    explicit LocationTableView(NSRect frame) : NSTableView(frame) {}

    void shouldShowEmptyMessage(bool flag);
    bool showsEmptyMessage() const { return mShouldShowEmptyMessage; }
    void setLocationString(const Ref<NSString> &text);
    const Ref<NSString> &locationString() const { return mLocationString; }

    void keyDown(NSEvent *event) override;
    void mouseDown(NSEvent *event) override;
    // A press on a row's add or remove button is followed by the row's cell.
    bool handleClickInRow(NSInteger row, NSInteger column, NSPoint point) override;
    void mouseMoved(NSEvent *event) override { setNeedsDisplay(true); }
    void highlightSelectionInClipRect(NSRect clipRect) override;
    void drawRect(NSRect dirtyRect) override;

    // The two lines of the empty message, in the table's (flipped) coordinates.
    NSRect emptyMessageTitleRect() const;
    NSRect emptyMessageDetailRect() const;

private:
    bool isShowingEmptyMessage() { return mShouldShowEmptyMessage && numberOfRows() == 0; }
    LocationTableViewDataSource *locationDataSource() const;
    Ref<NSAttributedString> emptyMessageTitle() const;
    Ref<NSAttributedString> emptyMessageDetail() const;

    bool mShouldShowEmptyMessage = false;
    Ref<NSString> mLocationString;
};
