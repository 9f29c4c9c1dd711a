// Painting the events grid's cells (the frame is the grid component's):
// each visible cell's picture (its photo on a rounded tile with the frame
// art, kept in the render cache per variant, or the mosaic of the event's
// best photos), the title and date line under the tile, the count bar, the
// info badge and the scrub mark of the hovered cell, and the count badge
// of drag images.
#include "Browser/KREventView.h"
#include "Browser/events/KRContainerGridView.h"

#include "Browser/grid/PhotoViewer.h"
#include "DB/ImageDB.h"
#include "Utils/DrawingHelpers.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "images/KRColorProfiles.h"
#include "images/ThumbnailManager.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "ui/controls/KestroExtensions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kMargin = 15;            // around every cell image
constexpr float kNoAngle = 1.1920929e-7f;  // rotations below this are none
constexpr float kLargeTile = 184;
constexpr size_t kKeptCellTexts = 1000;  // laid-out texts kept before they are all dropped

// Render cache slots of a photo's cell image.
enum Slot : int { kFillPlain = 0, kFillHover = 1, kFillSelected = 2, kFitPlain = 3, kFitSelected = 4, kNoSlot = -1 };

int slotFor(bool forOverview, bool placeholder, bool fill, bool selected, bool hover)
{
    if (forOverview || placeholder)
        return kNoSlot;
    if (fill)
        return selected ? kFillSelected : hover ? kFillHover : kFillPlain;
    return selected ? kFitSelected : kFitPlain;
}

bool quarterTurn(float rotation)
{
    const float r = std::fmod(std::fabs(rotation), 360.0f);
    return std::fabs(r - 90) < kNoAngle || std::fabs(r - 270) < kNoAngle;
}

Ref<NSImage> emptyEventArt() { return NSImage::imageNamed("event-empty"_ns); }

// Turns the bitmap's rows end for end (false when its pixels are out of reach).
bool reverseRows(CGContextRef bitmap)
{
    auto *data = static_cast<uint8_t *>(CGBitmapContextGetData(bitmap));
    const size_t stride = CGBitmapContextGetBytesPerRow(bitmap), height = CGBitmapContextGetHeight(bitmap);
    if (!data)
        return false;
    for (size_t top = 0, bottom = height; top + 1 < bottom; ++top, --bottom)
        std::swap_ranges(data + top * stride, data + (top + 1) * stride, data + (bottom - 1) * stride);
    return true;
}

CGImageRef decodedPicture(KRPhotoInfo *photo, ThumbnailManager *manager, bool lowres)
{
    if (!lowres)
        return photo->createImageSource(true);
    int32_t size = 0;
    KRDataBlock data = manager ? manager->thumbnailDataForPhoto2(photo, 3, &size, false) : KRDataBlock();
    if (!data || size <= 0 || size_t(size) > data->size())
        return nullptr;
    return KRCreateImageFromThumbnailData(data->data(), size_t(size), -1);
}

Ref<NSDictionary> textStyle(const char *font, CGFloat size, NSTextAlignment alignment, CGFloat white, CGFloat alpha)
{
    auto paragraph = makeRef<NSMutableParagraphStyle>();
    paragraph->setAlignment(alignment);
    return NSDictionary::dictionaryWithObjectsAndKeys(
        NSFont::fontWithName(NSString::stringWithUTF8String(font), size), NSFontAttributeName,
        NSColor::colorWithCalibratedWhite(white, alpha), NSForegroundColorAttributeName, paragraph,
        NSParagraphStyleAttributeName);
}

}  // namespace

// The styles of the text under the tiles of both grids; only the right
// one differs between them.
struct TileTextStyles {
    Ref<NSDictionary> center, untitledCenter, left, right, count, date, overCount, location;
};

