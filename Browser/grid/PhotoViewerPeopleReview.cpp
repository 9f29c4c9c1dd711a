// PhotoViewer people review: on a person's page every face becomes a tile
// with a bar that says what it is; clicks, option-clicks, drags and the
// tile menu mark faces confirmed or rejected, a face can be given another
// name, and nothing reaches the face store before Continue. Marks live in
// two sets of photo keys (never both) and a rename queue; every mark made
// by a click or the menu is one undo step through the review undo target.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Browser/PeopleViewHost.h"
#include "Browser/grid/RenderCache.h"
#include "Browser/views/KRInstructionDetailHeaderView.h"
#include "DB/ImageDB.h"
#include "FaceDetection/NewFaceDetector.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/Ellipsizer.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "ui/hud/layers/CellSwapAnimator.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

constexpr CGFloat kSquareOutset = 7;
constexpr NSUInteger kNameLimit = 150;
constexpr CGFloat kBarStrip = 21;
constexpr CGFloat kNameEditorHeight = 19;
constexpr CGFloat kNameEditorWidth = 200;
constexpr NSTimeInterval kDragPoll = 0.2;

id keyNumber(uint32_t photoKey) { return NSNumber::numberWithUnsignedInt(photoKey); }

bool member(NSSet *set, uint32_t photoKey) { return set && set->containsObject(keyNumber(photoKey)); }

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// The text before the first `mark`, or all of it.
Ref<NSString> beforeMark(const Ref<NSString> &text, const char *mark) {
    NSRange r = text->rangeOfString(NSString::stringWithUTF8String(mark));
    return r.location == NSNotFound ? text : text->substringToIndex(r.location);
}

void redrawSquare(PhotoViewer *view, uint32_t index) {
    if (index < view->cellCount())
        view->setNeedsDisplayInRect(NSInsetRect(view->personSquareRectForImageAtIndex(int32_t(index)), -kSquareOutset,
                                                -kSquareOutset));
}

bool hasPhoto(PhotoViewer *view, int32_t index) {
    ViewStruct *cell = index >= 0 ? view->cellAtIndex(uint32_t(index)) : nullptr;
    return cell && KRPhotoInfo::isValid(cell->photo);
}

}  // namespace

KR_METHODS(PhotoViewer) {
    cls.addMethod("togglePeopleReviewMode", &PhotoViewer::togglePeopleReviewMode);
    cls.addMethod("clearPeopleReviewMode", &PhotoViewer::clearPeopleReviewMode);
    cls.addMethod("finalizePeopleReviewMode", &PhotoViewer::finalizePeopleReviewMode);
    cls.addMethod("comfirmModeConfirm:", &PhotoViewer::comfirmModeConfirm);
    cls.addMethod("comfirmModeReject:", &PhotoViewer::comfirmModeReject);
    cls.addMethod("comfirmModeName:", &PhotoViewer::comfirmModeName);
}

Ref<NSString> PhotoViewerCutPersonName(const Ref<NSString> &text) {
    if (!text || text->length() <= kNameLimit) return text;
    NSRange character = text->rangeOfComposedCharacterSequenceAtIndex(kNameLimit);
    return text->substringToIndex(std::min(character.location, kNameLimit));
}

NSUndoManager *PhotoViewer::reviewUndoManager() const {
    NSWindow *w = window();
    return w ? w->undoManager() : nullptr;
}

bool PhotoViewer::isPersonConfirmedForPhotoKey(uint32_t photoKey) {
    return member(_personResetConfirmedPhotoKeys.get(), photoKey);
}

bool PhotoViewer::isPersonRejectedForPhotoKey(uint32_t photoKey) {
    return member(_personResetRejectedPhotoKeys.get(), photoKey);
}

// ---- Marks

