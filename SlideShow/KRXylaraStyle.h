// A style of the themed shows as the build draws it (tools/slideshow-content):
// a folder per style holding Style.plist (its parameters, the names of its
// art) and its art, the paper behind the slides and the mat board around
// each photo. A slide of the style is drawn from these alone: the paper
// stretched over the slide, the photo fitted inside the margin less the mat
// and border, the mat and the border around it, and, for a style of panels,
// the framed photo cut into equal strips with the paper showing between them.
//
// Sizes in Style.plist are fractions of the slide's height, so the same
// style draws alike at every screen size.
#pragma once

#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/TambaSlideshow/XMDocument.h"

#include <memory>
#include <string>
#include <vector>

// A slide's pan and zoom over its time on screen (the framework's).
using KRXylaraSlideMove = XMSlideMove;

class KRXylaraStyle {
public:
    KRXylaraStyle(const KRXylaraStyle &) = delete;
    KRXylaraStyle &operator=(const KRXylaraStyle &) = delete;
    ~KRXylaraStyle();

    // The style of the id from the styles folder (XMStyleManager::stylesFolder), read once per process and
    // folder; null for an unknown id or a style whose parameters or art do
    // not load.
    static std::shared_ptr<const KRXylaraStyle> styleForID(const Ref<NSString> &styleID);

    Ref<NSString> styleID() const { return mStyleID; }
    // The paper (never null) and the mat board (null: the style has no mat).
    CGImageRef background() const { return mBackground; }
    CGImageRef mat() const { return mMat; }
    double margin() const { return mMargin; }
    double matWidth() const { return mMatWidth; }
    double borderWidth() const { return mBorderWidth; }
    // The height of the caption strip at the foot of a slide (0: the style
    // shows no captions).
    double captionHeight() const { return mCaptionHeight; }
    int panelCount() const { return mPanels; }
    double panelGap() const { return mPanelGap; }
    bool panelsInRows() const { return mPanelsInRows; }
    // The style's moves ("Moves": six numbers each); none for a still style.
    const std::vector<KRXylaraSlideMove> &moves() const { return mMoves; }
    // The move of slide `index` (its turn among the moves) with its zooms
    // held to 1 … `maxZoom` and its pans to what keeps the photo's edges
    // off the screen ((zoom − 1) / 2 either way); none for a still style.
    bool moveForSlide(long index, float maxZoom, KRXylaraSlideMove *move) const;

    // Where the photo of a pixel size lands on a slide of a pixel size
    // (y down from the top, whole pixels); empty for an empty photo or slide.
    CGRect photoRect(CGSize photo, CGSize slide) const;
    // A slide of the style (width x height pixels) showing the photo; null
    // when the slide cannot be made. A null photo leaves the paper bare.
    CGImageRef createSlideImage(CGImageRef photo, size_t width, size_t height) const;

private:
    KRXylaraStyle() = default;
    static std::shared_ptr<KRXylaraStyle> load(const std::string &folder, const Ref<NSString> &styleID);
    void drawFrame(CGContextRef c, CGRect photo, double height) const;
    void drawPanelGaps(CGContextRef c, CGRect frame, double width, double height) const;

    Ref<NSString> mStyleID;
    CGImageRef mBackground = nullptr;
    CGImageRef mMat = nullptr;
    double mMargin = 0, mMatWidth = 0, mBorderWidth = 0, mPanelGap = 0, mCaptionHeight = 0;
    CGFloat mBorder[4] = {0, 0, 0, 1};
    std::vector<KRXylaraSlideMove> mMoves;
    int mPanels = 0;
    bool mPanelsInRows = false;
};