namespace {

TileTextStyles tileTextStyles(const char *rightFont, CGFloat rightSize)
{
    return {textStyle("Helvetica Neue Bold", 13, NSCenterTextAlignment, 1, 1),
            textStyle("Helvetica Neue Bold", 13, NSCenterTextAlignment, 1, 0.3),
            textStyle("Helvetica Neue Bold", 13, NSLeftTextAlignment, 0.9, 1),
            textStyle(rightFont, rightSize, NSRightTextAlignment, 0.9, 1),
            textStyle("Helvetica Neue Bold", 10, NSRightTextAlignment, 0.5, 1),
            textStyle("Helvetica Neue Bold", 10, NSLeftTextAlignment, 0.5, 1),
            textStyle("Lucida Grande", 11, NSNaturalTextAlignment, 1, 1),
            textStyle("Helvetica Neue Bold", 11, NSCenterTextAlignment, 0.5, 1)};
}

// The height of "Qy" in the style; 0 without one.
float sampleHeight(const Ref<NSDictionary> &attributes)
{
    return attributes ? float(KRStringSizeWithAttributes("Qy"_ns, attributes).height) : 0;
}

// A settable style keeps its sample height beside it.
void takeStyle(Ref<NSDictionary> &style, float &height, const Ref<NSDictionary> &attributes)
{
    style = attributes;
    height = sampleHeight(attributes);
}

Ref<NSDateFormatter> dateOnlyFormatter(NSDateFormatterStyle style)
{
    auto formatter = makeRef<NSDateFormatter>();
    formatter->setDateStyle(style);
    formatter->setTimeStyle(NSDateFormatterNoStyle);
    return formatter;
}

Ref<NSString> formattedWith(const NSDateFormatter &formatter, PhotoDate date)
{
    Ref<NSCalendarDate> calendar = PhotoDateToCalendarDate(date, nullptr);
    return calendar ? formatter.stringFromDate(Ref<NSDate>(calendar.get())) : ""_ns;
}

bool sameDay(PhotoDate a, PhotoDate b)
{
    int32_t ya, ma, da, yb, mb, db;
    PhotoDateGetYearMonthDay(a, &ya, &ma, &da);
    PhotoDateGetYearMonthDay(b, &yb, &mb, &db);
    return ya == yb && ma == mb && da == db;
}

Ref<NSString> dateRangeWith(const NSDateFormatter &formatter, PhotoDate earliest, PhotoDate latest, bool earlyDateOnly)
{
    if (earlyDateOnly || sameDay(earliest, latest))
        return formattedWith(formatter, earliest);
    return NSString::stringWithFormat("%@ - %@"_ns, formattedWith(formatter, earliest), formattedWith(formatter, latest));
}

}  // namespace

// ---- Text

// Either grid takes the styles and the sizes measured from them.
template <class Grid>
void applyTileTextStyles(Grid &grid, const TileTextStyles &styles)
{
    grid.setCenterTextAttributes(styles.center);
    grid.setUntitledCenterTextAttributes(styles.untitledCenter);
    grid.setLeftTextAttributes(styles.left);
    grid.setRightTextAttributes(styles.right);
    grid._countTextAttributes = styles.count;
    grid._dateTextAttributes = styles.date;
    grid._overCountTextAttributes = styles.overCount;
    grid._locationTextAttributes = styles.location;
    grid._ellipsizer = Ellipsizer::ellipsizerWithAttributes(grid._centerTextAttributes);
    grid._dateTextAttributesHeight = sampleHeight(grid._dateTextAttributes);
    grid._locationTextAttributesHeight = sampleHeight(grid._locationTextAttributes) + 3;
}

// The styles of the text under the tiles, and the heights and sizes the
// layout of the title line, the date line, the count bar and the badge take.
void KREventView::makeTextStyles()
{
    applyTileTextStyles(*this, tileTextStyles("Lucida Grande", 11));
    _dateFormatter = dateOnlyFormatter(NSDateFormatterShortStyle);
    _mediumDateFormatter = dateOnlyFormatter(NSDateFormatterMediumStyle);
    _detailStringSize =
        KRStringSizeWithAttributes(StringUtil::localizedString("ShowEventPhotos"_ns), _overCountTextAttributes);
    if (Ref<NSImage> badge = NSImage::imageNamed("badge-info-N"_ns))
        _infoBadgeSize = badge->size();
}

void KREventView::setCenterTextAttributes(const Ref<NSDictionary> &attributes)
{
    takeStyle(_centerTextAttributes, _centerTextAttributesHeight, attributes);
}

void KREventView::setUntitledCenterTextAttributes(const Ref<NSDictionary> &attributes)
{
    takeStyle(_untitledCenterTextAttributes, _untitledCenterTextAttributesHeight, attributes);
}

// The container grid's styles: the events grid's, but for the right style.
void KRContainerGridView::makeTextStyles()
{
    applyTileTextStyles(*this, tileTextStyles("Helvetica Neue Bold", 12));
}

