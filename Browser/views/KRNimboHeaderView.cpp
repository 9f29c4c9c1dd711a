#include "Browser/views/KRNimboHeaderView.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumPublishing.h"
#include "Browser/grid/PhotoViewer.h"
#include "DB/ImageDB.h"
#include "Key/KeyMgr.h"
#include "model/KRPhotoInfo.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/EtchedText.h"
#include "ui/controls/KestroExtensions.h"
#include "Utils/StringUtil.h"

#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(KRNimboHeaderView, NSView)

namespace {

Ref<NSDictionary> attributes(CGFloat size, const Ref<NSColor> &colour) {
    return NSDictionary::dictionaryWithObjectsAndKeys(id(NSFont::fontWithName("Helvetica Neue Bold"_ns, size)),
                                                      id("NSFont"_ns), id(colour), id("NSColor"_ns));
}

NSSize sizeOf(const Ref<NSImage> &image) { return image ? image->size() : NSZeroSize; }

Ref<NSAttributedString> line(const Ref<NSString> &text, const Ref<NSDictionary> &attrs) {
    return text && text->length() ? NSAttributedString::attributedStringWithString(text, attrs) : nullptr;
}

// The text cut to a width with "..." by the ellipsizer, styled with its attributes.
Ref<NSAttributedString> fitted(const Ref<NSString> &text, const Ref<Ellipsizer> &ellipsizer, CGFloat width) {
    if (!text || !text->length() || !ellipsizer) return nullptr;
    return line(ellipsizer->ellipsizedString(text, float(std::max<CGFloat>(0, width)), nullptr), ellipsizer->attributes());
}

NSSize measured(const Ref<NSAttributedString> &text) {
    const NSSize s = text ? text->size() : NSZeroSize;
    return NSMakeSize(std::ceil(s.width), std::ceil(s.height));
}

constexpr double kEpsilon = 1.1920929e-7;
constexpr double kNearlyOne = 0.99999988;

// What an upload at a progress value says, and whether its bar moves on its own.
struct UploadStatus {
    Ref<NSString> text;
    bool indeterminate;
};

UploadStatus uploadStatus(Album *album, double value) {
    if (value > kNearlyOne) return {StringUtil::localizedString("DBFinishingUpdate"_ns), true};
    if (value > kEpsilon) return {album->progressTimeRemaining(), false};
    return {StringUtil::localizedString("PublishAlbumIsPending"_ns), true};
}

// The album's progress value and whether it wants progress shown, read in a transaction.
std::pair<double, bool> readProgress(Album *album) {
    ImageDB *db = album->imageDB();
    if (db) db->beginTransaction();
    const double value = album->progressValue();
    const bool wanted = album->wantsProgress();
    if (db) db->endTransaction();
    return {value, wanted && value > -kNearlyOne};
}

}  // namespace

KRNimboHeaderView::KRNimboHeaderView(NSRect frame) : NSView(frame) {
    registerForDraggedTypes(NSArray::arrayWithObject("KeyMgrPboardType"_ns));
    _infoRectTracking = -1;
}

KRNimboHeaderView::~KRNimboHeaderView() = default;

void KRNimboHeaderView::setFrame(NSRect frame) {
    NSView::setFrame(frame);
    tile();
}

void KRNimboHeaderView::setAlbum(Album *album) {
    if (album == _album.get()) return;
    _album = album;
    tile();
}

NSSize KRNimboHeaderView::artSize() const { return sizeOf(_bgArt ? _bgArt : NSImage::imageNamed("nimbo-header"_ns)); }

void KRNimboHeaderView::loadArt() {
    if (_artLoaded) return;
    _artLoaded = true;
    _bgArt = NSImage::imageNamed("nimbo-header"_ns);
    _keyframe = NSImage::imageNamed("nimbo-headerKeyframe"_ns);
    _keyframeSelected = NSImage::imageNamed("nimbo-headerKeyframe-selected"_ns);
    _linkN = NSImage::imageNamed("nimbo-album_albumlink-N"_ns);
    _linkP = NSImage::imageNamed("nimbo-album_albumlink-P"_ns);
    _titleAttrs = attributes(14, NSColor::whiteColor());
    _infoAttrs = attributes(11, NSColor::colorWithCalibratedWhite(0.72, 1));
    _titleEllipsizer = Ellipsizer::ellipsizerWithAttributes(_titleAttrs);
    _infoEllipsizer = Ellipsizer::ellipsizerWithAttributes(_infoAttrs);
}

