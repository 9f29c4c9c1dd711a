// The overlay's data, layers, hover, selection and event handling; the face
// changes are in KRDefinePeopleViewEditing.cpp, the undo records in
// KRDefinePeopleViewUndo.cpp.
#include "People/overlay/KRDefinePeopleView.h"

#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "model/KRPhotoInfo.h"
#include "People/completion/PersonCompletionMenuCell.h"
#include "People/grid/KRPeopleView.h"
#include "People/overlay/KRFaceServiceIcons.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/KRGeometry.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "ui/hud/layers/LayerAdditions.h"

#include <cmath>

KR_DEFINE_CLASS(KRDefinePeopleView, KRCoverWindowView)

KR_METHODS(KRDefinePeopleView) {
    cls.addMethod("applicationWillTerminate:", &KRDefinePeopleView::applicationWillTerminate);
}

namespace {

bool hasPrefix(CALayer *layer, const char *prefix)
{
    Ref<NSString> name = layer ? layer->name() : nullptr;
    return name && name->hasPrefix(NSString::stringWithUTF8String(prefix));
}

Ref<NSString> layerName(const char *kind, int32_t faceIndex)
{
    return NSString::stringWithFormat("%s %d", kind, int(faceIndex));
}

// Layers of a list, topmost (last) first.
std::vector<CALayer *> topmostFirst(NSArray *layers)
{
    std::vector<CALayer *> out;
    for (NSUInteger i = layers ? layers->count() : 0; i > 0; --i)
        out.push_back(kr_cast<CALayer>(layers->objectAtIndex(i - 1).get()));
    return out;
}

bool insideUnitSquare(CGRect r)
{
    // Written so that a NaN anywhere fails.
    return r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= 1 && r.origin.y + r.size.height <= 1;
}

}  // namespace

// In the faces' stepping order (left to right, higher first at equal centres).
void KRDefinePeopleSortFaces(NSMutableArray *list)
{
    if (!list)
        return;
    list->sortUsingComparator([](const id &a, const id &b) {
        return kr_cast<KRPersonToolTipContent>(a.get())->sortByFaceRect(*kr_cast<KRPersonToolTipContent>(b.get()));
    });
}

KRDefinePeopleView::KRDefinePeopleView(NSRect frame) : KRCoverWindowView(frame)
{
    _baseLayer = CALayer::layer();
    _baseLayer->setName("base"_ns);
    setLayer(_baseLayer);
    setWantsLayer(true);
    _newPersonFlagSize = KRStretchableImage::imageNamedWithLeftCap("face-newPersonAlert"_ns, 19.0)->size();
    obscuredLayers = NSMutableArray::array();
    newFaces = NSMutableArray::array();
    faces = NSMutableArray::array();
}

KRDefinePeopleView::~KRDefinePeopleView()
{
    // Records of this overlay go with it: none may run on a freed overlay.
    for (const KRWeak<NSUndoManager> &undo : _undoManagers)
        if (NSUndoManager *manager = undo.get())
            manager->removeAllActionsWithTarget(this);
    if (hideNewPersonFlagTimer)
        hideNewPersonFlagTimer->invalidate();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    _selectedFace = nullptr;
}

NSUndoManager *KRDefinePeopleView::overlayUndoManager() const
{
    if (NSWindow *w = window())
        return w->undoManager();
    NSView *parent = parentView();
    return parent && parent->window() ? parent->window()->undoManager() : nullptr;
}

// -- Showing a photo ---------------------------------------------------------------------------------

void KRDefinePeopleView::updateForPhotoKey(KRPhotoInfo *photo, NSRect rect)
{
    if (_photo && _faceIndexNeedsRegenerate != -1)
        regeneratePendingTile();
    redetectFacesIfNecessary();
    _photo = photo;
    _photoKey = photo ? photo->key() : 0;
    _imageDB = photo ? dynamic_cast<ImageDB *>(photo->database()) : nullptr;
    ImageDBFaceDetector *store = _imageDB ? FaceDetectorOfStore(_imageDB) : nullptr;
    _faceDetector = store ? store->detector() : nullptr;
    _photoRect = parentView() ? translateRect(rect, parentView(), this) : rect;
    removeExistingFlags(false);
    newFaces->removeAllObjects();
    _selectedFace = nullptr;
    const bool missing = _magnifier && _magnifier->isImageMissing();
    if (missing) {
        _photo = nullptr;
        _photoKey = 0;
    }
    if (_toolbarView)
        _toolbarView->enableAddButton(!missing);
    faces = NSMutableArray::array();
    if (!_photo || !_faceDetector)
        return;
    Ref<NSMutableArray> records = _faceDetector->personToolTipsForImageKey(_photoKey, CGRectMake(0, 0, 1, 1), true);
    for (NSUInteger i = 0; records && i < records->count(); ++i) {
        auto *face = kr_cast<KRPersonToolTipContent>(records->objectAtIndex(i).get());
        if (face && insideUnitSquare(face->faceRect()))
            faces->addObject(records->objectAtIndex(i));
    }
    KRDefinePeopleSortFaces(faces.get());
    createFlags();
}