namespace {

using ReviewMarkStep = void (ReviewModeUndoTarget::*)(bool, uint32_t, bool, bool, NSUndoManager *);

// The undo step of a mark about to change: the photo's marks as they are
// now, restored through the review undo target. A redo through the target
// registers its own step again, so nothing is registered while undoing.
void registerMarkUndo(PhotoViewer *view, ReviewMarkStep step, bool flag, uint32_t photoKey, const char *actionKey) {
    NSUndoManager *undo = view->reviewUndoManager();
    Ref<ReviewModeUndoTarget> target = view->reviewModeUndoer();
    if (!target || !undo || undo->isUndoing() || undo->isRedoing()) return;
    const bool wasConfirmed = view->isPersonConfirmedForPhotoKey(photoKey);
    const bool wasRejected = view->isPersonRejectedForPhotoKey(photoKey);
    undo->registerUndo(target.get(), [=] { (target.get()->*step)(flag, photoKey, wasConfirmed, wasRejected, undo); });
    undo->setActionName(localized(actionKey));
}

// The context menu's tile marked (confirmed or rejected), its square redrawn.
void markMenuTile(PhotoViewer *view, void (PhotoViewer::*mark)(bool, uint32_t)) {
    const int32_t index = view->confirmModeContextMenuCelllIndex();
    if (!hasPhoto(view, index)) return;
    (view->*mark)(true, view->cellAtIndex(uint32_t(index))->photo->key());
    view->_personResetHoverLatch = true;
    redrawSquare(view, uint32_t(index));
}

}  // namespace

void PhotoViewer::setPersonConfirmed(bool confirmed, uint32_t photoKey) {
    registerMarkUndo(this, &ReviewModeUndoTarget::undoRedoPersonConfirmed, confirmed, photoKey, "CommandConfirmFace");
    if (confirmed) {
        _personResetConfirmedPhotoKeys->addObject(keyNumber(photoKey));
        _personResetRejectedPhotoKeys->removeObject(keyNumber(photoKey));
        if (_personResetRenameQueue) _personResetRenameQueue->removeObjectForKey(keyNumber(photoKey));
    } else {
        _personResetConfirmedPhotoKeys->removeObject(keyNumber(photoKey));
    }
}

void PhotoViewer::setPersonRejected(bool rejected, uint32_t photoKey) {
    registerMarkUndo(this, &ReviewModeUndoTarget::undoRedoPersonRejected, rejected, photoKey, "CommandRejectFace");
    if (rejected) {
        _personResetRejectedPhotoKeys->addObject(keyNumber(photoKey));
        _personResetConfirmedPhotoKeys->removeObject(keyNumber(photoKey));
    } else {
        _personResetRejectedPhotoKeys->removeObject(keyNumber(photoKey));
    }
}

// ---- Entering and leaving

void PhotoViewer::togglePeopleReviewMode() {
    if (_personResetModeActive) {
        setPersonResetModeActive(false);
        clearPeopleReviewMode();
        return;
    }
    if (!_personResetRenameQueue) _personResetRenameQueue = NSMutableDictionary::dictionary();
    _personResetRenameQueue->removeAllObjects();
    abortAnimationEngine();
    _reviewCellSwap = nullptr;
    if (!_personShowFaceActive) {  // the tiles are not shown yet: they swap in
        _reviewCellSwap = makeRef<CellSwapAnimator>(this, this);
        setAnimationEngine(_reviewCellSwap.get());
        _reviewCellSwap->captureStartingState();
    }
    setPersonResetModeActive(true);
    NewFaceDetector::FaceNameInfo info;
    if (NewFaceDetector *store = faceStore()) store->faceNameInfo(&info, _personResetFaceKey);
    _personResetString = info.name;
    _personResetNotString =
        StringUtil::localizedStringWithFormatKey("PersonResetNotName"_ns, info.name ? info.name : ""_ns);
    if (auto *bar = dynamic_cast<KRInstructionDetailHeaderView *>(_instructionDetailHeaderView.get())) {
        bar->setTarget(this);
        bar->setContinueAction(SEL("finalizePeopleReviewMode"));
        bar->setCancelAction(SEL("clearPeopleReviewMode"));
    }
    if (mCurrentAlbum) {
        ImageDB *db = mCurrentAlbum->imageDB();
        if (db) db->beginTransaction();
        for (Key k : mCurrentAlbum->visiblePhotoKeys(0)) _personResetConfirmedPhotoKeys->addObject(keyNumber(k));
        if (db) db->endTransaction();
    }
    selectionChanged();
    updateFixedHeaderView();
    if (mArchiveController) mArchiveController->configureControlsToActive(true);
    uint32_t anchor = kNoCell;
    float height = 0;
    findAnchorImage(&anchor, &height);
    setNeedsDisplay(true);
    rebuildView();
    if (!_reviewModeUndoer.target) {
        _reviewModeUndoer.target = makeRef<ReviewModeUndoTarget>();
        _reviewModeUndoer.target->setViewer(this);
    }
    if (_reviewCellSwap) {
        setCapturingAnimationDrawDivert(true);
        NSDisableScreenUpdates();
        playCellSwap(_reviewCellSwap.get(), anchor, height);
    }
}