void KRContainerGridView::setLeftTextAttributes(const Ref<NSDictionary> &attributes)
{
    takeStyle(_leftTextAttributes, _leftTextAttributesHeight, attributes);
}

void KRContainerGridView::setRightTextAttributes(const Ref<NSDictionary> &attributes)
{
    takeStyle(_rightTextAttributes, _rightTextAttributesHeight, attributes);
}

void KRContainerGridView::setCenterTextAttributes(const Ref<NSDictionary> &attributes)
{
    takeStyle(_centerTextAttributes, _centerTextAttributesHeight, attributes);
}

void KRContainerGridView::setUntitledCenterTextAttributes(const Ref<NSDictionary> &attributes)
{
    takeStyle(_untitledCenterTextAttributes, _untitledCenterTextAttributesHeight, attributes);
}

const char *KREventView::badgeArtForCount(int64_t count)
{
    if (count <= 1)
        return nullptr;
    int digits = 0;
    for (int64_t n = count; n > 0; n /= 10)
        ++digits;
    return digits <= 2 ? "countBadge1&2" : digits == 3 ? "countBadge3" : digits == 4 ? "countBadge4" : "countBadge5";
}

void KREventView::_drawBadgeImageForCount(int64_t count, NSRect rect)
{
    const char *name = badgeArtForCount(count);
    Ref<NSImage> art = name ? NSImage::imageNamed(NSString::stringWithUTF8String(name)) : nullptr;
    if (!art)
        return;
    const NSSize size = art->size();
    const NSPoint at = NSMakePoint(rect.size.width - 5 - size.width, 5);
    art->drawAtPoint(at, NSMakeRect(0, 0, size.width, size.height), NSCompositeSourceOver, 0.75);
    Ref<NSFont> font = NSFont::fontWithName("Helvetica-Bold"_ns, 12);
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(font, NSFontAttributeName, NSColor::whiteColor(),
                                                                 NSForegroundColorAttributeName);
    Ref<NSString> text = NSString::stringWithFormat("%@"_ns, thousandSeparatorFormattedNumber(uint64_t(count)));
    const CGFloat width = std::floor(KRStringSizeWithAttributes(text, attributes).width);
    const CGFloat line = std::floor(font ? font->defaultLineHeightForFont() : 14);
    const CGFloat x = at.x + std::trunc(size.width / 2) - std::trunc(width / 2);
    const CGFloat y = 5 + std::trunc(size.height / 2) - std::trunc(line / 2);
    KRStringDrawAtPoint(text, NSMakePoint(x, y), attributes);
}

Ref<NSString> KREventView::_dateStringForDrawPhotoOfDay(const DayRange *cell) const
{
    if (!cell || !cell->photos || cell->currentIndex < 0 || cell->currentIndex >= cell->count)
        return ""_ns;
    KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->currentIndex);
    return photo ? formattedDate(photo->photoDate(), false) : ""_ns;
}

Ref<NSString> KREventView::toolTipStringForCell(int32_t index) const
{
    return labelForDay(cellAtIndex(index), false, true, nullptr);
}

Ref<NSString> KREventView::labelForDay(const DayRange *cell, bool, bool selected, bool *untitled) const
{
    KRRoll *event = cell && _db ? _db->rollForKey(cell->key) : nullptr;
    if (!event)
        return _dateStringForDrawPhotoOfDay(cell);
    if (event->hasDefaultName() && selected) {
        if (untitled)
            *untitled = true;
        return StringUtil::localizedString("UntitledEvent"_ns);
    }
    if (untitled)
        *untitled = false;
    Ref<NSString> name = event->displayName(false, true);
    return name ? name : formattedDate(event->earliestDate(), false);
}

Ref<NSString> KREventView::locationForDay(const DayRange *cell, bool hover, bool *unnamed) const
{
    KRRoll *event = cell && _db ? _db->rollForKey(cell->key) : nullptr;
    if (!event)
        return nullptr;
    Ref<NSString> place = event->placeName(false, nullptr);
    const bool none = !place;
    if (unnamed)
        *unnamed = none;
    if (!none)
        return place;
    return hover ? StringUtil::localizedString("UnnamedLocation"_ns) : ""_ns;
}

