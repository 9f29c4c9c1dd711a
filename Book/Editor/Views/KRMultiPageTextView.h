// The view that lays out the text of one page of a print project at a time,
// for printing all the pages' text into one PDF and for one page's PDF: the
// page's text boxes and page numbers as text views, and nothing else.
//
// Views draw unturned, so the text view of a turned box is not a subview:
// the view draws it itself, turned about the box's centre.
#pragma once

#include "Book/Editor/Views/KRPageView.h"
#include "platform/Foundation/NSData.h"

#include <vector>

class KRTextElement;
class KRTextElementView;

class KRMultiPageTextView : public KRPageView {
    KR_DECLARE_CLASS(KRMultiPageTextView, KRPageView)
public:
    KRMultiPageTextView() = default;
    explicit KRMultiPageTextView(NSRect frame) : KRPageView(frame) {}
    ~KRMultiPageTextView() override;

    // Pages 1 to the page count of the shown page's project.
    bool knowsPageRange(NSRange *range) override;
    // Shows page n (from 1) of the project with its text laid out; the whole frame.
    NSRect rectForPage(NSInteger page) override;
    // The PDF of page n's text (from 1).
    Ref<NSData> pdfDataForPage(NSInteger page);
    // Only the text views draw: here the turned ones.
    void drawRect(NSRect dirtyRect) override;

private:
    // The text views of the page's text boxes, then of copies of its page
    // numbers (flipped on a left page, else moved left by the binding margin).
    void layOutText(KRPage *page);
    void addTextView(KRTextElement *element);

    struct TurnedText {
        Ref<KRTextElementView> view;  // unturned, in this view's coordinates
        CGFloat degrees;              // counter-clockwise
    };
    std::vector<TurnedText> mTurnedTexts;
};