void PhotoViewer::clearPeopleReviewMode() {
    setPersonResetModeActive(false);
    _personResetConfirmedPhotoKeys->removeAllObjects();
    _personResetRejectedPhotoKeys->removeAllObjects();
    _personResetHoverIndex = kNoCell;
    _personResetHoverLatch = false;
    selectionChanged();
    updateFixedHeaderView();
    setNeedsDisplay(true);
    rebuildView();
    if (_personResetRenameQueue) _personResetRenameQueue->removeAllObjects();
    if (NSUndoManager *undo = reviewUndoManager(); undo && _reviewModeUndoer.target)
        undo->removeAllActionsWithTarget(_reviewModeUndoer.target.get());
    if (mArchiveController) mArchiveController->configureControlsToActive(true);
}

// ---- Hover

void PhotoViewer::updatePersonResetHoverImage() {
    NSWindow *w = window();
    const NSPoint mouse = w ? convertPoint(w->mouseLocationOutsideOfEventStream(), nullptr) : NSZeroPoint;
    NSApplication *app = NSApplication::sharedApplication();
    updatePersonResetHoverAt(mouse, PreferenceKeys::optionKeyDown(), w && app && app->isActive());
}

void PhotoViewer::updatePersonResetHoverAt(NSPoint mouse, bool optionDown, bool active) {
    const uint32_t oldIndex = _personResetHoverIndex;
    const bool oldAlt = _personResetHoverAlt;
    uint32_t index = kNoCell;
    if (active && NSPointInRect(mouse, visibleRect())) {
        index = imageMostUnderPoint(mouse, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (index != kNoCell) {
            const NSRect square = personSquareRectForImageAtIndex(int32_t(index));
            if (!NSPointInRect(mouse, NSInsetRect(square, -kSquareOutset, -kSquareOutset))) index = kNoCell;
        }
    }
    if (index == oldIndex && optionDown == oldAlt) return;
    _personResetHoverLatch = false;
    _personResetHoverIndex = index;
    _personResetHoverAlt = optionDown;
    redrawSquare(this, oldIndex);
    redrawSquare(this, index);
}

// ---- Clicks

void PhotoViewer::handlePersonResetEvent(NSEvent *event, uint32_t index, NSRect rect) {
    ViewStruct *cell = cellAtIndex(index);
    if (!cell || index >= msPhotos.size() || !KRPhotoInfo::isValid(cell->photo)) return;
    const uint32_t photoKey = cell->photo->key();
    if (_personResetRenameQueue && _personResetRenameQueue->objectForKey(keyNumber(photoKey))) return;
    // Follows the mouse with the pressed bit while it is inside; ends when
    // the button is up, however the release went missing.
    bool inside = true;
    NSWindow *w = window();
    if (event && w) {
        msPhotos[index].state |= kViewStatePressed;
        setNeedsDisplayInRect(rect);
        while (true) {
            Ref<NSEvent> next = w->nextEventMatchingMask(NSLeftMouseDraggedMask | NSLeftMouseUpMask, kDragPoll,
                                                         NSEventTrackingRunLoopMode, true);
            if (!next) {
                if (!(NSEvent::pressedMouseButtons() & 1)) break;
                continue;
            }
            inside = NSPointInRect(convertPoint(next->locationInWindow(), nullptr), rect);
            _personResetHoverAlt = next->modifierFlags() & NSAlternateKeyMask;
            if (next->type() == NSLeftMouseUp) break;
        }
        if (index < msPhotos.size()) msPhotos[index].state &= uint16_t(~kViewStatePressed);
    }
    if (!inside) {
        setNeedsDisplayInRect(rect);
        return;
    }
    if (index == _personResetHoverIndex) _personResetHoverLatch = true;
    if (!_personResetHoverAlt) {
        if (isPersonConfirmedForPhotoKey(photoKey)) setPersonRejected(true, photoKey);
        else setPersonConfirmed(true, photoKey);
    } else {
        if (isPersonRejectedForPhotoKey(photoKey)) setPersonConfirmed(true, photoKey);
        else setPersonRejected(true, photoKey);
    }
    setNeedsDisplayInRect(rect);
}

// ---- Dragging across tiles

void PhotoViewer::markReviewDrag(NSRect dragRect, NSRect previousRect, bool reject, NSSet *baseConfirmed,
                                 NSSet *baseRejected) {
    _personResetConfirmedPhotoKeys->removeAllObjects();
    _personResetRejectedPhotoKeys->removeAllObjects();
    for (NSUInteger i = 0; baseConfirmed && i < baseConfirmed->count(); ++i)
        _personResetConfirmedPhotoKeys->addObject(baseConfirmed->allObjects()->objectAtIndex(i));
    for (NSUInteger i = 0; baseRejected && i < baseRejected->count(); ++i)
        _personResetRejectedPhotoKeys->addObject(baseRejected->allObjects()->objectAtIndex(i));
    auto strip = [](const NSRect &image) {
        return NSMakeRect(image.origin.x, NSMaxY(image) - kBarStrip, image.size.width, kBarStrip);
    };
    uint32_t first = kNoCell, last = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, dragRect, &first, &last, this, true);
    for (uint32_t i = first; first != kNoCell && i <= last && i < msCellCount && i < msPhotos.size(); ++i) {
        const ViewStruct &cell = msPhotos[i];
        if (!NSIntersectsRect(cell.imageRect, dragRect) || !KRPhotoInfo::isValid(cell.photo)) continue;
        id key = keyNumber(cell.photo->key());
        (reject ? _personResetConfirmedPhotoKeys : _personResetRejectedPhotoKeys)->removeObject(key);
        (reject ? _personResetRejectedPhotoKeys : _personResetConfirmedPhotoKeys)->addObject(key);
        setNeedsDisplayInRect(strip(cell.imageRect));
    }
    first = last = kNoCell;
    if (!NSIsEmptyRect(previousRect))
        PhotoViewerCellRangeInRect(&mRowBreaks, previousRect, &first, &last, this, true);
    for (uint32_t i = first; first != kNoCell && i <= last && i < msCellCount && i < msPhotos.size(); ++i)
        if (NSIntersectsRect(msPhotos[i].imageRect, previousRect)) setNeedsDisplayInRect(strip(msPhotos[i].imageRect));
    setNeedsDisplayInRect(NSInsetRect(previousRect, -2, -2));
    setNeedsDisplayInRect(NSInsetRect(dragRect, -2, -2));
}