void KRDefinePeopleView::updatePhotoRect(NSRect rect)
{
    _photoRect = parentView() ? translateRect(rect, parentView(), this) : rect;
    KRStillTransaction still;
    for (KRFaceBoxLayer *box : boxLayers()) {
        box->setFrame(boxFrameForFace(box->face()));
        box->setPhotoFrame(_photoRect);
        box->adjustFlagLocation();
    }
}

void KRDefinePeopleView::setFrame(NSRect frame)
{
    KRCoverWindowView::setFrame(frame);
    _baseLayer->setFrame(bounds());
    if (_magnifier)
        _magnifier->updatePeopleViewPhotoFrame();
    for (KRFaceBoxLayer *box : boxLayers())
        box->setNeedsDisplay();
}

CGRect KRDefinePeopleView::boxFrameForFace(const KRPersonToolTipContent *face) const
{
    return KRFaceBoxFrameForFaceRect(KRFaceRectInPhoto(face ? face->faceRect() : CGRectZero, _photoRect));
}

std::vector<KRFaceBoxLayer *> KRDefinePeopleView::boxLayers() const
{
    std::vector<KRFaceBoxLayer *> boxes;
    for (const Ref<CALayer> &layer : _baseLayer->sublayerList())
        if (hasPrefix(layer.get(), "faceBox"))
            if (auto *box = dynamic_cast<KRFaceBoxLayer *>(layer.get()))
                boxes.push_back(box);
    return boxes;
}

KRFaceBoxLayer *KRDefinePeopleView::boxLayerForFaceIndex(int32_t faceIndex) const
{
    return dynamic_cast<KRFaceBoxLayer *>(sublayerNamed(*_baseLayer, layerName("faceBox", faceIndex)).get());
}

KRFaceFlagLayer *KRDefinePeopleView::flagLayerForFaceIndex(int32_t faceIndex) const
{
    return dynamic_cast<KRFaceFlagLayer *>(sublayerNamed(*_baseLayer, layerName("faceFlag", faceIndex)).get());
}

KRPersonToolTipContent *KRDefinePeopleView::faceForIndexPath(NSIndexPath *path) const
{
    if (!path || path->length() < 2 || !faces)
        return nullptr;
    for (NSUInteger i = 0; i < faces->count(); ++i) {
        auto *face = kr_cast<KRPersonToolTipContent>(faces->objectAtIndex(i).get());
        if (face->imageKey() == path->photoKey() && NSUInteger(face->faceIndex()) == path->faceIndex())
            return face;
    }
    return nullptr;
}

// -- Layers ------------------------------------------------------------------------------------------