Ref<NSString> KREventView::dateRangeStringForDay(const DayRange *cell, bool shortFormat) const
{
    KRRoll *event = cell && _db ? _db->rollForKey(cell->key) : nullptr;
    if (!event)
        return nullptr;
    PhotoDate earliest{}, latest{};
    event->dateRange(&earliest, &latest);
    return dateRangeWith(shortFormat ? *_dateFormatter : *_mediumDateFormatter, earliest, latest, false);
}

Ref<NSString> KREventView::formattedDate(PhotoDate date, bool shortFormat) const
{
    return formattedWith(shortFormat ? *_dateFormatter : *_mediumDateFormatter, date);
}

Ref<NSString> KRDateRangeString(PhotoDate earliest, PhotoDate latest, bool earlyDateOnly, bool shortFormat)
{
    return dateRangeWith(*dateOnlyFormatter(shortFormat ? NSDateFormatterShortStyle : NSDateFormatterMediumStyle),
                         earliest, latest, earlyDateOnly);
}

// ---- Cell pictures

// An empty event's stand-in photo: the view's own, never a library photo.
bool KREventView::isPlaceholder(KRPhotoInfo *photo) const
{
    return photo && _markerPhotos && _markerPhotos->contains(photo);
}

CGImageRef KREventView::_drawThumbnail(KRPhotoInfo *photo, NSRect thumbFrame, float rotation,
                                       ThumbnailManager *manager, CGContextRef context, bool fill, NSRect clip,
                                       bool lowres, bool selected, bool hover, bool forOverview, bool forDrag)
{
    if (!photo || !context)
        return nullptr;
    const bool placeholder = isPlaceholder(photo);
    const int slot = slotFor(forOverview, placeholder, fill, selected, hover);
    const RenderCacheKey key = RenderCacheKey(photo->key());
    CGImageRef image = nullptr;
    uint8_t lowFlag = 0;
    bool cached = false;
    if (slot != kNoSlot && _renderCache->getImage(key, unsigned(slot), &image, &lowFlag) && image &&
        (lowres || !lowFlag))
        cached = true;
    else
        image = renderCellImage(photo, thumbFrame, rotation, manager, clip, lowres, fill, selected, hover,
                                forOverview, forDrag, placeholder);
    if (!image)
        return nullptr;
    if (!cached && slot != kNoSlot) {
        _renderCache->setImage(key, unsigned(slot), image, lowres ? 1 : 0);  // takes over the reference
        cached = true;
    }
    if (forOverview)
        CGContextSetInterpolationQuality(context, kCGInterpolationNone);
    // Its rows come from the top as the flipped view shows them: laid pixel for pixel.
    KRContextDrawImageFlipped(context, NSRectToCGRect(NSInsetRect(clip, -kMargin, -kMargin)), image);
    if (cached)
        return image;
    CGImageRelease(image);
    return nullptr;
}

CGImageRef KREventView::renderCellImage(KRPhotoInfo *photo, NSRect thumbFrame, float rotation,
                                        ThumbnailManager *manager, NSRect clip, bool lowres, bool fill,
                                        bool selected, bool hover, bool forOverview, bool forDrag, bool placeholder)
{
    const size_t w = std::isfinite(clip.size.width) && clip.size.width > 0 ? size_t(clip.size.width + 2 * kMargin) : 0;
    const size_t h = std::isfinite(clip.size.height) && clip.size.height > 0 ? size_t(clip.size.height + 2 * kMargin) : 0;
    if (w == 0 || h == 0 || w > 1 << 14 || h > 1 << 14)
        return nullptr;
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, KRColorProfiles::currentMonitorColorSpace(),
                                                kCGImageAlphaPremultipliedFirst);
    if (!bitmap)
        return nullptr;
    CGContextClearRect(bitmap, CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
    const NSRect t = KRFloorRect(thumbFrame);
    const NSRect F = NSMakeRect(t.origin.x - clip.origin.x + kMargin, t.origin.y - clip.origin.y + kMargin,
                                t.size.width, t.size.height);
    {
        GraphicsContextGuard guard(bitmap);
        CGContextSetInterpolationQuality(bitmap, forOverview ? kCGInterpolationNone : kCGInterpolationHigh);
        CGContextSaveGState(bitmap);
        const NSRect tile = NSMakeRect(kMargin, kMargin, clip.size.width, clip.size.height);
        if (forOverview) {
            CGContextClipToRect(bitmap, NSRectToCGRect(tile));
        } else {
            auto rounded = makeRef<NSBezierPath>();
            addRoundedCornerRect(rounded.get(), tile, _photoDimension > kLargeTile ? 20 : 10);
            rounded->addClip();
        }
        if (!fill)
            drawVerticalGradientInRect(tile, NSColor::colorWithCalibratedWhite(17.0 / 255, 1).get(),
                                       NSColor::colorWithCalibratedWhite(32.0 / 255, 1).get());
        drawPicture(bitmap, photo, F, rotation, manager, lowres, placeholder);
        if (forDrag && placeholder)
            drawDraggedEventName(photo, F);
        CGContextRestoreGState(bitmap);
        if (!forOverview) {
            CGImageRef frame = selected ? _selectedFrameImage : nullptr;
            if (!frame && placeholder)
                frame = _unselectedEmptyFrameImage;
            if (!frame && hover)
                frame = _unselectedHoverFrameImage;
            if (!frame)
                frame = _unselectedFrameImage;
            if (frame)
                CGContextDrawImage(bitmap, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), frame);
        }
    }
    // Drawn upside down, as the flipped view shows a bitmap; kept the right way up.
    CGImageRef image = reverseRows(bitmap) ? CGBitmapContextCreateImage(bitmap) : nullptr;
    CGContextRelease(bitmap);
    return image;
}