float KRNimboHeaderView::_maximumDurationStringWidth(const Ref<NSDictionary> &attributes) {
    float widest = std::ceil(StringUtil::maximumDurationStringWidth(id(attributes)));
    for (const char *key : {"PublishUploadingProgress", "DBFinishingUpdate", "PublishAlbumIsPending"})
        widest = std::max(widest, float(measured(line(StringUtil::localizedString(NSString::stringWithUTF8String(key)),
                                                          attributes)).width));
    return widest;
}

// The bar at the top right, sized for the widest status text; hidden until an upload shows it.
void KRNimboHeaderView::makeProgress() {
    const NSRect b = bounds();
    const CGFloat width = _maximumDurationStringWidth(_infoAttrs) + 4;
    _progress = makeRef<NSProgressIndicator>(NSMakeRect(std::floor(b.origin.x + b.size.width - width - 9),
                                                        std::floor(b.origin.y + b.size.height - 12 - 5), width, 12));
    _progress->setAutoresizingMask(NSViewMinXMargin | NSViewMinYMargin);
    _progress->setIndeterminate(false);
    _progress->setMinValue(0);
    _progress->setMaxValue(1);
    _progress->setHidden(true);
    addSubview(_progress);
}

void KRNimboHeaderView::showAlbumProgress() {
    if (!_progress) tile();
    _progress->setIndeterminate(false);
    _progress->setMinValue(0);
    _progress->setMaxValue(1);
    _progress->startAnimation(nullptr);
    _progress->setHidden(false);
    tile();
}

void KRNimboHeaderView::hideAlbumProgress() {
    if (_progress) {
        _progress->stopAnimation(nullptr);
        _progress->setHidden(true);
    }
    _progressText = nullptr;
    tile();
}

void KRNimboHeaderView::updateAlbumProgress() {
    if (!_album || !_album->isPublished()) return;
    const auto [value, shown] = readProgress(_album.get());
    if (!shown) {
        if (_progress) hideAlbumProgress();
        return;
    }
    const bool justShown = !_progress || _progress->isHidden();
    if (justShown) showAlbumProgress();
    UploadStatus status = uploadStatus(_album.get(), value);
    if (status.indeterminate != _progress->isIndeterminate()) {
        _progress->stopAnimation(nullptr);
        _progress->setIndeterminate(status.indeterminate);
        _progress->startAnimation(nullptr);
    }
    if (!status.text || status.text->length() == 0) status.text = StringUtil::localizedString("PublishUploadingProgress"_ns);
    if (!_progressText || !_progressText->isEqualToString(status.text)) {
        _progressText = status.text;
        tile();
    }
    // Past the first showing the bar moves only when the change is about two pixels wide.
    const CGFloat width = _progress->frame().size.width;
    const double step = width > 0 ? 2 / width - kEpsilon : 0;
    if (justShown || std::fabs(_progress->doubleValue() - value) > step) _progress->setDoubleValue(value);
}