void KRDefinePeopleView::createFlags()
{
    KRStillTransaction still;
    NSMutableArray *list = faces.get();
    const NSUInteger n = list ? list->count() : 0;
    std::vector<std::vector<Ref<FaceInfo>>> suggestions(n);
    std::vector<int32_t> named;
    for (NSUInteger i = 0; i < n; ++i) {
        auto *face = kr_cast<KRPersonToolTipContent>(list->objectAtIndex(i).get());
        if (face->faceName() && face->faceName()->length() > 0) {
            named.push_back(face->faceKey());
            continue;
        }
        Ref<NSArray> found = _faceDetector->suggestedFaceNamesForFaceWithKey(uint32_t(face->faceKey()), _photoKey,
                                                                             nullptr, "SUGGEST_FOR_COMPLETE"_ns);
        for (NSUInteger k = 0; found && k < found->count(); ++k)
            if (auto *info = kr_cast<FaceInfo>(found->objectAtIndex(k).get()))
                suggestions[i].push_back(Ref<FaceInfo>(info));
    }
    Ref<NSMutableDictionary> ignores = _faceDetector->loadSimilarFaceIgnoresForImageKey(int32_t(_photoKey));
    auto ignoredFor = [&](const KRPersonToolTipContent *face, uint32_t key) {
        id set = ignores ? ignores->objectForKey(NSNumber::numberWithInt(face->faceIndex())) : nullptr;
        auto *keys = kr_cast<NSIndexSet>(set.get());
        return keys && keys->containsIndex(key);
    };
    auto isNamed = [&](uint32_t key) { return std::find(named.begin(), named.end(), int32_t(key)) != named.end(); };
    // The heads of the lists: a person goes to one face of the photo, the
    // one with the higher score (the first visited at equal scores).
    bool again = true;
    while (again) {
        again = false;
        for (NSUInteger i = 0; i < n; ++i) {
            auto &mine = suggestions[i];
            auto *face = kr_cast<KRPersonToolTipContent>(list->objectAtIndex(i).get());
            while (!mine.empty() && (isNamed(mine.front()->faceKey) || ignoredFor(face, mine.front()->faceKey)))
                mine.erase(mine.begin());
            for (NSUInteger j = i + 1; j < n && !mine.empty(); ++j) {
                auto &theirs = suggestions[j];
                if (theirs.empty() || theirs.front()->faceKey != mine.front()->faceKey)
                    continue;
                again = true;
                if (mine.front()->score >= theirs.front()->score) {
                    theirs.erase(theirs.begin());
                } else {
                    mine.erase(mine.begin());
                    break;
                }
            }
        }
    }
    for (NSUInteger i = 0; i < n; ++i)
        createLayersForFace(kr_cast<KRPersonToolTipContent>(list->objectAtIndex(i).get()),
                            suggestions[i].empty() ? nullptr : suggestions[i].front().get());
}

void KRDefinePeopleView::createLayersForFace(KRPersonToolTipContent *face, FaceInfo *suggestion)
{
    if (!face)
        return;
    const CGRect faceRect = KRFaceRectInPhoto(face->faceRect(), _photoRect);
    auto box = makeRef<KRFaceBoxLayer>();
    box->setFace(Ref<KRPersonToolTipContent>(face));
    box->setName(layerName("faceBox", face->faceIndex()));
    box->setFrame(KRFaceBoxFrameForFaceRect(faceRect));
    box->setOpacity(0);
    auto flag = makeRef<KRFaceFlagLayer>();
    flag->setFace(Ref<KRPersonToolTipContent>(face));
    flag->setName(layerName("faceFlag", face->faceIndex()));
    flag->setFrame(CGRectMake(faceRect.origin.x, faceRect.origin.y, faceRect.size.width, 44));
    Ref<NSString> serviceSuggestion;
    flag->setServiceImage(externalServiceForFace(face, &serviceSuggestion));
    if (serviceSuggestion) {
        flag->setSuggestMode(true);
        flag->setSuggestedFaceName(serviceSuggestion);
        flag->setSuggestedFaceKey(face->faceKey());
    } else if (suggestion) {
        flag->setSuggestMode(true);
        flag->setSuggestedFaceName(suggestion->name);
        flag->setSuggestedFaceKey(int(suggestion->faceKey));
    }
    _baseLayer->addSublayer(flag);
    _baseLayer->addSublayer(box);
    box->setNeedsDisplay();
    flag->tile();
    flag->setNeedsDisplay();
    flag->setBoxLayer(box.get());
    box->setFlagLayer(flag.get());
    box->setPhotoFrame(_photoRect);
    box->adjustFlagLocation();
    if (face->ignored()) {
        box->setOpacity(0);
        flag->setOpacity(0);
    }
}

Ref<NSImage> KRDefinePeopleView::externalServiceForFace(KRPersonToolTipContent *face, Ref<NSString> *suggestion)
{
    if (suggestion)
        *suggestion = nullptr;
    if (!face || face->ownerServiceKey() == 0)
        return nullptr;
    const Ref<NSString> service = NewFaceDetector::serviceKeyForExternalService(face->ownerServiceKey());
    Ref<NSImage> icon = service ? KRFaceServiceIcons::shared().iconForServiceKey(service) : nullptr;
    if (!icon)
        return nullptr;
    DetectedFaceCache *cache = _faceDetector ? _faceDetector->detectedFaceCache() : nullptr;
    if (Ref<NSString> own = cache ? cache->haveNonExternalFacesInFaceKey(face->faceKey()) : nullptr) {
        if (suggestion)
            *suggestion = own;
        return nullptr;
    }
    return icon;
}