// The picture drawn upside down into F (the view's flipped drawing shows
// it upright), turned by the rotation about F's centre.
void KREventView::drawPicture(CGContextRef bitmap, KRPhotoInfo *photo, NSRect F, float rotation,
                              ThumbnailManager *manager, bool lowres, bool placeholder)
{
    CGContextSaveGState(bitmap);
    CGContextScaleCTM(bitmap, 1, -1);
    CGContextTranslateCTM(bitmap, F.origin.x, -F.origin.y - F.size.height);
    NSSize size = F.size;
    if (std::fabs(rotation) > kNoAngle && std::isfinite(rotation)) {
        CGContextTranslateCTM(bitmap, F.size.width / 2, F.size.height / 2);
        CGContextRotateCTM(bitmap, rotation * 0.01745329f);
        if (quarterTurn(rotation)) {
            CGContextTranslateCTM(bitmap, -F.size.height / 2, -F.size.width / 2);
            size = NSMakeSize(F.size.height, F.size.width);
        } else {
            CGContextTranslateCTM(bitmap, -F.size.width / 2, -F.size.height / 2);
        }
    }
    const CGRect into = CGRectMake(0, 0, std::floor(size.width), std::floor(size.height));
    if (placeholder) {
        if (Ref<NSImage> art = emptyEventArt())
            if (CGImageRef picture = art->cgImage()) {
                CGContextDrawImage(bitmap, into, picture);
            }
    } else if (CGImageRef picture = decodedPicture(photo, manager, lowres)) {
        CGContextDrawImage(bitmap, into, picture);
        CGImageRelease(picture);
    }
    CGContextRestoreGState(bitmap);
}

// Which photo a cell shows (null: its mosaic).
KRPhotoInfo *KREventView::pictureOfCell(const DayRange &cell, int32_t i, bool selected) const
{
    const auto at = [&cell](int32_t n) -> KRPhotoInfo * {
        return cell.photos && n >= 0 && n < cell.count ? cell.photos->photoAtIndex(n) : nullptr;
    };
    if (_dragSelection && std::find(_dragSelection->begin(), _dragSelection->end(), cell.key) != _dragSelection->end())
        return nullptr;
    if (_hoverMode == 1)
        return at(cell.currentIndex);
    if (i == _lastHoverIndex)
        return (cell.currentIndex == -1 || _lastHoverOverCountBar) && cell.count > 1 ? nullptr : at(cell.currentIndex);
    if (selected)
        return cell.currentIndex == -1 && cell.count > 1 ? nullptr : at(cell.currentIndex);
    return at(cell.keyIndex);
}

