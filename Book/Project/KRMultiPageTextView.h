// The view that lays out the text of one page of a print project at a time,
// for printing all the pages' text into one PDF and for one page's PDF. It
// draws nothing itself; the page's text views draw, and until the page views
// of the editor are there it holds none, so its pages are empty.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSData.h"

class KRPage;

class KRMultiPageTextView : public NSView {
    KR_DECLARE_CLASS(KRMultiPageTextView, NSView)
public:
    KRMultiPageTextView() = default;
    explicit KRMultiPageTextView(NSRect frame) : NSView(frame) {}

    KRPage *page() const { return mPage; }
    void setPage(KRPage *page) { mPage = page; }

    // Pages 1 to the page count of the shown page's project.
    bool knowsPageRange(NSRange *range) override;
    // Shows page n (from 1) of the project; the whole frame.
    NSRect rectForPage(NSInteger page) override;
    // The PDF of page n (from 1).
    Ref<NSData> pdfDataForPage(NSInteger page);
    void drawRect(NSRect) override {}

private:
    KRPage *mPage = nullptr;  // not owned
};