void KRDefinePeopleView::removeExistingFlags(bool redisplay)
{
    {
        KRStillTransaction still;
        const std::vector<Ref<CALayer>> layers = _baseLayer->sublayerList();
        for (const Ref<CALayer> &layer : layers)
            if (hasPrefix(layer.get(), "faceFlag") || hasPrefix(layer.get(), "faceBox")) {
                if (auto *box = dynamic_cast<KRFaceBoxLayer *>(layer.get()))
                    box->setFlagLayer(nullptr);
                if (auto *flag = dynamic_cast<KRFaceFlagLayer *>(layer.get()))
                    flag->setBoxLayer(nullptr);
                layer->removeFromSuperlayer();
            }
    }
    obscuredLayers->removeAllObjects();
    if (redisplay) {
        _baseLayer->setNeedsDisplay();
        _baseLayer->displayIfNeeded();
    }
}

void KRDefinePeopleView::refreshFlagLayerForFace(KRPersonToolTipContent *face)
{
    if (KRFaceFlagLayer *flag = face ? flagLayerForFaceIndex(face->faceIndex()) : nullptr) {
        flag->tile();
        flag->setNeedsDisplay();
    }
}

NSRect KRDefinePeopleView::nameRectForFlag(KRFaceFlagLayer *flag) const
{
    if (!flag || !flag->textLayer())
        return NSZeroRect;
    const CGRect r = _baseLayer->convertRect(flag->textLayer()->frame(), flag);
    return CGRectInset(r, std::floor((r.size.width - 170) / 2), 0);
}

// -- Hover and selection -----------------------------------------------------------------------------

void KRDefinePeopleView::mouseMoved(NSEvent *event)
{
    NSWindow *w = window();
    const NSPoint inWindow = event ? event->locationInWindow() : w ? w->mouseLocationOutsideOfEventStream() : NSZeroPoint;
    const NSPoint p = convertPoint(inWindow, nullptr);
    Ref<NSArray> nearList = sublayersNearPoint(*_baseLayer, p, 25.0f);
    Ref<NSArray> underList = sublayersUnderPoint(*_baseLayer, p);
    auto nearTop = topmostFirst(nearList.get()), underTop = topmostFirst(underList.get());
    Ref<NSMutableArray> nearArray = NSMutableArray::array(), underArray = NSMutableArray::array();
    for (CALayer *l : nearTop)
        nearArray->addObject(Ref<CALayer>(l));
    for (CALayer *l : underTop)
        underArray->addObject(Ref<CALayer>(l));
    reorderUnderLayers(underArray.get(), nearArray.get());
    auto isNear = [&](CALayer *l) { return l && std::find(nearTop.begin(), nearTop.end(), l) != nearTop.end(); };
    KRFaceBoxLayer *clutter = nullptr;
    for (KRFaceBoxLayer *box : boxLayers()) {
        float opacity = box->selected() ? 1.0f : 0.9f;
        KRFaceFlagLayer *flag = box->flagLayer();
        if (!isNear(box) && !isNear(flag) &&
            !(box->selected() && (box->resizeMode() || (flag && flag->suggestMode()))))
            opacity = 0;
        const bool hovered = isNear(box);
        if (hovered != box->hovered()) {
            box->setHovered(hovered);
            box->setNeedsDisplay();
        }
        if (box->face() && box->face()->ignored())
            opacity = 0;
        if (box->opacity() != opacity)
            box->setOpacity(opacity);
        if (opacity != 0)
            clutter = box;
    }
    obscureClutterForFaceBox(clutter);
}