void PhotoViewer::trackDragSelectForReviewMode(NSEvent *event) {
    NSWindow *w = window();
    if (!event || !w) return;
    const NSPoint start = convertPoint(event->locationInWindow(), nullptr);
    const bool reject = event->modifierFlags() & NSAlternateKeyMask;
    Ref<NSSet> baseConfirmed = NSSet::setWithArray(_personResetConfirmedPhotoKeys->allObjects());
    Ref<NSSet> baseRejected = NSSet::setWithArray(_personResetRejectedPhotoKeys->allObjects());
    NSRect previous = NSZeroRect;
    Ref<NSEvent> next = event;
    while (true) {
        NSPoint point = start;
        if (next && next->type() == NSLeftMouseUp) break;
        if (next) point = convertPoint(next->locationInWindow(), nullptr);
        else if (!(NSEvent::pressedMouseButtons() & 1)) break;  // the release went missing
        else point = convertPoint(w->mouseLocationOutsideOfEventStream(), nullptr);
        const NSRect visible = visibleRect();
        if (point.y < NSMinY(visible)) scrollPoint(NSMakePoint(0, point.y));
        else if (point.y > NSMaxY(visible)) scrollPoint(NSMakePoint(0, point.y - visible.size.height));
        const NSRect drag = NSMakeRect(std::min(start.x, point.x), std::min(start.y, point.y),
                                       std::fabs(point.x - start.x), std::fabs(point.y - start.y));
        if (!NSEqualRects(drag, previous)) {
            markReviewDrag(drag, previous, reject, baseConfirmed.get(), baseRejected.get());
            previous = drag;
            _reviewDragRect = drag;
        }
        next = w->nextEventMatchingMask(NSLeftMouseDraggedMask | NSLeftMouseUpMask, kDragPoll,
                                        NSEventTrackingRunLoopMode, true);
    }
    setNeedsDisplayInRect(NSInsetRect(previous, -2, -2));
    _reviewDragRect = NSZeroRect;
}

