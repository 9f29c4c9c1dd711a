#include "People/grid/KRPeopleDetailHeaderView.h"

#include "Album/AlbumMgr.h"
#include "Browser/grid/PhotoViewer.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "People/grid/KRPeopleView.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/EtchedText.h"
#include "ui/controls/KestroExtensions.h"
#include "ui/controls/KRMagnifierHost.h"
#include "Utils/StringUtil.h"

#include <cmath>

KR_DEFINE_CLASS(KRPeopleDetailHeaderView, NSView)

namespace {

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }
Ref<NSImage> art(const std::string &name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name.c_str())); }

Ref<NSDictionary> attributes(const char *font, CGFloat size, CGFloat grey) {
    return NSDictionary::dictionaryWithObjectsAndKeys(
        id(NSFont::fontWithName(NSString::stringWithUTF8String(font), size)), id(NSFontAttributeName.str()),
        id(NSColor::colorWithCalibratedWhite(grey, 1)), id(NSForegroundColorAttributeName.str()));
}

Ref<KeyMgr> draggedPhotoKeys(NSPasteboard *pasteboard) {
    Ref<NSData> data = pasteboard ? pasteboard->dataForType("KeyMgrPboardType"_ns) : nullptr;
    return data ? Ref<KeyMgr>(kr_cast<KeyMgr>(NSUnarchiver::unarchiveObjectWithData(data).get())) : nullptr;
}

// One part of the back button or an arrow by state (0 normal, 1 pressed, 2 disabled).
NSImage *byState(int state, const Ref<NSImage> &normal, const Ref<NSImage> &pressed, const Ref<NSImage> &disabled) {
    return (state == 2 ? disabled : state == 1 ? pressed : normal).get();
}

void drawPart(NSImage *image, NSPoint at) {
    if (image) image->drawAtPoint(at, NSZeroRect, NSCompositeSourceOver, 1);
}

NSColor *foreground(const Ref<NSDictionary> &attrs) {
    return kr_cast<NSColor>(attrs->objectForKey(id(NSForegroundColorAttributeName.str())).get());
}

NSPoint centred(NSSize size, CGFloat x, CGFloat midY) { return NSMakePoint(x, std::floor(midY - size.height / 2)); }

}  // namespace

KRPeopleDetailHeaderView::KRPeopleDetailHeaderView(NSRect frame) : NSView(frame) {
    registerForDraggedTypes(NSArray::arrayWithObject(id("KeyMgrPboardType"_ns)));
}

KRPeopleDetailHeaderView::~KRPeopleDetailHeaderView() {
    if (NSUndoManager *undo = undoManager()) undo->removeAllActionsWithTarget(this);
}

void KRPeopleDetailHeaderView::setFrame(NSRect frame) {
    NSView::setFrame(frame);
    tile();
}

void KRPeopleDetailHeaderView::setAlbum(Album *album) {
    if (album != _album.get()) _album = album;
    tile();
}

NewFaceDetector *KRPeopleDetailHeaderView::faceDetector() const {
    ImageDB *db = _album ? _album->imageDB() : nullptr;
    ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
    return faces ? faces->detector() : nullptr;
}

bool KRPeopleDetailHeaderView::personResetModeActive() const {
    PhotoViewer *browser = _photoBrowser.get();
    return browser && browser->personResetModeActive();
}

NSUndoManager *KRPeopleDetailHeaderView::undoManager() const {
    NSWindow *w = window();
    return w ? w->undoManager() : nullptr;
}

void KRPeopleDetailHeaderView::loadArt() {
    if (_artLoaded) return;
    _artLoaded = true;
    _bgArt = art("event-header");
    _keyframe = art("face-header-KeyFrame");
    _bgReviewArt = makeRef<KRStretchableImage>("review-header"_ns);
    struct Part {
        Ref<NSImage> *image;
        const char *name;
    };
    const Part parts[] = {
        {&_backLeftN, "event-backLeft-N"},     {&_backMiddleN, "event-backMiddle-N"},
        {&_backRightN, "event-backRight-N"},   {&_backLeftP, "event-backLeft-P"},
        {&_backMiddleP, "event-backMiddle-P"}, {&_backRightP, "event-backRight-P"},
        {&_backLeftD, "event-backLeft-D"},     {&_backMiddleD, "event-backMiddle-D"},
        {&_backRightD, "event-backRight-D"},   {&_nextN, "event-header-next-N"},
        {&_nextP, "event-header-next-P"},      {&_nextD, "event-header-next-D"},
        {&_prevN, "event-header-prev-N"},      {&_prevP, "event-header-prev-P"},
        {&_prevD, "event-header-prev-D"},
    };
    for (const Part &part : parts) *part.image = art(part.name);
    _revealAttrs = attributes("HelveticaNeue-Bold", 11, 0.251);
    _titleAttrs = attributes("HelveticaNeue-Bold", 14, 0.117);
    _dateAttrs = attributes("HelveticaNeue-Bold", 11, 0.251);
    _titleEllipsizer = Ellipsizer::ellipsizerWithAttributes(_titleAttrs);
    _dateEllipsizer = Ellipsizer::ellipsizerWithAttributes(_dateAttrs);
    _titleColor = foreground(_titleAttrs);
}