// The tile rect of the photo in the cell's photo rect, and whether it fills the square.
NSRect KREventView::tileRect(KRPhotoInfo *photo, NSRect P, bool hovered, bool *fill) const
{
    CGFloat ratio = 1;
    if (isPlaceholder(photo)) {
        Ref<NSImage> art = emptyEventArt();
        const NSSize s = art ? art->size() : NSMakeSize(1, 1);
        ratio = s.height > 0 ? s.width / s.height : 1;
    } else {
        ratio = photo->aspectRatio(kKRImageThumbnail, false);
        if (quarterTurn(photo->imageRotation(kKRImageThumbnail)) && ratio > 0)
            ratio = 1 / ratio;
    }
    if (!std::isfinite(ratio) || ratio <= 0)
        ratio = 1;
    NSRect T = KRFitAspectRatioInRect(P, ratio);
    *fill = !(_aspectedScrubMode && hovered);
    if (*fill && T.size.width > 0 && T.size.height > 0) {
        const CGFloat scale = std::max(P.size.width / T.size.width, P.size.height / T.size.height);
        T.size.width *= scale;
        T.size.height *= scale;
        T.origin.x = std::floor((_photoDimension - T.size.width) / 2) + P.origin.x;
        T.origin.y = P.origin.y;
    }
    return KRFloorRect(T);
}

void KREventView::_drawOverviewCell(const DayRange *cell, NSRect P, ThumbnailManager *manager, CGContextRef context,
                                    bool, bool selected, CGImageRef *drawImage)
{
    drawOverviewMosaic(cell, P, manager, context, selected, drawImage);
}

void KREventView::drawOverviewTile(const DayRange *, KRPhotoInfo *photo, NSRect T, NSRect S, float rotation,
                                   ThumbnailManager *manager, CGContextRef context)
{
    _drawThumbnail(photo, T, rotation, manager, context, true, S, true, false, false, true, false);
}

// ---- The frame

bool KREventView::isLoadingLibrary() const
{
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    AlbumInterface *current = KRApplicationServices::shared().currentAlbum();
    return db && current && current->db() == _db.get() && db->needUpgradeAutoSplit();
}

// The library still converting shows its text and no cells.
bool KREventView::prepareFrame(NSRect V)
{
    if (isLoadingLibrary()) {
        drawLoadingText(V);
        return false;
    }
    if (mCellTexts.size() > kKeptCellTexts)
        mCellTexts.clear();
    return true;
}

void KREventView::drawLoadingText(NSRect V)
{
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(NSFont::boldSystemFontOfSize(14), NSFontAttributeName,
                                                                 NSColor::whiteColor(), NSForegroundColorAttributeName);
    Ref<NSString> text = StringUtil::localizedString("LoadingLibrary"_ns);
    const NSSize size = KRStringSizeWithAttributes(text, attributes);
    KRStringDrawAtPoint(text, NSMakePoint(std::floor(NSMidX(V) - size.width / 2), std::floor(NSMidY(V))), attributes);
}

void KREventView::drawCellPass(DayRange &cell, int32_t i, NSRect C, bool selected, bool wasSelected, bool dragged,
                               const GridFrame &frame)
{
    KRPhotoInfo *photo = dragged ? nullptr : pictureOfCell(cell, i, wasSelected);
    const NSRect P = KRFloorRect(_photoRectFromCellRect(C));
    const bool hover = i == _lastHoverIndex && !cell.empty;
    if (photo) {
        bool fill = true;
        const NSRect T = tileRect(photo, P, i == _lastHoverIndex, &fill);
        CGImageRef image = _drawThumbnail(photo, T, photo->imageRotation(kKRImageThumbnail), frame.manager,
                                          frame.context, fill, P, frame.lowRes, selected, hover, false, false);
        if (image && frame.reflections && i != _lastHoverIndex)
            drawReflection(image, P, selected);
    } else {
        CGContextSetInterpolationQuality(frame.context, kCGInterpolationNone);
        _drawOverviewCell(&cell, P, frame.manager, frame.context, frame.lowRes, selected, nullptr);
        if (selected && _selectedFrameImage)
            CGContextDrawImage(frame.context, NSRectToCGRect(NSInsetRect(P, -kMargin, -kMargin)), _selectedFrameImage);
    }
    drawCellText(cell, i, P, selected);
}

void KREventView::drawCellText(const DayRange &cell, int32_t i, NSRect P, bool selected)
{
    const bool textSel = selected || i == _lastHoverIndex || i == _lastHoverMetaIndex;
    bool untitled = false;
    Ref<NSString> label = labelForDay(&cell, i == _lastHoverIndex, textSel, &untitled);
    CellText &text = mCellTexts[cell.key];
    drawTitle(text, label, untitled, placardRectForPhotoRect(P));
    if (!textSel)
        return;
    drawDateLine(text, cell, dateRectForPhotoRect(P));
    if (NSUserDefaults::standardUserDefaults()->boolForKey("MagnifyPref"_ns))
        drawCountBar(i, P);
    if (i == _lastHoverIndex)
        drawHoverExtras(cell, P);
}

