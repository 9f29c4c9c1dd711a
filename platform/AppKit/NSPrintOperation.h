// NSPrintOperation: a view printed page by page by its print info: a save
// job (NSPrintSaveJob) writes a PDF file at NSPrintSavePath; a spooled job
// sends that PDF to the print info's printer through the printing manager
// and succeeds once the server has completed it (the generic printer has no
// queue: its spooled jobs fail). The print info's first and last page, when
// set, choose the pages. With showsPrintPanel (the default) the print panel
// runs modally on the operation's print info first; its Cancel ends the
// operation with nothing written or sent.
//
// Pages: a view that knows its page range gives each page's rect
// (`rectForPage`); any other view is cut into pages of the printable size
// (paper less margins), left to right, then from the top down. Each page is
// a PDF page of the paper's size with the page's rect drawn at the top-left
// corner of the printable area.
#pragma once

#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSView.h"

#include <string>
#include <vector>

class NSPrintOperation : public NSObject {
    KR_DECLARE_CLASS(NSPrintOperation, NSObject)
public:
    NSPrintOperation() = default;
    // nil print info: the shared one (a copy is kept).
    static Ref<NSPrintOperation> printOperationWithView(NSView *view, NSPrintInfo *printInfo);
    NSView *view() const { return mView.get(); }
    NSPrintInfo *printInfo() const { return mPrintInfo.get(); }
    bool showsPrintPanel() const { return mShowsPrintPanel; }
    void setShowsPrintPanel(bool flag) { mShowsPrintPanel = flag; }
    // Kept for the caller; no progress panel is shown either way.
    bool showsProgressPanel() const { return mShowsProgressPanel; }
    void setShowsProgressPanel(bool flag) { mShowsProgressPanel = flag; }
    // YES when every page was written.
    bool runOperation();
    // The rects of the view the pages show, in order.
    std::vector<NSRect> pageRects();
    Ref<NSString> jobTitle() const { return mJobTitle; }
    void setJobTitle(const Ref<NSString> &title) { mJobTitle = title; }

private:
    struct Page {
        long number;  // from 1
        NSRect rect;
    };
    std::vector<Page> pagesInRange();
    bool writePDF(const std::string &path);
    // The saved job: written beside the save path, put in its place whole.
    bool savePDF(const std::string &path);
    bool spool();
    Ref<NSString> mJobTitle;
    Ref<NSView> mView;
    Ref<NSPrintInfo> mPrintInfo;
    bool mShowsPrintPanel = true;
    bool mShowsProgressPanel = true;
};