void KRDefinePeopleView::reorderUnderLayers(NSArray *underLayers, NSArray *nearLayers)
{
    CALayer *first = nullptr;
    if (underLayers && underLayers->count() > 0)
        first = kr_cast<CALayer>(underLayers->objectAtIndex(0).get());
    else if (nearLayers && nearLayers->count() > 0)
        first = kr_cast<CALayer>(nearLayers->objectAtIndex(0).get());
    auto *faceLayer = dynamic_cast<KRFaceLayer *>(first);
    KRPersonToolTipContent *face = faceLayer ? faceLayer->face() : nullptr;
    KRFaceBoxLayer *box = face ? boxLayerForFaceIndex(face->faceIndex()) : nullptr;
    if (!box)
        return;
    Ref<KRFaceBoxLayer> keepBox(box);
    Ref<KRFaceFlagLayer> keepFlag(box->flagLayer());
    KRStillTransaction still;
    box->removeFromSuperlayer();
    if (keepFlag) {
        keepFlag->removeFromSuperlayer();
        _baseLayer->addSublayer(keepFlag);
        keepFlag->setNeedsDisplay();
    }
    _baseLayer->addSublayer(keepBox);
    keepBox->setNeedsDisplay();
}

void KRDefinePeopleView::obscureClutterForFaceBox(KRFaceBoxLayer *box)
{
    if (!box && _selectedFace)
        box = boxLayerForFaceIndex(_selectedFace->faceIndex());
    KRStillTransaction animated(0.1, false);
    for (NSUInteger i = 0; i < obscuredLayers->count(); ++i) {
        auto *flag = kr_cast<KRFaceFlagLayer>(obscuredLayers->objectAtIndex(i).get());
        if (flag && !(flag->face() && flag->face()->ignored()))
            flag->setOpacity(1);
    }
    obscuredLayers->removeAllObjects();
    if (!box)
        return;
    Ref<NSArray> under = sublayersUnderRect(*_baseLayer, box->frame());
    for (NSUInteger i = 0; under && i < under->count(); ++i) {
        auto *layer = kr_cast<CALayer>(under->objectAtIndex(i).get());
        if (hasPrefix(layer, "faceFlag") && layer != box->flagLayer()) {
            layer->setOpacity(0);
            obscuredLayers->addObject(under->objectAtIndex(i));
        }
    }
}

void KRDefinePeopleView::deselectBox(KRFaceBoxLayer *box)
{
    box->setSelected(false);
    box->setResizeMode(false);
    box->setOpacity(0);
    box->setNeedsDisplay();
    if (KRFaceFlagLayer *flag = box->flagLayer())
        flag->setNeedsDisplay();
    regeneratePendingTile();
}

void KRDefinePeopleView::selectSingleFace(KRPersonToolTipContent *face)
{
    _selectedFace = face;
    KRFaceBoxLayer *clutter = nullptr;
    for (KRFaceBoxLayer *box : boxLayers()) {
        if (box->face() != face) {
            if (box->selected())
                deselectBox(box);
            continue;
        }
        if (box->selected())
            continue;
        box->setSelected(true);
        KRFaceFlagLayer *flag = box->flagLayer();
        if (box->resizeMode() || (flag && flag->suggestMode())) {
            box->setOpacity(1);
            clutter = box;
        }
        if (flag)
            flag->setNeedsDisplay();
        box->setNeedsDisplay();
    }
    obscureClutterForFaceBox(clutter);
}

void KRDefinePeopleView::selectFaceAfterFace(KRPersonToolTipContent *face, bool next, bool selectOnly)
{
    const NSInteger n = faces ? NSInteger(faces->count()) : 0;
    const NSInteger step = next ? 1 : -1;
    auto at = [&](NSInteger i) { return kr_cast<KRPersonToolTipContent>(faces->objectAtIndex(NSUInteger(i)).get()); };
    NSInteger i = -1;
    for (NSInteger k = 0; face && k < n; ++k)
        if (at(k) == face)
            i = k;
    if (i < 0)
        i = next ? 0 : n - 1;
    KRPersonToolTipContent *candidate = nullptr;
    auto scan = [&] {
        while (next ? i < n - 1 : i > 0) {
            i += step;
            if (!at(i)->ignored()) {
                candidate = at(i);
                return;
            }
        }
    };
    scan();
    if (!candidate && n > 0) {
        i = next ? 0 : n - 1;
        candidate = at(i);
        if (candidate->ignored()) {
            candidate = nullptr;
            scan();
        }
    }
    if (!candidate || candidate == face || candidate->ignored()) {
        selectSingleFace(nullptr);
        return;
    }
    selectSingleFace(candidate);
    KRFaceFlagLayer *flag = flagLayerForFaceIndex(candidate->faceIndex());
    if (flag && flag->suggestMode()) {
        flag->setAltButtonActive(false);
        flag->setNeedsDisplay();
    }
    if (KRFaceBoxLayer *box = boxLayerForFaceIndex(candidate->faceIndex())) {
        Ref<NSArray> list = NSArray::arrayWithObject(Ref<CALayer>(box));
        reorderUnderLayers(list.get(), nullptr);
    }
    if (selectOnly || !flag || flag->suggestMode() || flag->initialPlacementMode() || flag->serviceImage())
        return;
    Ref<KRDefinePeopleView> self(this);
    Ref<KRPersonToolTipContent> chosen(candidate);
    NSTimer::scheduledTimerWithTimeInterval(0.01, false, [self, chosen](NSTimer *) {
        if (KRFaceFlagLayer *shown = self->flagLayerForFaceIndex(chosen->faceIndex()))
            self->showCompletionMenuForFace(chosen.get(), self->nameRectForFlag(shown));
    });
}