void KRNimboHeaderView::tile() {
    loadArt();
    if (!_progress) makeProgress();
    const NSRect b = bounds();
    const NSSize key = sizeOf(_keyframe);
    _keyRect = NSMakeRect(b.origin.x + 11, b.origin.y + 4, key.width, key.height);
    AlbumPublication *published = _album ? _album->publication() : nullptr;
    Ref<NSString> name = _album ? _album->name() : nullptr;
    Ref<NSString> address = published ? published->publishedURL() : nullptr;
    const CGFloat x = NSMaxX(_keyRect) + 6;
    const CGFloat width = std::max<CGFloat>(0, b.size.width - x);

    _titleStr = fitted(name, _titleEllipsizer, width);
    const NSSize t = measured(_titleStr);
    _titleRect = _titleStr ? NSMakeRect(x, b.origin.y + b.size.height - t.height + 1, t.width, t.height) : NSZeroRect;
    _infoStr = fitted(address, _infoEllipsizer, width);
    const NSSize i = measured(_infoStr);
    _infoRect = _infoStr ? NSMakeRect(x, b.origin.y + 4, i.width, i.height) : NSZeroRect;
    trackInfoRect();
    const NSSize arrow = sizeOf(_linkN);
    _linkRect = _infoStr ? NSMakeRect(NSMaxX(_infoRect) + 3,
                                      _infoRect.origin.y + std::floor((_infoRect.size.height - arrow.height) / 2) - 1,
                                      arrow.width, arrow.height)
                         : NSZeroRect;
    Ref<NSString> third = _progressText ? _progressText : published ? published->contributionEmailAddress() : nullptr;
    _addressStr = (_infoStr || _progressText) ? fitted(third, _infoEllipsizer, b.size.width - x - 12) : nullptr;
    const NSSize a = measured(_addressStr);
    _addressRect = _addressStr ? NSMakeRect(b.origin.x + b.size.width - 11 - a.width, b.origin.y + 4, a.width, a.height)
                               : NSZeroRect;
    setNeedsDisplay(true);
}

// ---- Key photo drop

namespace {

// Stores the published album's key photo identifier in a write transaction.
void storeKeyPhotoUID(Album *album, const Ref<NSString> &uid) {
    AlbumPublication *web = album ? album->publication() : nullptr;
    ImageDB *db = web ? album->imageDB() : nullptr;
    if (!db) return;
    db->beginWriteTransaction();
    web->setKeyPhotoUID(uid);
    db->endTransaction();
}

NSUndoManager *libraryUndoManager() {
    ArchiveControllerHost *window = ArchiveControllerGetHost();
    NSWindow *library = window ? window->documentWindow() : nullptr;
    return library ? library->undoManager() : nullptr;
}

}  // namespace

NSDragOperation KRNimboHeaderView::draggingEntered(NSDraggingInfo *info) {
    if (!KRHeaderBarKeyPhotoDrag(info)) return NSDragOperationNone;
    _hiliteKey = true;
    setNeedsDisplayInRect(_keyRect);
    return NSDragOperationCopy;
}

void KRNimboHeaderView::draggingExited(NSDraggingInfo *) {
    _hiliteKey = false;
    setNeedsDisplayInRect(_keyRect);
}

void KRNimboHeaderView::concludeDragOperation(NSDraggingInfo *) {
    _hiliteKey = false;
    setNeedsDisplayInRect(_keyRect);
}

bool KRNimboHeaderView::performDragOperation(NSDraggingInfo *info) {
    Ref<KeyMgr> keys = KRHeaderBarKeyPhotoDrag(info);
    AlbumPublication *web = _album ? _album->publication() : nullptr;
    ImageDB *db = web ? _album->imageDB() : nullptr;
    if (!keys || !db) return true;
    db->beginWriteTransaction();
    KRPhotoInfo *photo = db->photoForKey(keys->keyAtIndex(0));
    if (photo && !photo->isUserHidden()) {
        Ref<NSString> oldUID = web->keyPhotoUID(), newUID = photo->uid();
        web->setKeyPhotoUID(newUID);
        if (NSUndoManager *undo = libraryUndoManager()) {
            Ref<KRNimboHeaderView> self(this);
            Ref<Album> album(_album);
            undo->registerUndo(this, [self, album, oldUID, newUID, undo] {
                self->_undoRedoMakeKeyPhotoForAlbum(album, oldUID, newUID, undo);
            });
            undo->setActionName(StringUtil::localizedString("MakeKeyPhotoMenuItem"_ns));
        }
        setNeedsDisplayInRect(_keyRect);
    }
    db->endTransaction();
    return true;
}

void KRNimboHeaderView::_undoRedoMakeKeyPhotoForAlbum(const Ref<Album> &album, const Ref<NSString> &oldUID,
                                                      const Ref<NSString> &newUID, NSUndoManager *undo) {
    if (undo) {
        Ref<KRNimboHeaderView> self(this);
        undo->registerUndo(this, [self, album, oldUID, newUID, undo] {
            self->_undoRedoMakeKeyPhotoForAlbum(album, newUID, oldUID, undo);
        });
        undo->setActionName(StringUtil::localizedString("MakeKeyPhotoMenuItem"_ns));
    }
    storeKeyPhotoUID(album.get(), oldUID);
    setNeedsDisplayInRect(_keyRect);
}