// ---- The tile menu

void PhotoViewer::comfirmModeConfirm(const id &) { markMenuTile(this, &PhotoViewer::setPersonConfirmed); }

void PhotoViewer::comfirmModeReject(const id &) { markMenuTile(this, &PhotoViewer::setPersonRejected); }

NSMenu *PhotoViewer::confirmModeContextMenu() {
    if (!mConfirmModeContextMenu) {
        mConfirmModeContextMenu = makeRef<NSMenu>(""_ns);
        Ref<NSMenuItem> confirm = makeRef<NSMenuItem>(localized("PeopleReviewConfirm"), SEL("comfirmModeConfirm:"), ""_ns);
        Ref<NSMenuItem> reject = makeRef<NSMenuItem>(localized("PeopleReviewReject"), SEL("comfirmModeReject:"), ""_ns);
        Ref<NSMenuItem> name = makeRef<NSMenuItem>(localized("CommandNameFace"), SEL("comfirmModeName:"), ""_ns);
        for (const Ref<NSMenuItem> &item : {confirm, reject, name}) {
            item->setTarget(this);
            mConfirmModeContextMenu->addItem(item);
        }
    }
    return mConfirmModeContextMenu.get();
}

// ---- Naming

NSRect PhotoViewer::reviewNameRectForImageAtIndex(int32_t index) {
    const NSRect square = personSquareRectForImageAtIndex(index);
    NSRect rect = NSIntersectionRect(
        NSMakeRect(square.origin.x, NSMaxY(square) - kNameEditorHeight, square.size.width, kNameEditorHeight),
        visibleRect());
    if (rect.size.width < kNameEditorWidth) rect = NSInsetRect(rect, (rect.size.width - kNameEditorWidth) / 2, 0);
    return KRFloorRect(rect);
}

