#include "SlideShow/KRXylaraStyle.h"

#include "SlideShow/KRXylaraSlideshow.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/KRPixelBuffer.h"
#include "platform/TambaSlideshow/XMDocument.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {

double NumberIn(const Ref<NSDictionary> &parameters, const char *key) {
    auto n = kr_cast<NSNumber>(parameters->objectForKey(NSString::stringWithUTF8String(key)));
    const double value = n ? n->doubleValue() : 0;
    // A fraction of the slide's height: anything else draws nothing.
    return std::isfinite(value) && value > 0 && value < 1 ? value : 0;
}

// Pixels of a fraction of the slide's height, to the nearest whole one.
double PixelsOf(double fraction, double height) { return std::floor(fraction * height + 0.5); }

// Only the styles the program knows name a folder: the id comes from the
// show's stored attributes.
bool IsKnownStyle(const Ref<NSString> &styleID) {
    Ref<NSArray> known = KRXylaraSlideshow::allStyleIDs();
    return styleID && known->containsObject(styleID);
}

CGImageRef ArtIn(const std::string &folder, const Ref<NSDictionary> &parameters, const char *key) {
    auto name = kr_cast<NSString>(parameters->objectForKey(NSString::stringWithUTF8String(key)));
    if (!name || name->UTF8String().find('/') != std::string::npos) return nullptr;
    return KRImageCreateWithContentsOfFile((folder + "/" + name->UTF8String()).c_str());
}

void HoldMove(float maxZoom, float &zoom, float &panX, float &panY) {
    zoom = std::clamp(zoom, 1.0f, std::max(1.0f, maxZoom));
    const float reach = (zoom - 1) / 2;
    panX = std::clamp(panX, -reach, reach);
    panY = std::clamp(panY, -reach, reach);
}

// y down from the top of a slide of the height to y up.
CGRect Upward(CGRect r, double height) {
    r.origin.y = CGFloat(height) - r.origin.y - r.size.height;
    return r;
}

}  // namespace

KRXylaraStyle::~KRXylaraStyle() {
    CGImageRelease(mBackground);
    CGImageRelease(mMat);
}

std::shared_ptr<const KRXylaraStyle> KRXylaraStyle::styleForID(const Ref<NSString> &styleID) {
    if (!IsKnownStyle(styleID)) return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<KRXylaraStyle>> loaded;
    const std::string folder = XMStyleManager::stylesFolder() + "/" + styleID->UTF8String();
    std::lock_guard<std::mutex> hold(lock);
    auto found = loaded.find(folder);
    if (found == loaded.end() || !found->second) found = loaded.insert_or_assign(folder, load(folder, styleID)).first;
    return found->second;
}

std::shared_ptr<KRXylaraStyle> KRXylaraStyle::load(const std::string &folder, const Ref<NSString> &styleID) {
    Ref<NSDictionary> p = NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(folder + "/Style.plist"));
    if (!p) return nullptr;
    std::shared_ptr<KRXylaraStyle> style(new KRXylaraStyle);
    style->mStyleID = styleID;
    style->mBackground = ArtIn(folder, p, "Background");
    const bool wantsMat = p->objectForKey("Mat"_ns) != nullptr;
    style->mMat = wantsMat ? ArtIn(folder, p, "Mat") : nullptr;
    if (!style->mBackground || (wantsMat && !style->mMat)) return nullptr;
    style->mMargin = NumberIn(p, "Margin");
    style->mMatWidth = style->mMat ? NumberIn(p, "MatWidth") : 0;
    style->mBorderWidth = NumberIn(p, "BorderWidth");
    style->mCaptionHeight = NumberIn(p, "CaptionHeight");
    if (auto colour = kr_cast<NSArray>(p->objectForKey("BorderColour"_ns)); colour && colour->count() == 4)
        for (NSUInteger i = 0; i < 4; ++i)
            if (auto n = kr_cast<NSNumber>(colour->objectAtIndex(i)))
                style->mBorder[i] = CGFloat(std::clamp(n->doubleValue(), 0.0, 1.0));
    if (auto panels = kr_cast<NSNumber>(p->objectForKey("Panels"_ns))) style->mPanels = std::clamp(panels->intValue(), 0, 16);
    style->mPanelGap = NumberIn(p, "PanelGap");
    auto direction = kr_cast<NSString>(p->objectForKey("PanelDirection"_ns));
    style->mPanelsInRows = direction && direction->isEqualToString("rows"_ns);
    style->mMoves = XMSlideMovesFromParameters(p);
    return style;
}

