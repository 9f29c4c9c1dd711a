// The generators of the soft-cover books, the wall calendar, photo prints,
// folded greeting cards and postcards: their sheet sizes, which pages become
// sheets, the soft-cover books' cover sheet (back panel, spine, front panel),
// the wall calendar's back cover sheet, the turn of card and postcard pages
// onto the production sheet, and the photo prints' folder of page images.
#pragma once

#include "Print/KRBookGenerator.h"

// The soft-cover cover sheet, left to right: bleed, an empty strip, the back
// panel, the spine, the front panel, bleed.
struct KRSoftcoverGeometry {
    float coverWidth = 0, coverHeight = 0;  // C
    float pageWidth = 0;                    // Sw, the trimmed page width
    float leaves = 0, spine = 0, strip = 0, backX = 0, frontX = 0, bleed = 0;
};

class KRLargeBookGenerator : public KRBookGenerator {
    KR_DECLARE_CLASS(KRLargeBookGenerator, KRBookGenerator)
public:
    KRLargeBookGenerator() = default;
    NSSize targetSizeForPage(KRPage *page, bool withBleed, bool correctOrientation) override;
    bool requiresCoverSheet() override { return !mBook->isWireBound(); }
    void addSheetWithIndex(int index, CGContextRef context, float dpi, bool forProduction) override;
    NSSize documentCoverSheetSize(bool forProduction) override;
    void addCoverSheetToContext(CGContextRef context, float dpi, bool forProduction) override;

    // The spine of a number of leaves: 5.625 up to 10, then 0.421875 a leaf.
    static float spineWidthForLeaves(float leaves);
    KRSoftcoverGeometry coverGeometry(bool forProduction);

protected:
    virtual NSSize sheetSize() const { return {792, 612}; }
    virtual NSSize coverSize() const { return {1617, 612}; }
    // The cover background page: the front page's background design from the
    // theme's prototype (with its elements, moved by `elementShift` or sized to
    // the page), else the front page's own background attributes.
    Ref<KRPage> coverBackgroundPage(KRPage *front, NSSize size, CGFloat elementShift, bool resizeElements,
                                    bool withAlpha);
    // Draws a cover page into the bitmap: translated, clipped, without its own background.
    void drawCoverPage(CGContextRef context, KRPage *page, CGFloat tx, CGRect clip, NSSize fill, float bleed,
                       float scale);
    // The cover's PDF page: the image, the two pages' text, the guides.
    void placeCoverSheet(CGContextRef context, const Ref<NSString> &imagePath, const KRSoftcoverGeometry &g,
                         bool forProduction, NSPoint frontText, NSPoint backText, CGFloat guideX, CGRect guideBox);
};

class KRMediumBookGenerator : public KRLargeBookGenerator {
    KR_DECLARE_CLASS(KRMediumBookGenerator, KRLargeBookGenerator)
public:
    KRMediumBookGenerator() = default;
    void addCoverSheetToContext(CGContextRef context, float dpi, bool forProduction) override;

protected:
    NSSize sheetSize() const override { return {578, 432}; }
    NSSize coverSize() const override { return {1189, 432}; }
};

class KRSmallBookGenerator : public KRLargeBookGenerator {
    KR_DECLARE_CLASS(KRSmallBookGenerator, KRLargeBookGenerator)
public:
    KRSmallBookGenerator() = default;
    bool requiresCoverSheet() override { return true; }
    void addCoverSheetToContext(CGContextRef context, float dpi, bool forProduction) override;

protected:
    NSSize sheetSize() const override { return {252, 189}; }
    NSSize coverSize() const override { return {536.8f, 189}; }
    // Copies of the page's elements moved by dx onto the synthetic cover page;
    // branding only where the project allows it on that page.
    void copyCoverElements(KRPage *source, KRPage *target, CGFloat dx, const KRSoftcoverGeometry &g, bool isBack);
};

class KRWallCalendarGenerator : public KRBookGenerator {
    KR_DECLARE_CLASS(KRWallCalendarGenerator, KRBookGenerator)
public:
    KRWallCalendarGenerator() = default;
    NSSize targetSizeForPage(KRPage *page, bool withBleed, bool correctOrientation) override;
    void addBackCoverSheetToContext(CGContextRef context, float dpi, bool forProduction) override;
    void addSpotCoatingForPage(KRPage *, CGContextRef, float, bool) override {}
    void _applyProductTransformsForPageIndex(int pageIndex, CGContextRef context, bool forProduction) override;
    KRPage *backCoverPage() const { return mBackCoverPage.get(); }

private:
    Ref<KRPage> mBackCoverPage;
};

class KRPhotoPrintGenerator : public KRBookGenerator {
    KR_DECLARE_CLASS(KRPhotoPrintGenerator, KRBookGenerator)
public:
    KRPhotoPrintGenerator() = default;
    // A folder of page JPEGs ("<folder>_page<i>.jpg"); the path must name an
    // existing folder.
    bool generateProductFileWithPath(const Ref<NSString> &path, float dpi) override;
    bool generateJPEGWithPath(const Ref<NSString> &path, float dpi, int32_t pageIndex, bool includeText,
                              bool forProduction) override;
    float documentScale() override { return 1.0f; }
    NSSize targetSizeForPage(KRPage *page, bool withBleed, bool correctOrientation) override;
};

// Cards and postcards: landscape sheets whenever the orientation is
// corrected; a portrait page is turned onto them and centred.
class KRFoldedGreetingCardGenerator : public KRBookGenerator {
    KR_DECLARE_CLASS(KRFoldedGreetingCardGenerator, KRBookGenerator)
public:
    KRFoldedGreetingCardGenerator() = default;
    NSSize targetSizeForPage(KRPage *page, bool withBleed, bool correctOrientation) override;
    void _applyProductTransformsForPageIndex(int pageIndex, CGContextRef context, bool forProduction) override;
    NSRect drawingRectForPage(KRPage *page, NSSize fillSize, bool forProduction) override;

protected:
    virtual NSSize landscapeSize() const { return {720, 504}; }
    // The quarter turn of the page at the index.
    virtual CGFloat turnForPageIndex(int) const { return 1.570796; }
};

class KRPostcardGenerator : public KRFoldedGreetingCardGenerator {
    KR_DECLARE_CLASS(KRPostcardGenerator, KRFoldedGreetingCardGenerator)
public:
    KRPostcardGenerator() = default;

protected:
    NSSize landscapeSize() const override { return {432, 288}; }
    CGFloat turnForPageIndex(int index) const override { return index == 0 ? 1.570796 : -1.570796; }
};