void PhotoViewer::comfirmModeName(const id &) {
    const int32_t index = confirmModeContextMenuCelllIndex();
    if (!hasPhoto(this, index)) return;
    Ref<PhotoViewer> keep(this);
    _personResetHoverLatch = true;
    const uint32_t photoKey = cellAtIndex(uint32_t(index))->photo->key();
    Ref<NSString> previous =
        _personResetRenameQueue ? kr_cast<NSString>(_personResetRenameQueue->objectForKey(keyNumber(photoKey)).get())
                                : nullptr;
    if (PeopleViewHost *host = PeopleViewHost::shared())
        host->nameReviewFace(this, photoKey, reviewNameRectForImageAtIndex(index), previous);
    if (NSWindow *w = window()) {
        w->makeFirstResponder(this);
        w->makeKeyWindow();
    }
}

void PhotoViewer::storePersonResetName(const Ref<NSString> &text, const Ref<NSString> &originalText,
                                       uint32_t photoKey, NSArray *completions, NSInteger chosen) {
    Ref<NSString> name = text ? PhotoViewerCutPersonName(beforeMark(beforeMark(text, "\n"), "\r")) : nullptr;
    if (!name || name->length() == 0 || (originalText && name->isEqualToString(originalText))) return;
    PersonCompletionItem *item = PersonCompletionItem::committedItem(completions, chosen, name);
    if (item && item->name() && item->name()->length() > 0) name = PhotoViewerCutPersonName(item->name());
    if (!_personResetRenameQueue) _personResetRenameQueue = NSMutableDictionary::dictionary();
    Ref<NSString> previous = kr_cast<NSString>(_personResetRenameQueue->objectForKey(keyNumber(photoKey)).get());
    NSUndoManager *undo = reviewUndoManager();
    if (undo) undo->beginUndoGrouping();
    _personResetRenameQueue->setObject(name, keyNumber(photoKey));
    setPersonRejected(true, photoKey);
    if (Ref<ReviewModeUndoTarget> target = _reviewModeUndoer.target; target && undo) {
        undo->registerUndo(target.get(), [=] { target->undoRedoPersonNamed(name, photoKey, previous, undo); });
        undo->setActionName(localized("CommandNameFace"));
    }
    if (undo) undo->endUndoGrouping();
    if (mgCurrentDB)
        if (KRPhotoInfo *photo = mgCurrentDB->photoForKey(photoKey)) redrawSquare(this, indexOfPhoto(photo));
}

// ---- Continue

namespace {

// The person a queued name goes to: a person of that name (ignoring case),
// one made earlier in this pass, else a new one.
int32_t personForName(NewFaceDetector *store, const Ref<NSString> &name, std::map<std::string, int32_t> &made) {
    const std::string key = name->UTF8String();
    if (auto it = made.find(key); it != made.end()) return it->second;
    NewFaceDetector::FaceNameInfo query;
    query.name = name;
    Ref<NSMutableArray> matches = store->completionsForFaceNameInfo(&query, false, 3);
    for (NSUInteger i = 0; matches && i < matches->count(); ++i) {
        id item = matches->objectAtIndex(i);
        if (auto *person = kr_cast<PersonCompletionItem>(item.get());
            person && person->faceKey() && person->name() && person->name()->caseInsensitiveCompare(name) == 0)
            return person->faceKey();
    }
    NewFaceDetector::FaceNameInfo person;
    person.name = name;
    const int32_t faceKey = store->addNewFaceNameInfo(person);
    made[key] = faceKey;
    return faceKey;
}

}  // namespace