namespace {

bool sameString(const Ref<NSString> &a, const Ref<NSString> &b)
{
    return a ? b && a->isEqualToString(b) : !b;
}

Ref<NSString> copyOf(const Ref<NSString> &s) { return s ? NSString::stringWithString(s) : nullptr; }

// The style with another text colour.
Ref<NSDictionary> inColour(const Ref<NSDictionary> &style, CGFloat white, CGFloat alpha)
{
    auto coloured = style ? kr_cast<NSMutableDictionary>(style->mutableCopy()) : NSMutableDictionary::dictionary();
    coloured->setObject(NSColor::colorWithCalibratedWhite(white, alpha), NSForegroundColorAttributeName);
    return coloured;
}

// Etched text, as the window's etched labels draw it: the shadow (white 0
// at 0.3) one point down, the text over it, font smoothing off meanwhile.
void drawEtched(KRStringLayout &etch, KRStringLayout &text, NSRect R)
{
    CGContextRef context = KRCurrentGraphicsPort();
    CGContextSetShouldSmoothFonts(context, false);
    etch.drawInRect(NSOffsetRect(R, 0, 1));
    text.drawInRect(R);
    CGContextSetShouldSmoothFonts(context, true);
}

constexpr CGFloat kEtchWhite = 0, kEtchAlpha = 0.3;

}  // namespace

// The title ellipsized to the placard's width, laid out again only when the
// label, its style or the width changed since the last frame.
void KREventView::drawTitle(CellText &text, const Ref<NSString> &label, bool untitled, NSRect R)
{
    if (!text.title || text.untitled != untitled || text.width != R.size.width || !sameString(text.label, label)) {
        Ref<NSString> shown = label ? _ellipsizer->ellipsizedString(label, float(R.size.width), nullptr) : ""_ns;
        const Ref<NSDictionary> &style = untitled ? _untitledCenterTextAttributes : _centerTextAttributes;
        text.title = std::make_unique<KRStringLayout>(shown, inColour(style, 1, untitled ? 0.3 : 1));
        text.titleEtch = std::make_unique<KRStringLayout>(shown, inColour(style, kEtchWhite, kEtchAlpha));
        text.label = copyOf(label);
        text.untitled = untitled;
        text.width = R.size.width;
    }
    drawEtched(*text.titleEtch, *text.title, R);
}

void KREventView::drawDraggedEventName(KRPhotoInfo *placeholder, NSRect F)
{
    KRRoll *event = _db ? _db->rollForKey(placeholder->eventKey()) : nullptr;
    Ref<NSString> name = event ? event->displayName(false, true) : nullptr;
    if (!name)
        return;
    KRStringLayout text(name, inColour(_centerTextAttributes, 1, 1)), etch(name, inColour(_centerTextAttributes, kEtchWhite, kEtchAlpha));
    const CGFloat h = _centerTextAttributesHeight;
    // Upside down inside F, as the picture is drawn.
    CGContextRef context = KRCurrentGraphicsPort();
    CGContextSaveGState(context);
    CGContextScaleCTM(context, 1, -1);
    CGContextTranslateCTM(context, F.origin.x, -F.origin.y - F.size.height);
    drawEtched(etch, text, NSIntegralRect(NSMakeRect(4, (F.size.height - h) / 2, F.size.width - 8, h)));
    CGContextRestoreGState(context);
}

// The date range, short when the long one leaves no room, and the count at
// the right when date, a space and count fit on the line.
void KREventView::drawDateLine(CellText &text, const DayRange &cell, NSRect D)
{
    Ref<NSString> date = dateRangeStringForDay(&cell, false);
    Ref<NSString> count = thousandSeparatorFormattedNumber(uint64_t(cell.empty ? 0 : std::max(0, cell.count)));
    if (!text.dateLine || text.dateWidth != D.size.width || !sameString(text.date, date) ||
        !sameString(text.count, count)) {
        text.date = copyOf(date);
        text.count = copyOf(count);
        text.dateWidth = D.size.width;
        const auto lineWidth = [&](const Ref<NSString> &d) {
            return KRStringSizeWithAttributes(NSString::stringWithFormat("%@ %@"_ns, d ? d : ""_ns, count),
                                              _dateTextAttributes)
                .width;
        };
        CGFloat w = lineWidth(date);
        if (w >= D.size.width) {
            date = dateRangeStringForDay(&cell, true);
            w = lineWidth(date);
        }
        text.dateLine = std::make_unique<KRStringLayout>(date, _dateTextAttributes);
        text.countLine = D.size.width > w ? std::make_unique<KRStringLayout>(count, _countTextAttributes) : nullptr;
    }
    text.dateLine->drawInRect(D);
    if (text.countLine)
        text.countLine->drawInRect(D);
}