// -- Keyboard actions on the selected face -----------------------------------------------------------

bool KRDefinePeopleView::selectedFlagAction(int action)
{
    KRFaceFlagLayer *flag = _selectedFace ? flagLayerForFaceIndex(_selectedFace->faceIndex()) : nullptr;
    if (!flag || flag->suggestMode() || flag->initialPlacementMode() || action != 2)
        return false;
    showCompletionMenuForFace(_selectedFace.get(), nameRectForFlag(flag));
    return true;
}

bool KRDefinePeopleView::selectedSuggestionAction(int action)
{
    KRFaceFlagLayer *flag = _selectedFace ? flagLayerForFaceIndex(_selectedFace->faceIndex()) : nullptr;
    if (!flag || !flag->suggestMode())
        return false;
    switch (action) {
    case 0:
    case 1: {
        const bool rejectIsDefault = flag->altButtonActive();
        if (rejectIsDefault != (action == 0))
            return false;
        flag->setAltButtonActive(action == 1);
        flag->setNeedsDisplay();
        return true;
    }
    case 2:
        if (flag->altButtonActive())
            rejectSuggestion(_selectedFace.get(), flag);
        else
            confirmSuggestion(_selectedFace.get(), flag, false);
        return true;
    default:
        return true;
    }
}

bool KRDefinePeopleView::selectedNewFaceAction(int action)
{
    KRFaceFlagLayer *flag = _selectedFace ? flagLayerForFaceIndex(_selectedFace->faceIndex()) : nullptr;
    if (!flag || !flag->initialPlacementMode())
        return false;
    Ref<KRPersonToolTipContent> face = _selectedFace;
    if (action == 0) {
        flag->setInitialPlacementMode(false);
        flag->tile();
        if (KRFaceBoxLayer *box = flag->boxLayer()) {
            box->setResizeMode(false);
            box->setNeedsDisplay();
        }
        showCompletionMenuForFace(face.get(), nameRectForFlag(flag));
    } else if (action == 1) {
        ignoreFace(face.get(), true);
    }
    return true;
}

// -- Events ------------------------------------------------------------------------------------------