void PhotoViewer::finalizePeopleReviewMode() {
    NewFaceDetector *store = faceStore();
    ImageDB *db = mgCurrentDB.get();
    const bool section = _facesLikeThisActive && _facesLikeThisHeaderIndex < msCellCount;
    auto cellOf = [&](uint32_t photoKey) {
        if (!db) return kNoCell;
        db->beginTransaction();
        KRPhotoInfo *photo = db->photoForKey(photoKey);
        const uint32_t index = photo ? indexOfPhoto(photo) : kNoCell;
        db->endTransaction();
        return index;
    };
    if (store) {
        store->beginChangeNotificationTransaction();
        std::map<std::string, int32_t> made;
        Ref<NSArray> queued = _personResetRenameQueue ? _personResetRenameQueue->allKeys() : nullptr;
        for (NSUInteger i = 0; queued && i < queued->count(); ++i) {
            const uint32_t photoKey = uint32_t(kr_cast<NSNumber>(queued->objectAtIndex(i).get())->unsignedLongValue());
            auto *name = kr_cast<NSString>(_personResetRenameQueue->objectForKey(queued->objectAtIndex(i)).get());
            KRSimilarFace *face = sectionFaceForCell(cellOf(photoKey));
            if (name && face) {
                const int32_t person = personForName(store, name, made);
                store->updateOwnerServiceKey(0, uint32_t(face->imageKey), face->faceIndex);
                store->updateFaceCorrelationFaceKey(person, uint32_t(face->imageKey), face->faceIndex);
            }
            _personResetConfirmedPhotoKeys->removeObject(keyNumber(photoKey));
            _personResetRejectedPhotoKeys->removeObject(keyNumber(photoKey));
        }
        auto ascending = [](NSSet *set) {
            std::vector<uint32_t> keys;
            Ref<NSArray> all = set->allObjects();
            for (NSUInteger i = 0; all && i < all->count(); ++i)
                keys.push_back(uint32_t(kr_cast<NSNumber>(all->objectAtIndex(i).get())->unsignedLongValue()));
            std::sort(keys.begin(), keys.end());
            return keys;
        };
        const int32_t seed = int32_t(_facesLikeThisFaceKey);
        for (uint32_t photoKey : ascending(_personResetConfirmedPhotoKeys.get())) {
            const uint32_t index = cellOf(photoKey);
            if (index == kNoCell || !section || index <= _facesLikeThisHeaderIndex) continue;
            if (KRSimilarFace *face = sectionFaceForCell(index)) {
                store->updateOwnerServiceKey(0, uint32_t(face->imageKey), face->faceIndex);
                store->updateFaceCorrelationFaceKey(seed, uint32_t(face->imageKey), face->faceIndex);
            }
        }
        for (uint32_t photoKey : ascending(_personResetRejectedPhotoKeys.get())) {
            const uint32_t index = cellOf(photoKey);
            if (index == kNoCell) continue;
            if (section && index >= _facesLikeThisHeaderIndex) {
                if (KRSimilarFace *face = sectionFaceForCell(index))
                    store->ignoreSimilarFace(true, seed, face->imageKey, face->faceIndex, face->faceKey);
            } else {
                const int32_t faceIndex = store->faceIndexForFaceKey(_personResetFaceKey, photoKey);
                store->dissociateImageKey(photoKey, faceIndex, false);
                store->ignoreSimilarFace(true, seed, int32_t(photoKey), faceIndex, _personResetFaceKey);
            }
        }
        setFacesLikeThis(NSMutableArray::array());
        emptyRenderCache();
        store->endChangeNotificationTransaction();
    }
    clearPeopleReviewMode();
    if (section) refreshSimilarFaces();
    refilterCurrentAlbum();
    resetAlbumKeepingScroll();
}

// ---- The bar of a tile

namespace {

Ref<NSString> sizedLabel(float width, const char *full, const char *shortKey) {
    if (width < 40) return nullptr;
    return localized(width < 80 ? shortKey : full);
}

}  // namespace

PhotoViewerReviewBar PhotoViewerReviewBarFor(bool confirmed, bool rejected, bool hovered, bool latched,
                                             bool optionDown, bool inSection, float width,
                                             const Ref<NSString> &pendingName, bool pendingIsPerson,
                                             const Ref<NSString> &personName, const Ref<NSString> &notPerson) {
    if (latched) hovered = false;
    if (pendingName) {
        hovered = false;
        if (pendingIsPerson) confirmed = true, rejected = false;
    }
    PhotoViewerReviewBar bar;
    if (confirmed && !hovered) bar.art = PhotoViewerReviewBar::confirmed;
    else if (rejected && !hovered) bar.art = PhotoViewerReviewBar::rejected;
    const Ref<NSString> reject = sizedLabel(width, "PeopleReviewReject", "PeopleReviewRejectShort");
    const Ref<NSString> confirm = sizedLabel(width, "PeopleReviewConfirm", "PeopleReviewConfirmShort");
    if (!hovered && confirmed) bar.label = personName;
    else if (!hovered && rejected) bar.label = notPerson;
    else if (hovered && confirmed) bar.label = reject;
    else if (hovered && rejected) bar.label = confirm;
    else bar.label = optionDown || !inSection ? reject : confirm;
    if (pendingName) bar.label = pendingName;
    return bar;
}