Ref<NSBezierPath> KREventView::bezierPathForPhotoRect(NSRect photoRect, const Ref<NSAttributedString> &text)
{
    const NSRect D = detailRectForPhotoRect(photoRect);
    const NSSize size = text ? text->size() : NSZeroSize;
    const NSSize grown = NSMakeSize(size.width + this->RENDER_PADDING_LEFT + this->RENDER_PADDING_RIGHT,
                                    size.height + 6);
    const NSRect bar = NSMakeRect(D.origin.x + (D.size.width - grown.width) / 2,
                                  D.origin.y + (D.size.height - grown.height) / 2, grown.width, grown.height);
    return NSBezierPath::bezierPathWithRoundedRect(bar, 7, 7);
}

// "ShowEventPhotos" in a rounded bar under the tile, brighter while the
// pointer is over it.
NSRect KREventView::countBarBoundsForCell(int32_t index, NSRect P)
{
    const DayRange *cell = cellAtIndex(index);
    const int64_t n = cell ? cell->count : 0;
    Ref<NSString> label = NSUserDefaults::standardUserDefaults()->integerForKey("CountLocationPref"_ns) != 0
                              ? StringUtil::localizedString("ShowEventPhotos"_ns)
                              : StringUtil::localizedCountString("EventShort"_ns, uint64_t(n));
    auto text = NSAttributedString::attributedStringWithString(label, _overCountTextAttributes);
    return bezierPathForPhotoRect(P, text)->bounds();
}

void KREventView::drawCountBar(int32_t i, NSRect P)
{
    const bool over = i == _lastHoverIndex && _lastHoverOverCountBar;
    auto text = NSAttributedString::attributedStringWithString(StringUtil::localizedString("ShowEventPhotos"_ns),
                                            over ? _overCountTextAttributes : _countTextAttributes);
    Ref<NSBezierPath> bar = bezierPathForPhotoRect(P, text);
    NSColor::colorWithCalibratedWhite(over ? 1.0 : 0.0, over ? 0.8 : 0.3)->setStroke();
    bar->stroke();
    NSColor::colorWithCalibratedWhite(0, over ? 0.8 : 0.3)->setFill();
    bar->fill();
    const NSRect D = detailRectForPhotoRect(P);
    const NSSize t = text->size();
    text->drawInRect(NSMakeRect(D.origin.x + (D.size.width - t.width) / 2,
                                std::floor((D.size.height - t.height) / 2) + D.origin.y, t.width, D.size.height));
}

void KREventView::drawHoverExtras(const DayRange &cell, NSRect P)
{
    const NSRect info = infoRectForPhotoRect(P);
    if (Ref<NSImage> badge = NSImage::imageNamed(mDrawHighlightedBadge ? "badge-info-P"_ns : "badge-info-N"_ns))
        badge->drawAtPoint(info.origin, NSMakeRect(0, 0, info.size.width, info.size.height), NSCompositeSourceOver, 1);
    if (_clicklessMode)
        return;
    const float fraction = std::isfinite(cell.currentFraction) ? std::clamp(cell.currentFraction, 0.0f, 1.0f) : 0;
    const CGFloat x = std::floor(P.size.width * fraction) + P.origin.x, b = NSMaxY(P);
    auto mark = makeRef<NSBezierPath>();
    mark->moveToPoint(NSMakePoint(x - 6, b - 2));
    mark->lineToPoint(NSMakePoint(x - 6, b - 8));
    mark->lineToPoint(NSMakePoint(x, b - 14));
    mark->lineToPoint(NSMakePoint(x + 6, b - 8));
    mark->lineToPoint(NSMakePoint(x + 6, b - 2));
    mark->closePath();
    NSColor::lightGrayColor()->setFill();
    mark->fill();
    NSColor::darkGrayColor()->setStroke();
    mark->setLineWidth(1);
    mark->stroke();
}