void KRNimboHeaderView::mouseDown(NSEvent *event) {
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    bool didTrack = false;
    if (NSPointInRect(p, _linkRect)) {
        if (trackRect(this, _linkRect, event, &didTrack, &_hiliteLink)) _link();
    } else if (NSPointInRect(p, _infoRect)) {
        _link();
    }
}

// The mouse-tracking area follows the published address.
void KRNimboHeaderView::trackInfoRect() {
    if (_infoRectTracking != -1) removeTrackingRect(NSTrackingRectTag(_infoRectTracking));
    _infoRectTracking = -1;
    if (!NSIsEmptyRect(_infoRect)) _infoRectTracking = int32_t(addTrackingRect(_infoRect, this, nullptr, false));
}

void KRNimboHeaderView::mouseEntered(NSEvent *) {
    _hiliteLink = true;
    setNeedsDisplayInRect(_infoRect);
}

void KRNimboHeaderView::mouseExited(NSEvent *) {
    _hiliteLink = false;
    setNeedsDisplayInRect(_infoRect);
}

void KRNimboHeaderView::setHidden(bool hidden) {
    if (_infoRectTracking != -1) removeTrackingRect(NSTrackingRectTag(_infoRectTracking));
    _infoRectTracking = -1;
    NSView::setHidden(hidden);
}

// The published album's chosen key photo, else the album's first shown photo.
KRPhotoInfo *KRNimboHeaderView::shownKeyPhoto() const {
    ImageDB *db = _album ? _album->imageDB() : nullptr;
    if (!db) return nullptr;
    AlbumPublication *published = _album->publication();
    Ref<NSString> uid = published ? published->keyPhotoUID() : nullptr;
    Key key = uid && uid->length() ? _album->photoWithUID(uid) : 0;
    KRPhotoInfo *photo = key ? db->photoForKey(key) : nullptr;
    if (!photo) photo = db->photoForKey(_album->visiblePhotoAtIndex(0));
    return photo;
}

void KRNimboHeaderView::drawRect(NSRect) {
    loadArt();
    if (_bgArt) _bgArt->drawInRect(bounds(), NSZeroRect, NSCompositeSourceOver, 1);
    if (!_album) return;
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    CGContextRef ctx = context ? context->graphicsPort() : nullptr;
    if (ctx) CGContextSetShouldSmoothFonts(ctx, false);
    ImageDB *db = _album->imageDB();
    if (db) db->beginTransaction();
    if (KRPhotoInfo *photo = shownKeyPhoto()) KRHeaderBarDrawKeyPhoto(photo, NSInsetRect(_keyRect, -1, -1), _keyRect, db);
    if (db) db->endTransaction();
    if (const Ref<NSImage> &frame = _hiliteKey ? _keyframeSelected : _keyframe)
        frame->drawInRect(_keyRect, NSZeroRect, NSCompositeSourceOver, 1);
    const Ref<NSColor> black = NSColor::blackColor(), info = NSColor::colorWithCalibratedWhite(0.72, 1);
    if (_titleStr) EtchedTextFieldCell::_drawEtchedText(_titleStr, _titleRect, NSColor::whiteColor(), black);
    if (_infoStr) {
        EtchedTextFieldCell::_drawEtchedText(_infoStr, _infoRect, _hiliteLink ? NSColor::whiteColor() : info, black);
        if (const Ref<NSImage> &arrow = _hiliteLink ? _linkP : _linkN)
            arrow->drawInRect(_linkRect, NSZeroRect, NSCompositeSourceOver, 1);
    }
    if (_addressStr) EtchedTextFieldCell::_drawEtchedText(_addressStr, _addressRect, info, black);
    if (ctx) CGContextSetShouldSmoothFonts(ctx, true);
}

bool KRNimboHeaderView::_link() { return PhotoViewer::_goToNimboAlbum(_album.get()); }
