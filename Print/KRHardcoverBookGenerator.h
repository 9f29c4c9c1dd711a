// The hard-cover book generators: the dust jacket sheet (back flap, back
// cover, spine, front cover, front flap), the photowrap sheet (the printed
// cover wrapping the boards with a 27-point wrap margin), then one page sheet
// per inside page. Both cover sheets are one bitmap each, written as a JPEG
// and placed as a full-page image; the cover pages' text, the book title
// along the spine and the guides are drawn over it as vectors. The jumbo
// product is the same design with its own constants.
#pragma once

#include "Print/KRBookGenerator.h"

#include "platform/Foundation/NSNotification.h"

class KRTextElement;

// The constants of a hard-cover product (points).
struct KRHardcoverConstants {
    NSSize pageSheet;            // target size of every page
    double boardWidth, boardHeight;
    NSSize coverDesign;          // a cover page marked sizedForCover
    double panel;                // P, one cover with its outer wrap
    NSSize photowrapBase;        // the photowrap without spine and bleed
    double sizedBackOffset, unsizedBackOffset;
    double spineTitleLength;     // Ls
    double photowrapSpineCentre;
    bool scalesByDocument;       // cover bitmaps at dpi / 72 x documentScale, else dpi / 72
    double flap;                 // F
    double jacketBase;           // the jacket width without spine
    double coverRaise;           // r
    double coverDesignDrop;      // -(27 - r) as stored
    double phaseFactorY;
    double jacketSpineCentre;
};

class KRHardcoverBookGenerator : public KRBookGenerator {
    KR_DECLARE_CLASS(KRHardcoverBookGenerator, KRBookGenerator)
public:
    KRHardcoverBookGenerator() = default;

    bool requiresCoverSheet() override { return true; }
    int documentSheetCount() override { return int(mBook->perceivedPageCount()) + 2; }
    NSSize targetSizeForPage(KRPage *page, bool withBleed, bool correctOrientation) override;
    NSSize documentCoverSheetSize(bool withBleed) override;
    NSSize documentPhotowrapSheetSize(bool withBleed);
    void addCoverSheetToContext(CGContextRef context, float dpi, bool forProduction) override;
    void addSheetWithIndex(int index, CGContextRef context, float dpi, bool forProduction) override;
    void _addDustJacketToContext(CGContextRef context, float dpi, bool forProduction);
    void _addPhotowrapToContext(CGContextRef context, float dpi, bool forProduction);
    // Captions take the changed style's font and colour but keep their own alignment.
    void _textStyleChanged(NSNotification *notification);

    // 9.5, 11.5 or 13.5 mm by the leaves (strictly more than 32, 44).
    float spineWidth();
    float coverFactor() const { return float(constants().boardWidth) / float(constants().pageSheet.width); }
    // The dust jacket's panel edges from the sheet's left edge (bleed included).
    struct JacketEdges {
        float x1, x2, x3;
    };
    JacketEdges jacketEdges(bool forProduction);

protected:
    virtual const KRHardcoverConstants &constants() const;

    // One cover side of a sheet drawn into its bitmap.
    struct CoverPlacement {
        KRPage *page;
        CGFloat tx, ty;
        bool clipped;
        CGRect clip;
        NSSize fill;
        float scale;  // k x s, or s for flaps
    };
    struct TextPlacement {
        KRPage *page;
        NSPoint point;
        float scale;
    };
    // The steps every cover sheet runs: background page, bitmap, JPEG, image,
    // text, spine title, guides.
    void runCoverSheet(CGContextRef context, float dpi, bool forProduction, NSSize sheet,
                       const std::function<void(KRPageElement *, NSSize)> &placeBackgroundElement,
                       const std::vector<CoverPlacement> &placements, const std::vector<TextPlacement> &texts,
                       double spineX, double spineCentre, const std::function<void(CGContextRef)> &addGuides);
    // The sheet's bitmap (background page, then each cover side) written as
    // the JPEG at the path; the bitmap is gone when this returns.
    void writeCoverBitmap(const Ref<NSString> &path, float dpi, bool forProduction, NSSize sheet, KRPage *background,
                          const std::vector<CoverPlacement> &placements);
    Ref<KRPage> sheetBackgroundPage(NSSize sheet,
                                    const std::function<void(KRPageElement *, NSSize)> &placeElement);
    // The sizes a cover sheet is drawn with: bleed b, drawing scale s, cover
    // factor kc, the spine, the text scale, the sheet and the bitmap height.
    struct SheetLayout {
        float b, s, kc, spine, textScale, W, H;
        CGFloat pixelHeight;
    };
    SheetLayout sheetLayout(float dpi, bool forProduction, NSSize sheet);
    CoverPlacement photowrapPlacement(KRPage *page, bool isBack, const SheetLayout &layout, float frontX) const;
    TextPlacement photowrapText(KRPage *page, bool isBack, const SheetLayout &layout, float frontX) const;
    CoverPlacement jacketFlapPlacement(KRPage *flap, bool isBack, const SheetLayout &layout,
                                       const JacketEdges &edges) const;
    CoverPlacement jacketCoverPlacement(KRPage *page, bool isBack, const SheetLayout &layout,
                                        const JacketEdges &edges) const;
    TextPlacement jacketText(KRPage *page, bool isFlap, float x, const SheetLayout &layout) const;
    // The title along the spine, from spineX + 4, centred on the centre line.
    void overlaySpineTitle(CGContextRef context, double spineX, double centre, bool forProduction);
    float drawingScale(float dpi) { return dpi / 72.0f * (constants().scalesByDocument ? documentScale() : 1.0f); }
};

class KRJumboHardcoverBookGenerator : public KRHardcoverBookGenerator {
    KR_DECLARE_CLASS(KRJumboHardcoverBookGenerator, KRHardcoverBookGenerator)
public:
    KRJumboHardcoverBookGenerator() = default;

protected:
    const KRHardcoverConstants &constants() const override;
};

// The title text of the spine: line feeds, returns and tabs become spaces,
// then each pair of spaces one space.
Ref<NSMutableAttributedString> KRSpineTitleText(const Ref<NSAttributedString> &title);