bool KRXylaraStyle::moveForSlide(long index, float maxZoom, KRXylaraSlideMove *move) const {
    if (mMoves.empty() || index < 0 || !move) return false;
    *move = mMoves[size_t(index) % mMoves.size()];
    if (!std::isfinite(maxZoom)) maxZoom = 1;
    HoldMove(maxZoom, move->zoom, move->panX, move->panY);
    HoldMove(maxZoom, move->endZoom, move->endPanX, move->endPanY);
    return true;
}

CGRect KRXylaraStyle::photoRect(CGSize photo, CGSize slide) const {
    const double h = double(slide.height);
    const double inset = PixelsOf(mMargin, h) + PixelsOf(mMatWidth, h) + PixelsOf(mBorderWidth, h);
    const double aw = double(slide.width) - 2 * inset, ah = h - 2 * inset;
    if (!(photo.width > 0 && photo.height > 0 && aw >= 1 && ah >= 1)) return CGRectZero;
    const double scale = std::min(aw / double(photo.width), ah / double(photo.height));
    const double w = std::max(1.0, std::floor(double(photo.width) * scale + 0.5));
    const double ph = std::max(1.0, std::floor(double(photo.height) * scale + 0.5));
    return CGRectMake(CGFloat(inset + std::floor((aw - w) / 2)), CGFloat(inset + std::floor((ah - ph) / 2)),
                      CGFloat(w), CGFloat(ph));
}

// The border (photo grown by mat and border) and the mat (photo grown by
// the mat) under the photo's place; y down.
void KRXylaraStyle::drawFrame(CGContextRef c, CGRect photo, double height) const {
    const CGFloat mat = CGFloat(PixelsOf(mMatWidth, height)), border = CGFloat(PixelsOf(mBorderWidth, height));
    if (border > 0) {
        CGContextSetRGBFillColor(c, mBorder[0], mBorder[1], mBorder[2], mBorder[3]);
        CGContextFillRect(c, Upward(CGRectInset(photo, -(mat + border), -(mat + border)), height));
    }
    if (mMat && mat > 0) CGContextDrawImage(c, Upward(CGRectInset(photo, -mat, -mat), height), mMat);
}

// The paper again in the gaps between the panels of the framed photo; y down.
void KRXylaraStyle::drawPanelGaps(CGContextRef c, CGRect frame, double width, double height) const {
    const CGFloat gap = CGFloat(PixelsOf(mPanelGap, height));
    if (mPanels < 2 || gap <= 0) return;
    for (int i = 1; i < mPanels; ++i) {
        CGRect cut = frame;
        if (mPanelsInRows) {
            cut.origin.y = CGFloat(std::floor(double(frame.origin.y + frame.size.height * CGFloat(i) / CGFloat(mPanels) - gap / 2)));
            cut.size.height = gap;
        } else {
            cut.origin.x = CGFloat(std::floor(double(frame.origin.x + frame.size.width * CGFloat(i) / CGFloat(mPanels) - gap / 2)));
            cut.size.width = gap;
        }
        CGContextSaveGState(c);
        CGContextClipToRect(c, Upward(cut, height));
        CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), mBackground);
        CGContextRestoreGState(c);
    }
}

CGImageRef KRXylaraStyle::createSlideImage(CGImageRef photo, size_t width, size_t height) const {
    const double w = double(width), h = double(height);
    CGContextRef c = KRCreateCheckedBitmapContext(w, h);
    if (!c) return nullptr;
    CGContextSetInterpolationQuality(c, kCGInterpolationHigh);
    CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), mBackground);
    const CGRect place = photo ? photoRect(CGSizeMake(CGFloat(CGImageGetWidth(photo)), CGFloat(CGImageGetHeight(photo))),
                                           CGSizeMake(CGFloat(w), CGFloat(h)))
                               : CGRectZero;
    if (place.size.width > 0) {
        drawFrame(c, place, h);
        CGContextDrawImage(c, Upward(place, h), photo);
        const CGFloat around = CGFloat(PixelsOf(mMatWidth, h) + PixelsOf(mBorderWidth, h));
        drawPanelGaps(c, CGRectInset(place, -around, -around), w, h);
    }
    CGImageRef slide = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    return slide;
}
