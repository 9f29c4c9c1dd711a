// KRMapElementTitle: a print-project map's title, drawn from its glyph
// outlines in a box in one corner of the map (1 lower left, 2 lower right,
// 3 upper left, 4 upper right, y up): the corner the alignment names, else the
// first one whose side of the map no other element of the page covers.
#pragma once

#include "Location/BookMapServices.h"

class KRMapElementTitle : public NSObject {
    KR_DECLARE_CLASS(KRMapElementTitle, NSObject)
public:
    KRMapElementTitle() = default;
    ~KRMapElementTitle() override;

    Ref<NSFont> font() const { return mFont; }
    void setFont(const Ref<NSFont> &font);
    void setTitleString(const Ref<NSString> &title);
    int32_t titlePosition() const { return mTitlePosition; }
    bool isMediumBook() const { return mIsMediumBook; }

    void drawInContext(CGContextRef context, BookMapElement *element, BookMapStyle *style, CGFloat scale,
                       int32_t resolution);
    // Chooses the corner from the points of the map's sides that are free of other elements.
    void _determinePositionForTitleInElement(BookMapElement *element, NSPoint inset);

private:
    void chooseFont(BookMapElement *element, BookMapStyle *style);
    NSPoint originFor(BookMapElement *element, NSRect bounds, NSPoint inset, CGFloat chisel, CGFloat padding);
    void drawBanner(CGContextRef context, BookMapElement *element, BookMapStyle *style, NSRect box) const;
    void drawBox(CGContextRef context, BookMapElement *element, BookMapStyle *style, NSRect box, CGFloat chisel,
                 CGFloat padding) const;

    int32_t mTitlePosition = 0;
    Ref<NSString> mTitleString;
    Ref<NSFont> mFont;
    CGMutablePathRef mDrawPath = nullptr;
    bool mIsMediumBook = false;
};