void PhotoViewerDrawReviewOverlay(ViewStruct *cell, NSRect square, bool confirmed, bool rejected, bool hovered,
                                  bool inSection, PhotoViewer *view) {
    if (!cell || !view) return;
    static Ref<KRStretchableImage> art[3];
    static Ref<Ellipsizer> ellipsizer;
    static Ref<NSDictionary> attributes;
    if (!art[0]) {
        const char *names[3] = {"review-overlay-BG", "review-overlay-confirmed", "review-overlay-rejected"};
        for (int i = 0; i < 3; ++i) {
            art[i] = makeRef<KRStretchableImage>(NSString::stringWithUTF8String(names[i]), 4);
            art[i]->setFlipped(true);
        }
        Ref<NSMutableDictionary> attrs = NSMutableDictionary::dictionary();
        attrs->setObject(NSFont::fontWithName("Helvetica Neue Bold"_ns, 11), NSFontAttributeName);
        attrs->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName);
        auto centred = makeRef<NSMutableParagraphStyle>();
        centred->setAlignment(NSCenterTextAlignment);
        attrs->setObject(centred, NSParagraphStyleAttributeName);
        attributes = attrs;
        ellipsizer = Ellipsizer::ellipsizerWithAttributes(attributes);
    }
    CGContextRef context = view->msGContext;
    if (!context) {
        Ref<NSGraphicsContext> current = NSGraphicsContext::currentContext();
        context = current ? current->graphicsPort() : nullptr;
    }
    if (!context) return;
    if (cell->state & kViewStatePressed) {
        CGContextSaveGState(context);
        CGContextSetRGBFillColor(context, 0, 0, 0, 0.4f);
        CGContextFillRect(context, square);
        CGContextRestoreGState(context);
    }
    const uint32_t photoKey = KRPhotoInfo::isValid(cell->photo) ? cell->photo->key() : 0;
    NSMutableDictionary *queue = view->personResetRenameQueue();
    Ref<NSString> pending = queue ? kr_cast<NSString>(queue->objectForKey(keyNumber(photoKey)).get()) : nullptr;
    const bool pendingIsPerson = pending && view->personResetString() && pending->isEqualToString(view->personResetString());
    const PhotoViewerReviewBar bar = PhotoViewerReviewBarFor(
        confirmed, rejected, hovered, view->personResetHoverLatch(), view->personResetHoverAlt(), inSection,
        float(square.size.width), pending, pendingIsPerson, view->personResetString(), view->personResetNotString());
    const CGFloat barHeight = art[0]->size().height > 0 ? art[0]->size().height : kBarStrip;
    const NSRect strip = NSMakeRect(square.origin.x, NSMaxY(square) - barHeight, square.size.width, barHeight);
    art[int(bar.art)]->drawInRect(strip);
    if (!bar.label) return;
    Ref<NSString> text = ellipsizer->ellipsizedString(bar.label, float(square.size.width - 6), nullptr);
    NSGraphicsContext::saveGraphicsState();
    CGContextSetShouldSmoothFonts(context, false);
    NSAttributedString::attributedStringWithString(text, attributes)
        ->drawInRect(NSMakeRect(square.origin.x, strip.origin.y + 1, square.size.width, barHeight));
    NSGraphicsContext::restoreGraphicsState();
}
