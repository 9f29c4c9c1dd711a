// NSPrintOperation: a view printed page by page by its print info. This build
// runs save jobs only (NSPrintSaveJob: a PDF file at NSPrintSavePath) and
// shows no panels; any other job fails.
//
// Pages: a view that knows its page range gives each page's rect
// (`rectForPage`); any other view is cut into pages of the printable size
// (paper less margins), left to right, then from the top down. Each page is
// a PDF page of the paper's size with the page's rect drawn at the top-left
// corner of the printable area.
#pragma once

#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSView.h"

#include <vector>

class NSPrintOperation : public NSObject {
    KR_DECLARE_CLASS(NSPrintOperation, NSObject)
public:
    NSPrintOperation() = default;
    // nil print info: the shared one (a copy is kept).
    static Ref<NSPrintOperation> printOperationWithView(NSView *view, NSPrintInfo *printInfo);
    NSView *view() const { return mView.get(); }
    NSPrintInfo *printInfo() const { return mPrintInfo.get(); }
    // Kept for the caller; no panel is shown either way.
    bool showsPrintPanel() const { return mShowsPrintPanel; }
    void setShowsPrintPanel(bool flag) { mShowsPrintPanel = flag; }
    bool showsProgressPanel() const { return mShowsProgressPanel; }
    void setShowsProgressPanel(bool flag) { mShowsProgressPanel = flag; }
    // YES when every page was written.
    bool runOperation();
    // The rects of the view the pages show, in order.
    std::vector<NSRect> pageRects();

private:
    Ref<NSString> savePath() const;
    Ref<NSView> mView;
    Ref<NSPrintInfo> mPrintInfo;
    bool mShowsPrintPanel = true;
    bool mShowsProgressPanel = true;
};