void KRDefinePeopleView::mouseDown(NSEvent *event)
{
    Ref<KRDefinePeopleView> keep(this);
    newPersonFlagTimerFired(nullptr);
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    NSView *source = _sourceView.get();
    if (_magnifier && source && source->window() && window() &&
        NSPointInRect(p, KRConvertRectBetweenViews(source->visibleRect(), source, this))) {
        NSWindow *sourceWindow = source->window();
        const NSPoint screen = window()->convertBaseToScreen(event->locationInWindow());
        Ref<NSEvent> passed = NSEvent::mouseEventWithType(
            event->type(), sourceWindow->convertScreenToBase(screen), event->modifierFlags(), event->timestamp(),
            sourceWindow->windowNumber(), nullptr, event->eventNumber(), event->clickCount(), event->pressure());
        sourceWindow->disableScreenUpdatesUntilFlush();
        sourceWindow->makeKeyAndOrderFront(nullptr);
        sourceWindow->makeMainWindow();
        _magnifier->passEventToSourceList(passed.get());
        sourceWindow->display();
        _magnifier->dismiss();
        return;
    }
    if (p.x < _photoRect.origin.x) {
        if (_magnifier)
            _magnifier->dismiss();
        return;
    }
    Ref<NSArray> under = sublayersUnderPoint(*_baseLayer, p);
    std::vector<CALayer *> layers = topmostFirst(under.get());
    auto isUnder = [&](CALayer *l) { return l && std::find(layers.begin(), layers.end(), l) != layers.end(); };
    for (KRFaceBoxLayer *box : boxLayers())
        if (box->selected() && !isUnder(box) && !isUnder(box->flagLayer())) {
            box->setSelected(false);
            box->setResizeMode(false);
            box->setOpacity(0);
            obscureClutterForFaceBox(nullptr);
            _selectedFace = nullptr;
            box->setNeedsDisplay();
            if (box->flagLayer())
                box->flagLayer()->setNeedsDisplay();
            regeneratePendingTile();
        }
    std::vector<Ref<CALayer>> held(layers.begin(), layers.end());  // kept while the clicks are tracked
    for (const Ref<CALayer> &layer : held) {
        auto *faceLayer = dynamic_cast<KRFaceLayer *>(layer.get());
        if (!faceLayer || !faceLayer->face() || faceLayer->face()->ignored())
            continue;
        Ref<KRPersonToolTipContent> face(faceLayer->face());
        if (auto *box = dynamic_cast<KRFaceBoxLayer *>(faceLayer)) {
            boxClicked(box, face.get(), box->trackMouseEvent(event, this, _photoRect));
            return;
        }
        if (auto *flag = dynamic_cast<KRFaceFlagLayer *>(faceLayer)) {
            flagClicked(flag, face.get(), flag->trackMouseEvent(event, this));
            return;
        }
    }
    mouseMoved(nullptr);
}

void KRDefinePeopleView::boxClicked(KRFaceBoxLayer *box, KRPersonToolTipContent *face, int result)
{
    KRFaceFlagLayer *flag = box->flagLayer();
    const bool placing = (flag && flag->initialPlacementMode()) || newFaces->indexOfObjectIdenticalTo(Ref(face)) != NSNotFound;
    if (result == 2 && placing)
        result = 3;
    switch (result) {
    case 1:
        storeFaceBoxAdjustForFace(face);
        break;
    case 2: {
        box->setSelected(true);
        const bool suggesting = flag && flag->suggestMode();
        box->setOpacity(suggesting ? 1 : 0);
        if (suggesting)
            obscureClutterForFaceBox(box);
        box->setResizeMode(false);
        _selectedFace = face;
        box->setNeedsDisplay();
        if (flag)
            flag->setNeedsDisplay();
        if (flag && !suggesting)
            showCompletionMenuForFace(face, nameRectForFlag(flag));
        break;
    }
    case 3:
        box->setSelected(true);
        box->setOpacity(1);
        obscureClutterForFaceBox(box);
        box->setResizeMode(true);
        _selectedFace = face;
        if (flag)
            flag->setNeedsDisplay();
        box->setNeedsDisplay();
        break;
    case 4:
        ignoreFace(face, true);
        break;
    default:
        break;
    }
}

void KRDefinePeopleView::goToDetailForFace(KRPersonToolTipContent *face)
{
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    auto *grid = host ? dynamic_cast<KRPeopleView *>(host->peopleView()) : nullptr;
    if (!face || !grid)
        return;
    Ref<DBKeyMgr> keys = KeyMgr::keyMgrWithKey<DBKeyMgr>(Key(uint32_t(face->faceKey())));
    keys->setDB(_imageDB);
    bool plural = false;
    Ref<NSString> name = grid->smartAlbumNameForFaceKeys({face->faceKey()}, &plural, nullptr);
    NSDisableScreenUpdates();
    grid->updateDetailViewWithFaceKeys(keys.get(), plural, name, face->faceName() ? face->faceName() : ""_ns);
    if (NSView *source = sourceView(); source && source->window())
        source->window()->display();
    setPeopleDoneLeavesMagnify(true);
    hide();
    NSEnableScreenUpdates();
}

PersonCompletionMenuCell *KRDefinePeopleView::completionCell()
{
    if (!personCell)
        personCell = makeRef<PersonCompletionMenuCell>(""_ns);
    return personCell.get();
}

void KRDefinePeopleView::flagClicked(KRFaceFlagLayer *flag, KRPersonToolTipContent *face, int result)
{
    switch (result) {
    case 1:
        if (KRFaceBoxLayer *box = flag->boxLayer(); box && box->resizeMode()) {
            box->setResizeMode(false);
            box->setNeedsDisplay();
        }
        _selectedFace = face;
        showCompletionMenuForFace(face, nameRectForFlag(flag));
        break;
    case 2:
        goToDetailForFace(face);
        break;
    case 4:
        confirmSuggestion(face, flag, true);
        break;
    case 5:
        rejectSuggestion(face, flag);
        break;
    default:
        // 2, the person's detail view, is the main window's people mode.
        break;
    }
}