CGImageRef KRPeopleHeaderFaceTile(NewFaceDetector *faces, KRPhotoInfo *photo, int32_t faceKey, NSSize size,
                                  CGInterpolationQuality quality) {
    const size_t w = size_t(std::max<CGFloat>(0, std::ceil(size.width + 10)));
    const size_t h = size_t(std::max<CGFloat>(0, std::ceil(size.height + 10)));
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = w && h ? CGBitmapContextCreate(nullptr, w, h, 8, w * 4, rgb,
                                                    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host)
                            : nullptr;
    CGColorSpaceRelease(rgb);
    if (!c) return nullptr;
    CGContextClearRect(c, CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
    CGContextSetInterpolationQuality(c, quality);
    const int32_t face = faces && photo ? faces->faceIndexForFaceKey(faceKey, uint32_t(photo->key())) : -1;
    if (KRFileImage *file = face >= 0 ? photo->newFaceFileInfo(face) : nullptr) {
        // Face tiles are JPEG files.
        if (CGImageRef image = file->createJPEGImage()) {
            CGContextDrawImage(c, CGRectMake(5, 5, size.width, size.height), image);
            CGImageRelease(image);
        }
        file->release();
    }
    CGImageRef tile = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    return tile;
}

void KRPeopleDetailHeaderView::drawSinglePerson(const HeaderDisplayData &data, NSRect b) {
    const NSSize frame = _keyframe ? _keyframe->size() : NSMakeSize(40, 40);
    NSRect frameRect = NSMakeRect(0, std::floor(NSMidY(b) - frame.height / 2) + 1, frame.width, frame.height);
    _titleColor = foreground(data.unnamed ? _revealAttrs : _titleAttrs);
    const CGFloat textX = NSMaxX(frameRect) + 10;
    float width = 0;
    Ref<NSString> shown =
        _titleEllipsizer->ellipsizedString(data.mainString, float(_maxCenterRect.size.width - textX), &width);
    Ref<NSAttributedString> name = NSAttributedString::attributedStringWithString(
        shown, NSDictionary::dictionaryWithObjectsAndKeys(_titleAttrs->objectForKey(id(NSFontAttributeName.str())),
                                                          id(NSFontAttributeName.str()), id(_titleColor),
                                                          id(NSForegroundColorAttributeName.str())));
    const NSSize nameSize = name->size();
    NSRect nameRect = NSMakeRect(textX, std::floor(NSMidY(b) - nameSize.height / 2) + 3, nameSize.width + 5,
                                 nameSize.height);
    // The tile and the name together are centred, however long the name.
    const NSRect together = NSUnionRect(frameRect, nameRect);
    const CGFloat shift = std::floor((_maxCenterRect.size.width - std::max<CGFloat>(230, together.size.width)) / 2) +
                          _maxCenterRect.origin.x;
    frameRect = NSOffsetRect(frameRect, shift, 0);
    nameRect = NSOffsetRect(nameRect, shift, 0);
    const NSRect faceRect = NSOffsetRect(NSInsetRect(NSInsetRect(frameRect, -1, -1), 4, 2), 0, 2);
    EtchedTextFieldCell::_drawUnderEtchedText(name, KRFloorRect(nameRect), Ref<NSColor>(_titleColor),
                                              NSColor::colorWithCalibratedWhite(0.8, 1));
    Ref<NSGraphicsContext> gc = NSGraphicsContext::currentContext();
    CGContextRef c = gc ? gc->graphicsPort() : nullptr;
    CGImageRef tile = nullptr;
    for (int attempt = 0; attempt < 2 && !tile && c; ++attempt)
        tile = KRPeopleHeaderFaceTile(faceDetector(), data.photo, int32_t(_singleFaceKey), faceRect.size,
                                      kCGInterpolationHigh);
    if (tile) {
        CGContextSaveGState(c);
        // The tile's canvas is 5 larger on every side than the face rect.
        CGContextDrawImage(c, NSInsetRect(faceRect, -5, -5), tile);
        CGContextRestoreGState(c);
        CGImageRelease(tile);
    }
    if (_keyframe) _keyframe->drawInRect(frameRect, NSZeroRect, NSCompositeSourceOver, 1);
}

void KRPeopleDetailHeaderView::chooseSinglePerson() {
    _singleFaceKey = uint32_t(-1);
    _showNextPrev = _faceKeys && _faceKeys->count() == 1;
    if (_showNextPrev) {
        _singleFaceKey = uint32_t(_faceKeys->keyAtIndex(0));
        findNextPrevFaceKey();
    }
}

void KRPeopleDetailHeaderView::tile() {
    _faceKeys = _album ? _album->extractFaceKeysFromAlbum() : nullptr;
    loadArt();
    const NSRect b = bounds();
    const CGFloat midY = NSMidY(b);
    Ref<NSAttributedString> back =
        NSAttributedString::attributedStringWithString(text("PeopleDetailHeader_Back"), attributes("LucidaGrande-Bold", 11, 0.133));
    const NSSize t = NSMakeSize(std::ceil(back->size().width), std::ceil(back->size().height));
    const NSSize left = _backLeftN ? _backLeftN->size() : NSZeroSize;
    const NSSize right = _backRightN ? _backRightN->size() : NSZeroSize;
    _backLeftPoint = centred(left, 8, midY);
    _backMiddleRect = NSMakeRect(8 + left.width, _backLeftPoint.y, t.width + 10, left.height);
    _backRightPoint = NSMakePoint(NSMaxX(_backMiddleRect), _backLeftPoint.y);
    _backStrRect = NSMakeRect(_backMiddleRect.origin.x + 5,
                              std::floor(NSMidY(_backMiddleRect) - t.height / 2), t.width, t.height);
    _backRect = NSMakeRect(8, _backLeftPoint.y, left.width + _backMiddleRect.size.width + right.width, left.height);
    const NSSize next = _nextN ? _nextN->size() : NSZeroSize, prev = _prevN ? _prevN->size() : NSZeroSize;
    const NSPoint nextAt = centred(next, NSMaxX(b) - next.width - 16, midY);
    _nextRect = NSMakeRect(nextAt.x, nextAt.y, next.width, next.height);
    const NSPoint prevAt = centred(prev, nextAt.x - prev.width, midY);
    _prevRect = NSMakeRect(prevAt.x, prevAt.y, prev.width, prev.height);
    _prevFaceKey = _nextFaceKey = -1;
    chooseSinglePerson();
    if (_album && !_showNextPrev) {
        _mainString = NSString::stringWithFormat(text("PeopleDetailHeader_MultiplePeople"),
                                                 int(_faceKeys ? _faceKeys->count() : 0));
        _subString = nullptr;
    }
    const CGFloat centreX = NSMidX(b);
    const CGFloat leftLimit = std::ceil(NSMaxX(_backRect)), rightLimit = std::floor(_prevRect.origin.x);
    const CGFloat half = std::max<CGFloat>(0, std::min(std::floor(centreX) - (leftLimit + 8),
                                                       (rightLimit - 8) - std::floor(centreX)));
    _maxCenterRect = NSMakeRect(std::floor(centreX - half), b.origin.y, 2 * half, b.size.height);
    setNeedsDisplay(true);
}

HeaderDisplayData KRPeopleDetailHeaderView::displayDataForFaceKey(int32_t faceKey) const {
    HeaderDisplayData data;
    NewFaceDetector *faces = faceDetector();
    ImageDB *db = _album ? _album->imageDB() : nullptr;
    if (!faces || !db) return data;
    Ref<NSIndexPath> key = faces->keyImageKeyForFaceKey(faceKey, nullptr);
    NewFaceDetector::FaceNameInfo info;
    faces->faceNameInfo(&info, faceKey);
    std::unique_ptr<KeySet> photos = faces->photoKeysForFaceKey(uint32_t(faceKey));
    KRPhotoInfo *first = nullptr;
    db->beginTransaction();
    for (Key photoKey : photos ? *photos : KeySet()) {
        KRPhotoInfo *photo = db->photoForKey(photoKey);
        if (!photo) continue;
        if (!first) first = photo;
        if (key && photo->key() == key->photoKey()) data.photo = photo;
    }
    db->endTransaction();
    if (!data.photo) data.photo = first;
    if (info.name && info.name->length() > 0) {
        data.mainString = info.name;
    } else {
        data.unnamed = 1;
        data.mainString = text("UnknownPerson");
    }
    return data;
}

void KRPeopleDetailHeaderView::findNextPrevFaceKey() {
    NewFaceDetector *faces = faceDetector();
    _prevFaceKey = _nextFaceKey = -1;
    if (!faces || _singleFaceKey == uint32_t(-1)) return;
    ImageDB *db = _album->imageDB();
    DBDocument *doc = db ? db->document() : nullptr;
    auto *mgr = doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
    FilterAlbum *people = mgr ? mgr->peopleAlbum() : nullptr;
    const int order = people ? people->sortOrder() : 0, direction = people ? people->sortDirection() : 0;
    const int code = order == 4 ? (direction == 0 ? 1 : 2) : 3;
    faces->getNeighborsOfFaceKey(int32_t(_singleFaceKey), code, &_prevFaceKey, &_nextFaceKey);
}

// ---- Drawing

void KRPeopleDetailHeaderView::drawRect(NSRect) {
    const NSRect b = bounds();
    KRMagnifierHost *magnifier = KRMagnifierHost::magnifier();
    const bool active = magnifier && magnifier->isActive();
    if (_reviewModeStyle) {
        if (_bgReviewArt) _bgReviewArt->drawInRect(b);
        _singleFaceKey = _faceKeys && _faceKeys->count() > 0 ? uint32_t(_faceKeys->keyAtIndex(0)) : uint32_t(-1);
        const Ref<NSString> name = displayDataForFaceKey(int32_t(_singleFaceKey)).mainString;
        Ref<NSAttributedString> line = NSAttributedString::attributedStringWithString(
            NSString::stringWithFormat(text("PersonResetInstructions"), name ? name : NSString::string()),
            attributes("HelveticaNeue-Bold", 13, 1));
        EtchedTextFieldCell::_drawEtchedText(line, NSOffsetRect(NSInsetRect(b, 13, 4), 0, -2),
                                             NSColor::colorWithCalibratedWhite(1, 1),
                                             NSColor::colorWithCalibratedWhite(0, 0.35));
        return;
    }
    if (_bgArt) _bgArt->drawInRect(b, NSZeroRect, NSCompositeSourceOver, 1);
    const int state = active ? 2 : _hiliteBack ? 1 : 0;
    drawPart(byState(state, _backLeftN, _backLeftP, _backLeftD), _backLeftPoint);
    if (NSImage *middle = byState(state, _backMiddleN, _backMiddleP, _backMiddleD))
        middle->drawInRect(_backMiddleRect, NSZeroRect, NSCompositeSourceOver, 1);
    drawPart(byState(state, _backRightN, _backRightP, _backRightD), _backRightPoint);
    const CGFloat backGrey = active ? 0.34 : 0.117;
    EtchedTextFieldCell::_drawUnderEtchedText(
        NSAttributedString::attributedStringWithString(text("PeopleDetailHeader_Back"),
                                                       attributes("LucidaGrande-Bold", 11, backGrey)),
        KRFloorRect(_backStrRect), NSColor::colorWithCalibratedWhite(backGrey, 1),
        NSColor::colorWithCalibratedWhite(active ? 1 : 0.8, 1));
    if (active) _singleFaceKey = uint32_t(-1);
    if (!_album) return;
    chooseSinglePerson();
    if (_showNextPrev && _singleFaceKey != uint32_t(-1))
        drawSinglePerson(displayDataForFaceKey(int32_t(_singleFaceKey)), b);
    if (!_showNextPrev) return;
    const bool enabled = !active && !personResetModeActive();
    const int nextState = enabled && _nextFaceKey != -1 ? (_hiliteNext ? 1 : 0) : 2;
    const int prevState = enabled && _prevFaceKey != -1 ? (_hilitePrev ? 1 : 0) : 2;
    drawPart(byState(nextState, _nextN, _nextP, _nextD), _nextRect.origin);
    drawPart(byState(prevState, _prevN, _prevP, _prevD), _prevRect.origin);
}

// ---- Clicks

void KRPeopleDetailHeaderView::mouseDown(NSEvent *event) {
    if (_reviewModeStyle || !event) return;
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    bool tracked = false;
    if (NSPointInRect(p, _backRect)) {
        if (trackRect(this, _backRect, event, &tracked, &_hiliteBack)) _goBack();
        return;
    }
    if (!_showNextPrev || personResetModeActive()) return;
    if (NSPointInRect(p, _nextRect) && _nextFaceKey != -1) {
        if (trackRect(this, _nextRect, event, &tracked, &_hiliteNext)) _goToNeighbor(1);
    } else if (NSPointInRect(p, _prevRect) && _prevFaceKey != -1) {
        if (trackRect(this, _prevRect, event, &tracked, &_hilitePrev)) _goToNeighbor(-1);
    }
}

void KRPeopleDetailHeaderView::_goBack() {
    if (PhotoViewer *browser = _photoBrowser.get()) browser->_backToPeopleView();
}

void KRPeopleDetailHeaderView::_goToNeighbor(int direction) {
    findNextPrevFaceKey();
    const int32_t key = direction == 1 ? _nextFaceKey : direction == -1 ? _prevFaceKey : -1;
    if (key == -1) return;
    KRPeopleView *grid = _peopleGrid.get();
    if (!grid)
        if (ArchiveControllerHost *host = ArchiveControllerGetHost()) grid = dynamic_cast<KRPeopleView *>(host->peopleView());
    if (grid) grid->updateDetailViewWithFaceKey(key, _album ? _album->imageDB() : nullptr);
}

void KRPeopleDetailHeaderView::_toggleRevealConceal() {
    if (PhotoViewer *browser = _photoBrowser.get()) browser->toggleRevealConcealForRollWithKey(_singleFaceKey);
}

// ---- The key photo by drop

NSDragOperation KRPeopleDetailHeaderView::keyPhotoDragOperation(NSPasteboard *pasteboard, NSObject *source) const {
    if (_singleFaceKey == uint32_t(-1) || !source || source != static_cast<NSObject *>(_photoBrowser.get()))
        return NSDragOperationNone;
    Ref<KeyMgr> keys = draggedPhotoKeys(pasteboard);
    return keys && keys->count() == 1 ? NSDragOperationCopy : NSDragOperationNone;
}

bool KRPeopleDetailHeaderView::performKeyPhotoDrop(NSPasteboard *pasteboard, NSObject *source) {
    if (keyPhotoDragOperation(pasteboard, source) == NSDragOperationNone) return true;
    NewFaceDetector *faces = faceDetector();
    ImageDB *db = _album ? _album->imageDB() : nullptr;
    if (!faces || !db) return true;
    const uint32_t photoKey = uint32_t(draggedPhotoKeys(pasteboard)->keyAtIndex(0));
    const int32_t person = int32_t(_singleFaceKey);
    db->beginWriteTransaction();
    Ref<NSIndexPath> old = faces->keyImageKeyForFaceKey(person, nullptr);
    const uint32_t oldKey = old ? uint32_t(old->photoKey()) : 0;
    faces->setKeyImageKey(photoKey, person);
    if (NSUndoManager *undo = undoManager()) {
        undo->registerUndo(this, [this, person, oldKey, photoKey, db, undo] {
            _undoRedoSetPersonKeyPhoto(person, oldKey, photoKey, db, undo);
        });
        undo->setActionName(text("MakeKeyPhotoMenuItem"));
    }
    setNeedsDisplay(true);
    if (KRPeopleView *grid = _peopleGrid.get()) grid->setNeedsRelayout(true);
    db->endTransaction();
    return true;
}

// Puts `oldKey` back as the key photo, registering the way back to `newKey`.
void KRPeopleDetailHeaderView::_undoRedoSetPersonKeyPhoto(int32_t person, uint32_t oldKey, uint32_t newKey,
                                                          ImageDB *db, NSUndoManager *undo) {
    undo->registerUndo(this, [this, person, oldKey, newKey, db, undo] {
        _undoRedoSetPersonKeyPhoto(person, newKey, oldKey, db, undo);
    });
    NewFaceDetector *faces = faceDetector();
    if (!faces || !db) return;
    db->beginWriteTransaction();
    faces->setKeyImageKey(oldKey, person);
    setNeedsDisplay(true);
    if (KRPeopleView *grid = _peopleGrid.get()) grid->setNeedsRelayout(true);
    db->endTransaction();
}

NSDragOperation KRPeopleDetailHeaderView::draggingEntered(NSDraggingInfo *info) {
    return info ? keyPhotoDragOperation(info->draggingPasteboard().get(), info->draggingSource()) : NSDragOperationNone;
}

bool KRPeopleDetailHeaderView::performDragOperation(NSDraggingInfo *info) {
    return info ? performKeyPhotoDrop(info->draggingPasteboard().get(), info->draggingSource()) : true;
}