void KRDefinePeopleView::keyDown(NSEvent *event)
{
    Ref<KRDefinePeopleView> keep(this);
    newPersonFlagTimerFired(nullptr);
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    if (!chars || chars->length() == 0)
        return;
    const unichar key = chars->characterAtIndex(0);
    const bool shift = event->modifierFlags() & (1UL << 17);
    switch (key) {
    case 9:
    case 25:
        if (!selectedSuggestionAction(shift ? 0 : 1))
            selectFaceAfterFace(_selectedFace.get(), !shift, false);
        break;
    case 13:
    case 3:
        if (!selectedFlagAction(2) && !selectedSuggestionAction(2) && !selectedNewFaceAction(0))
            hide();
        break;
    case 27:
        if (!selectedNewFaceAction(1))
            hide();
        break;
    case 0xF702:
        definePeopleToolbarPrevious(nullptr, nullptr);
        break;
    case 0xF703:
        definePeopleToolbarNext(nullptr, nullptr);
        break;
    default:
        break;
    }
}

void KRDefinePeopleView::swipeWithEvent(NSEvent *event)
{
    if (event->deltaX() == 1.0)
        definePeopleToolbarPrevious(nullptr, nullptr);
    else if (event->deltaX() == -1.0)
        definePeopleToolbarNext(nullptr, nullptr);
}

void KRDefinePeopleView::definePeopleToolbarNext(KRDefinePeopleToolbarView *, const id &)
{
    removeExistingFlags(true);
    if (_magnifier)
        _magnifier->showNextPhoto();
}

void KRDefinePeopleView::definePeopleToolbarPrevious(KRDefinePeopleToolbarView *, const id &)
{
    removeExistingFlags(true);
    if (_magnifier)
        _magnifier->showPreviousPhoto();
}

// -- Toolbar, leaving --------------------------------------------------------------------------------

void KRDefinePeopleView::setToolbarRect(NSRect rect)
{
    const NSRect local = parentView() ? translateRect(rect, parentView(), this) : rect;
    if (!_toolbarView) {
        _toolbarView = KRBuildDefinePeopleToolbar(this);
        addSubview(_toolbarView);
        _toolbarView->setAutoresizingMask(0x22);
    }
    _toolbarView->setFrame(local);
    _toolbarView->enableNextAndPrev(_magnifier && _magnifier->visibleCount() > 1);
}

void KRDefinePeopleView::hide()
{
    Ref<KRDefinePeopleView> keep(this);
    regeneratePendingTile();
    newPersonFlagTimerFired(nullptr);
    if (_menu)
        _menu->setBail(true);
    _menuWaitingFace = nullptr;
    if (_peopleDoneLeavesMagnify && _magnifier) {
        _peopleDoneLeavesMagnify = false;
        _magnifier->dismiss();
        return;
    }
    KRCoverWindowView::hide();
    if (ArchiveControllerApplication *app = ArchiveControllerGetApplication())
        if (ArchiveControllerHost *controller = app->archiveController())
            controller->updateStatus();
    redetectFacesIfNecessary();
}

void KRDefinePeopleView::applicationWillTerminate(NSNotification *)
{
    regeneratePendingTile();
    redetectFacesIfNecessary();
}

// -- The host ----------------------------------------------------------------------------------------

PeopleOverlayHost *PeopleOverlayHost::shared()
{
    static PeopleOverlayHost host;
    return &host;
}

Ref<NSView> PeopleOverlayHost::makeDefinePeopleView(NSRect frame)
{
    auto view = makeRef<KRDefinePeopleView>(frame);
    if (mCompletionMenus)
        view->setCompletionHook(KRDefinePeopleMenuCompletionHook());
    NSNotificationCenter::defaultCenter()->addObserver(view.get(), SEL("applicationWillTerminate:"),
                                                      NSApplicationWillTerminateNotification, nullptr);
    return view;
}

KRPeopleOverlay *PeopleOverlayHost::overlayOfView(NSView *view)
{
    return dynamic_cast<KRDefinePeopleView *>(view);
}
