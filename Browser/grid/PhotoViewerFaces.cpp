// PhotoViewer faces: a person's page. The more-faces section under its
// header (similar faces the face store finds for the person), faces drawn as
// square tiles, confirming section faces by a drop, ignoring and unassigning
// faces, and the face store's messages.
//
// A section cell's key is a position in _facesLikeThis. The list changes
// under the cells (a drop, a message, an ignore) until the next reset, so a
// cell is taken for a face only through sectionFaceForCell: a photo cell
// after the header whose key is inside the list and whose face belongs to
// the cell's own photo.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/Filter.h"
#include "Browser/grid/RenderCache.h"
#include "Browser/grid/ShadowCache.h"
#include "Browser/views/FaceSuggestionStickyHeader.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "images/KRColorProfiles.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRViewController.h"
#include "ui/hud/widgets/StickyHeader.h"
#include "Utils/StringUtil.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace {

constexpr uint64_t kEventAlbumsGroup = 0x40000;
constexpr float kFaceAspect = 360;
constexpr NSInteger kAnchorItemTag = 1111, kNotPersonItemTag = 2222, kShowEventItemTag = 3333;

AlbumMgr *albumMgrOf(Album *album) {
    if (auto *smart = dynamic_cast<FilterAlbum *>(album))
        if (AlbumMgr *mgr = smart->albumMgr()) return mgr;
    ImageDB *db = album ? album->imageDB() : nullptr;
    DBDocument *doc = db ? db->document() : nullptr;
    return doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
}

Ref<DBKeyMgr> personKeysOf(Album *album) {
    AlbumMgr *mgr = albumMgrOf(album);
    return mgr && album ? mgr->personKeysInDetailAlbum(album) : nullptr;
}

std::set<uint32_t> visiblePhotoKeysOf(Album *album) {
    std::set<uint32_t> keys;
    if (!album) return keys;
    ImageDB *db = album->imageDB();
    if (db) db->beginTransaction();
    for (Key k : album->visiblePhotoKeys(0)) keys.insert(k);
    if (db) db->endTransaction();
    return keys;
}

Ref<NSMutableArray> mutableCopyOf(NSArray *list) {
    Ref<NSMutableArray> copy = NSMutableArray::array();
    for (NSUInteger i = 0; list && i < list->count(); ++i) copy->addObject(list->objectAtIndex(i));
    return copy;
}

void removeFace(NSMutableArray *list, KRSimilarFace *face) {
    for (NSUInteger i = list->count(); i-- > 0;)
        if (list->objectAtIndex(i).get() == face) list->removeObjectAtIndex(i);
}

uint32_t unsignedValue(const id &number) {
    auto *n = kr_cast<NSNumber>(number.get());
    return n ? uint32_t(n->unsignedLongValue()) : kNoCell;
}

NSIndexSet *indexSetValue(const Ref<DVMessage> &message, const NSStringConstant &key) {
    return kr_cast<NSIndexSet>(message->valueForKey(key).get());
}

}  // namespace

KR_METHODS(PhotoViewer) {
    cls.addMethod("toggleMoreFacesHeaderWithIndex:", &PhotoViewer::toggleMoreFacesHeaderWithIndex);
    cls.addMethod("ignoreOrUnassignSelectedFaces:", &PhotoViewer::ignoreOrUnassignSelectedFaces);
}

// ---- Messages

PhotoViewer::FaceMessageSubscription::FaceMessageSubscription(PhotoViewer *owner) : view(owner) {
    const NSInteger category = NewFaceDetector::messageCategory();
    Ref<DVThread> main = DVThread::mainThread();
    main->addSubscriber(owner, [owner](const Ref<DVMessage> &m) { owner->_faceDataChanged(m); }, category,
                        kFaceTaskFacesChanged);
    main->addSubscriber(owner, [owner](const Ref<DVMessage> &m) { owner->_similarFacesDataAvailable(m); }, category,
                        kFaceTaskSimilarFaces);
}

PhotoViewer::FaceMessageSubscription::~FaceMessageSubscription() { DVThread::mainThread()->removeSubscriber(view); }

// ---- State

void PhotoViewer::refreshSimilarFaces() {
    NewFaceDetector *store = faceStore();
    if (!store) return;
    Ref<NSMutableArray> list = store->loadSimilarFacesForFaceKey(int32_t(_facesLikeThisFaceKey));
    if (!list) {
        setNeedSimilarFacesProgress(true);
        return;
    }
    setFacesLikeThis(list);
    emptyRenderCache();
    ensureNoFacesLikeThisOverlap();
    setNeedSimilarFacesProgress(false);
}

void PhotoViewer::resetAlbumKeepingScroll() {
    ++mDefeatKeepSelectionVisible;
    resetAlbum();
    --mDefeatKeepSelectionVisible;
}

void PhotoViewer::refilterCurrentAlbum() {
    if (auto *smart = dynamic_cast<FilterAlbum *>(mCurrentAlbum.get())) smart->scheduleRefiltering(nullptr);
}

NewFaceDetector *PhotoViewer::faceStore() const {
    ImageDBFaceDetector *faces = mgCurrentDB ? FaceDetectorOfStore(mgCurrentDB.get()) : nullptr;
    return faces ? faces->detector() : nullptr;
}

KRLibraryStore *PhotoViewer::currentLibrary() { return mgCurrentDB.get(); }

int32_t PhotoViewer::reviewIndexOfPhoto(KRPhotoInfo *photo) {
    const uint32_t index = indexOfPhoto(photo);
    return index == kNoCell ? -1 : int32_t(index);
}

void PhotoViewer::setPersonShowFaceActive(bool flag) {
    if (_personShowFaceActive == flag) return;
    _personShowFaceActive = flag;
    emptyRenderCache();
}

void PhotoViewer::setPersonResetModeActive(bool flag) {
    if (_personResetModeActive == flag) return;
    _personResetModeActive = flag;
    emptyRenderCache();
}

void PhotoViewer::extractFaceKeysFromAlbum() {
    Ref<KeyMgr> keys = KeyMgr::keyMgr();
    if (mCurrentAlbum) keys->addWithKeyMgr(mCurrentAlbum->extractFaceKeysFromAlbum());
    setFaceKeys(keys);
}

uint32_t PhotoViewer::personOfPage() {
    Ref<DBKeyMgr> keys = personKeysOf(mCurrentAlbum.get());
    return keys && keys->count() > 0 ? keys->keyAtIndex(0) : 0;
}

KRSimilarFace *PhotoViewer::sectionFaceForCell(uint32_t index) {
    if (!_facesLikeThisActive || !_facesLikeThis || index >= msCellCount || index >= msPhotos.size()) return nullptr;
    if (_facesLikeThisHeaderIndex >= msCellCount || index <= _facesLikeThisHeaderIndex) return nullptr;
    const ViewStruct &cell = msPhotos[index];
    if (!(cell.kind & kViewStructPhoto) || !KRPhotoInfo::isValid(cell.photo)) return nullptr;
    if (cell.key >= _facesLikeThis->count()) return nullptr;
    auto *face = kr_cast<KRSimilarFace>(_facesLikeThis->objectAtIndex(cell.key).get());
    return face && uint32_t(face->imageKey) == cell.photo->key() ? face : nullptr;
}

void PhotoViewer::setNeedSimilarFacesProgress(bool flag) {
    _facesLikeThisProgress = flag;
    Ref<NSArray> headers = _stickyHeaders ? _stickyHeaders->allHeaders() : nullptr;
    for (NSUInteger i = 0; headers && i < headers->count(); ++i)
        if (auto *header = kr_cast<FaceSuggestionStickyHeader>(headers->objectAtIndex(i).get())) {
            header->setShowActivity(flag);
            return;
        }
}

void PhotoViewer::ensureNoFacesLikeThisOverlap() {
    const std::set<uint32_t> shown = visiblePhotoKeysOf(mCurrentAlbum.get());
    Ref<NSMutableArray> kept = NSMutableArray::array();
    for (NSUInteger i = 0; _facesLikeThis && i < _facesLikeThis->count(); ++i) {
        auto *face = kr_cast<KRSimilarFace>(_facesLikeThis->objectAtIndex(i).get());
        if (face && !shown.count(uint32_t(face->imageKey))) kept->addObject(_facesLikeThis->objectAtIndex(i));
    }
    setFacesLikeThis(kept);
    emptyRenderCache();
}

void PhotoViewer::loadSimilarFaces() {
    const uint32_t person = personOfPage();
    NewFaceDetector *store = faceStore();
    if (!store) return;
    if (_facesLikeThis && store->haveCachedSimilarFacesForFaceKey(int32_t(person))) return;
    Ref<NSMutableArray> list = store->loadSimilarFacesForFaceKey(int32_t(person));
    if (!list) {
        setNeedSimilarFacesProgress(true);
        return;
    }
    setFacesLikeThis(list);
    emptyRenderCache();
    ensureNoFacesLikeThisOverlap();
    setNeedSimilarFacesProgress(false);
    resetAlbumKeepingScroll();
}

bool PhotoViewer::facesLikeThisSection(uint32_t index, uint32_t skipped, ViewStruct *header,
                                       std::vector<std::pair<KRPhotoInfo *, uint32_t>> *faces) {
    setFacesLikeThisActive(false);
    setFacesLikeThisFaceKey(0);
    Album *album = mCurrentAlbum.get();
    Ref<DBKeyMgr> persons = album && album->key() == kPeopleDetailAlbumKey && index > 0 ? personKeysOf(album) : nullptr;
    NewFaceDetector *store = faceStore();
    if (!persons || persons->count() != 1) {
        setNeedSimilarFacesProgress(false);
        return false;
    }
    const uint32_t person = persons->keyAtIndex(0);
    setFacesLikeThisFaceKey(person);
    if (!_facesLikeThis && store) {
        Ref<NSMutableArray> list = store->loadSimilarFacesForFaceKey(int32_t(person));
        if (list) {
            setFacesLikeThis(list);
            emptyRenderCache();
            ensureNoFacesLikeThisOverlap();
        }
        setNeedSimilarFacesProgress(!list);
    }
    *header = ViewStruct();
    header->kind = kViewStructFacesLikeThis;
    if (store && store->similarFacesOpenForFaceKey(int32_t(person))) header->state |= kViewStateFacesOpen;
    header->ordinal = index - std::min(index, skipped);
    setFacesLikeThisHeaderIndex(index);
    if (_facesLikeThis) setFacesLikeThisActive(true);
    setUsedFacesLikeThis(0);
    std::set<uint32_t> used;
    ImageDB *db = album->imageDB();
    for (NSUInteger j = 0; _facesLikeThis && db && j < _facesLikeThis->count(); ++j) {
        auto *face = kr_cast<KRSimilarFace>(_facesLikeThis->objectAtIndex(j).get());
        if (!face || face->ignored || !used.insert(uint32_t(face->imageKey)).second) continue;
        setUsedFacesLikeThis(_usedFacesLikeThis + 1);
        if (KRPhotoInfo *photo = db->photoForKey(uint32_t(face->imageKey)))
            if (KRPhotoInfo::isValid(photo)) faces->emplace_back(photo, uint32_t(j));
    }
    return true;
}

void PhotoViewer::placeFacesLikeThisHeaderView(uint32_t index) {
    if (index >= msPhotos.size() || !_stickyHeaders) return;
    const ViewStruct &cell = msPhotos[index];
    Ref<FaceSuggestionStickyHeader> header(kr_cast<FaceSuggestionStickyHeader>(_stickyHeaders->headerWithKey(index)));
    if (!header) {
        header = makeRef<FaceSuggestionStickyHeader>(cell.imageRect);
        addSubview(header);
        _stickyHeaders->addHeader(header, index);
    } else {
        header->setFrame(cell.imageRect);
    }
    NewFaceDetector::FaceNameInfo info;
    if (NewFaceDetector *store = faceStore()) store->faceNameInfo(&info, int32_t(_facesLikeThisFaceKey));
    header->setDelegate(this);
    header->setKey(index);
    header->setMinY(float(cell.imageRect.origin.y));
    header->setMaxY(-1);
    header->setOpen(cell.state & kViewStateFacesOpen);
    header->setTrackHilite(cell.state & kViewStateTrianglePressed);
    header->setShowActivity(_facesLikeThisProgress);
    header->setFaceName(info.name);
    header->setImageCount(_facesLikeThis ? _usedFacesLikeThis : 0);
    header->setNeedsDisplay(true);
}

// ---- Messages from the face store

void PhotoViewer::_similarFacesDataAvailable(const Ref<DVMessage> &message) {
    if (!message) return;
    const uint32_t seed = unsignedValue(message->valueForKey(kSimilarFacesTestFaceKey));
    NSObject *db = message->valueForKey(kImageDbKey).get();
    if (!mgCurrentDB || db != static_cast<NSObject *>(mgCurrentDB.get()) || seed != _facesLikeThisFaceKey) return;
    auto *results = kr_cast<NSArray>(message->valueForKey(kSimilarFacesResults).get());
    setFacesLikeThis(results ? mutableCopyOf(results) : Ref<NSMutableArray>(NSMutableArray::array()));
    emptyRenderCache();
    ensureNoFacesLikeThisOverlap();
    resetAlbumKeepingScroll();
    setNeedSimilarFacesProgress(false);
}

void PhotoViewer::_faceDataChanged(const Ref<DVMessage> &message) {
    Album *album = mCurrentAlbum.get();
    if (!message || !album || !album->imageDB() || album->key() != kPeopleDetailAlbumKey) return;
    if (message->valueForKey(kImageDbKey).get() != static_cast<NSObject *>(album->imageDB())) return;
    NSIndexSet *images = indexSetValue(message, kAffectedImageKeysIndexSetKey);
    NSIndexSet *faceSet = indexSetValue(message, kAffectedFaceKeysIndexSetKey);
    if (images || faceSet) {
        if (images && mRenderCache)
            for (NSUInteger key : *images) mRenderCache->remove(RenderCacheKey(uint32_t(key)));
        setNeedsRebuild(true);
        refilterCurrentAlbum();
        NewFaceDetector *store = faceStore();
        if (_facesLikeThis && store) {
            Ref<NSMutableArray> kept = NSMutableArray::array();
            for (NSUInteger i = 0; i < _facesLikeThis->count(); ++i) {
                auto *face = kr_cast<KRSimilarFace>(_facesLikeThis->objectAtIndex(i).get());
                if (!face || store->isFaceKeyNamed(face->faceKey) ||
                    store->isFaceIgnoredForImageKey(uint32_t(face->imageKey), face->faceIndex))
                    continue;
                kept->addObject(_facesLikeThis->objectAtIndex(i));
            }
            setFacesLikeThis(kept);
            emptyRenderCache();
        }
        Ref<DBKeyMgr> persons = personKeysOf(album);
        if (msCellCount > 0 && persons && persons->count() == 1) {
            setFacesLikeThisFaceKey(persons->keyAtIndex(0));
            refreshSimilarFaces();
        }
    }
    ++mDefeatKeepSelectionVisible;
    _handleDoneWithChanges(self());
    --mDefeatKeepSelectionVisible;
}

// ---- The section header

void PhotoViewer::toggleMoreFacesHeaderWithIndex(const id &indexNumber) {
    const uint32_t index = unsignedValue(indexNumber);
    if (index >= msCellCount || index >= msPhotos.size() || !(msPhotos[index].kind & kViewStructFacesLikeThis)) return;
    ++mDefeatKeepSelectionVisible;
    NewFaceDetector *store = faceStore();
    const bool opening = !(msPhotos[index].state & kViewStateFacesOpen);
    if (opening) msPhotos[index].state |= kViewStateFacesOpen;
    else msPhotos[index].state &= uint16_t(~kViewStateFacesOpen);
    if (store) store->setSimilarFacesOpen(opening, int32_t(_facesLikeThisFaceKey));
    if (opening) loadSimilarFaces();
    const NSRect visible = visibleRect();
    const ViewStruct *header = index < msCellCount ? &msPhotos[index] : nullptr;
    const float B = float(NSMaxY(visible));
    const float T = header ? float(NSMinY(header->imageRect)) : 0, E = header ? float(NSMaxY(header->imageRect)) : 0;
    const bool scroll = opening && header && B > T && E + 4 > B;
    rebuildView();
    if (scroll) {
        const float rowBreak = findRowBreakRelativeTo(NSMakePoint(0, E + mThumbHeight / 2), true);
        scrollPoint(NSMakePoint(0, rowBreak - float(visible.size.height)));
    }
    setNeedsDisplay(true);
    --mDefeatKeepSelectionVisible;
}

// ---- Confirming by a drop

void PhotoViewer::addToCurrentFaceFromPasteboard(NSPasteboard *pasteboard) {
    NewFaceDetector *store = faceStore();
    Ref<NSData> data = pasteboard ? pasteboard->dataForType("KeyMgrPboardType"_ns) : nullptr;
    if (!store || !data) return;
    id decoded;
    try {
        decoded = NSUnarchiver::unarchiveObjectWithData(data);
    } catch (const NSExceptionError &) {
        return;
    }
    auto *keys = kr_cast<KeyMgr>(decoded.get());
    auto *bound = kr_cast<DBKeyMgr>(decoded.get());
    ImageDB *db = bound && bound->db() ? bound->db() : mgCurrentDB.get();
    if (!keys || !db) return;
    Ref<NSMutableArray> removed = NSMutableArray::array(), paths = NSMutableArray::array();
    db->beginTransaction();
    for (Key key : keys->keys()) {
        KRPhotoInfo *photo = db->photoForKey(key);
        KRSimilarFace *face = photo ? sectionFaceForCell(indexOfPhoto(photo)) : nullptr;
        if (!face) continue;
        removed->addObject(face->self());
        paths->addObject(NSIndexPath::indexPathForPhoto(NSUInteger(face->imageKey), NSUInteger(face->faceIndex)));
    }
    db->endTransaction();
    if (removed->count() == 0) return;
    Ref<FaceKeyState> begin = store->gatherStateForFaceIndexPaths(paths);
    Ref<NSMutableArray> rest = mutableCopyOf(_facesLikeThis.get());
    for (NSUInteger i = 0; i < removed->count(); ++i) {
        auto *face = kr_cast<KRSimilarFace>(removed->objectAtIndex(i).get());
        removeFace(rest.get(), face);
        store->updateOwnerServiceKey(0, uint32_t(face->imageKey), face->faceIndex);
        store->updateFaceCorrelationFaceKey(int32_t(_facesLikeThisFaceKey), uint32_t(face->imageKey), face->faceIndex);
    }
    setFacesLikeThis(rest);
    emptyRenderCache();
    Ref<FaceKeyState> end = store->gatherStateForFaceIndexPaths(paths);
    if (NSUndoManager *undo = reviewUndoManager()) {
        Ref<PhotoViewer> grid(this);
        Ref<NSArray> faces = removed;
        undo->registerUndo(this, [=] { grid->undoRedoQuickConfirmWithBeginState(begin, end, faces, undo); });
        undo->setActionName(StringUtil::localizedString("CommandConfirmFace"_ns));
    }
    refreshSimilarFaces();
    refilterCurrentAlbum();
    resetAlbumKeepingScroll();
}

void PhotoViewer::undoRedoQuickConfirmWithBeginState(const Ref<FaceKeyState> &beginState, const Ref<FaceKeyState> &endState,
                                       const Ref<NSArray> &removed, NSUndoManager *undoManager) {
    if (!undoManager) return;
    Ref<PhotoViewer> grid(this);
    undoManager->registerUndo(this, [=] { grid->undoRedoQuickConfirmWithBeginState(beginState, endState, removed, undoManager); });
    NewFaceDetector *store = faceStore();
    if (!store) return;
    Ref<NSMutableArray> list = mutableCopyOf(_facesLikeThis.get());
    if (undoManager->isUndoing()) {
        store->restoreFaceKeyState(beginState);
        for (NSUInteger i = 0; removed && i < removed->count(); ++i) list->addObject(removed->objectAtIndex(i));
    } else {
        store->restoreFaceKeyState(endState);
        for (NSUInteger i = 0; removed && i < removed->count(); ++i)
            removeFace(list.get(), kr_cast<KRSimilarFace>(removed->objectAtIndex(i).get()));
    }
    setFacesLikeThis(list);
    emptyRenderCache();
    if (Ref<DBKeyMgr> persons = personKeysOf(mCurrentAlbum.get()))
        for (Key k : persons->keys()) store->setHaveCachedSimilarFaces(false, int32_t(k));
    refilterCurrentAlbum();
    resetAlbumKeepingScroll();
}

// ---- Ignoring and unassigning

void PhotoViewer::ignoreOrUnassignSelectedFaces(const id &) {
    NewFaceDetector *store = faceStore();
    if (!store) return;
    const int32_t seed = int32_t(_facesLikeThisFaceKey);
    Ref<NSMutableArray> rest = mutableCopyOf(_facesLikeThis.get());
    const bool section = _facesLikeThisActive && _facesLikeThisHeaderIndex < msCellCount;
    KRPhotoList *photos = KRSelectionListNewPhotoListDelete(retrieveSelection(), false, 1, false);
    for (int32_t i = 0; photos && i < photos->count(); ++i) {
        KRPhotoInfo *photo = photos->photoAtIndex(i);
        const uint32_t index = KRPhotoInfo::isValid(photo) ? indexOfPhoto(photo) : kNoCell;
        if (index == kNoCell) continue;
        if (!section || index < _facesLikeThisHeaderIndex) {
            const uint32_t photoKey = photo->key();
            const int32_t faceIndex = store->faceIndexForFaceKey(seed, photoKey);
            store->dissociateImageKey(photoKey, faceIndex, false);
            store->ignoreSimilarFace(true, seed, int32_t(photoKey), faceIndex, seed);
        } else if (KRSimilarFace *face = sectionFaceForCell(index)) {
            removeFace(rest.get(), face);
            store->ignoreSimilarFace(true, seed, face->imageKey, face->faceIndex, face->faceKey);
        }
    }
    KRPhotoListDelete(photos);
    setFacesLikeThis(rest);
    emptyRenderCache();
    refreshSimilarFaces();
    refilterCurrentAlbum();
    resetAlbumKeepingScroll();
}

void PhotoViewer::prepImageContextMenuForFaceReject(uint32_t index, NSMenu *menu) {
    if (!menu) return;
    const NSInteger anchor = std::max<NSInteger>(0, menu->indexOfItemWithTag(kAnchorItemTag));
    auto ensure = [&](NSInteger tag, const Ref<NSString> &title, SEL action, NSObject *target) {
        NSMenuItem *item = menu->itemWithTag(tag);
        if (item) {
            item->setTitle(title);
            return;
        }
        Ref<NSMenuItem> made = makeRef<NSMenuItem>(title, action, ""_ns);
        made->setTag(tag);
        made->setTarget(target);
        menu->insertItem(made, anchor);
    };
    auto drop = [&](NSInteger tag) {
        if (NSMenuItem *item = menu->itemWithTag(tag)) menu->removeItem(item);
    };
    auto showEvent = [&] {
        NSObject *display = mArchiveController ? mArchiveController->currentDisplay() : nullptr;
        if (!menu->itemWithTag(kShowEventItemTag))
            ensure(kShowEventItemTag, StringUtil::localizedString("ShowEventLabel"_ns), SEL("showEventAction:"), display);
    };
    const bool section = _facesLikeThisActive && _facesLikeThisHeaderIndex < msCellCount;
    if (section && !_personResetModeActive && index < _facesLikeThisHeaderIndex) {
        NewFaceDetector::FaceNameInfo info;
        if (NewFaceDetector *store = faceStore()) store->faceNameInfo(&info, int32_t(_facesLikeThisFaceKey));
        Ref<NSString> name = info.name ? info.name : ""_ns;
        ensure(kNotPersonItemTag, StringUtil::localizedStringWithFormatKey("NotPerson"_ns, name),
               SEL("ignoreOrUnassignSelectedFaces:"), this);
        showEvent();
    } else if (section) {
        drop(kNotPersonItemTag);
        showEvent();
    } else {
        drop(kNotPersonItemTag);
        const uint64_t group = mCurrentAlbum ? mCurrentAlbum->group() : 0;
        if (group == 0x1 || group == (uint64_t(1) << 13) || group == (uint64_t(1) << 20)) showEvent();
        else drop(kShowEventItemTag);
    }
}

Ref<Album> PhotoViewer::makeFilterAlbumForFacesLikeThis() {
    ImageDB *db = mCurrentAlbum ? mCurrentAlbum->imageDB() : nullptr;
    if (!db) return nullptr;
    Ref<KeyMgr> keys = KeyMgr::keyMgr();
    for (uint32_t i = 0; i < msCellCount && i < msPhotos.size(); ++i)
        if ((msPhotos[i].kind & kViewStructPhoto) && KRPhotoInfo::isValid(msPhotos[i].photo))
            keys->add(msPhotos[i].photo->key());
    Ref<FilterAlbum> album = makeRef<FilterAlbum>();
    album->setPersistent(false);
    album->setKey(db->nextTempKeyAndIncrement());
    album->setDB(db);
    album->needsToResort(false);
    album->setUseRepresentedAlbumYearHeaderState(true);
    album->setMatchAllFilters(false);
    album->setGroup(kEventAlbumsGroup);
    album->addFilter(Filter::photoKeyFilterWithPhotoKeys(keys));
    album->setSortOrder(0);
    album->setSortDirection(0);
    album->setShowRolls(false);
    album->setShowDates(false);
    album->reobserveAllNotifications();
    album->setPersistent(false);
    album->setVisible(false);
    return album;
}

// ---- Face tiles

NSRect PhotoViewer::personSquareRectForFullRect(NSRect frameRect, NSRect imageRect) {
    NSRect s = NSMakeRect(frameRect.origin.x + 10, frameRect.origin.y + 10, frameRect.size.width - 20, 0);
    s.size.height = NSMaxY(imageRect) - s.origin.y;
    const CGFloat sx = s.size.width / kFaceAspect, sy = s.size.height / kFaceAspect;
    if (sy > sx) {
        const CGFloat d = (s.size.height - sx * kFaceAspect) / 2;
        s.origin.y += d;
        s.size.height -= 2 * d;
    } else {
        const CGFloat d = (s.size.width - sy * kFaceAspect) / 2;
        s.origin.x += d;
        s.size.width -= 2 * d;
    }
    return KRFloorRect(s);
}

NSRect PhotoViewer::personSquareRectForImageAtIndex(int32_t index) {
    if (index < 0 || uint32_t(index) >= msCellCount || uint32_t(index) >= msPhotos.size()) return NSZeroRect;
    ViewStruct &cell = msPhotos[uint32_t(index)];
    setMetaRectsForViewStruct(&cell);
    return personSquareRectForFullRect(cell.frameRect, cell.imageRect);
}

namespace {

// The tags of the face-key diagnostics: eight hues lightened by 0.1, then
// the eight by 0.3, then by 0.5.
CGColorRef diagnosticColor(int32_t faceKey) {
    static const float kHues[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1},
                                      {1, 0, 1}, {1, 0.5f, 0}, {0.5f, 0, 0.5f}, {0.6f, 0.4f, 0.2f}};
    static const float kLift[3] = {0.1f, 0.3f, 0.5f};
    const int i = int(((faceKey % 24) + 24) % 24);
    const float *hue = kHues[i % 8];
    const float lift = kLift[i / 8];
    auto up = [lift](float c) { return c + (1 - c) * lift; };
    return CGColorCreateGenericRGB(up(hue[0]), up(hue[1]), up(hue[2]), 1);
}

void drawKeyTag(CGContextRef context, CGPoint origin, int32_t key) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", key);
    const CGFloat width = std::max<CGFloat>(12, 9 * CGFloat(std::max(length, 0)));
    const CGRect tag = CGRectMake(origin.x, origin.y, width, 16);
    CGMutablePathRef path = KRCreateRoundedRectPath(tag, 4);
    CGColorRef colour = diagnosticColor(key);
    CGContextSetFillColorWithColor(context, colour);
    CGContextAddPath(context, path);
    CGContextFillPath(context);
    CGColorRelease(colour);
    CGPathRelease(path);
    Ref<NSMutableDictionary> attrs = NSMutableDictionary::dictionary();
    attrs->setObject(NSFont::fontWithName("Helvetica"_ns, 14), NSFontAttributeName);
    attrs->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName);
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(context, false));
    NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(text), attrs)
        ->drawAtPoint(NSMakePoint(origin.x + 2, origin.y + 3));
    NSGraphicsContext::restoreGraphicsState();
}

// The face-key tags over a tile (the store's face-work logging is on).
void drawFaceDiagnostics(CGContextRef context, NewFaceDetector *store, uint32_t photoKey, int32_t faceIndex,
                         CGRect face) {
    int32_t faceKey = 0, initialKey = 0;
    Ref<NSMutableArray> faces = store ? store->detectedFacesForPhotoKey(photoKey) : nullptr;
    for (NSUInteger i = 0; faces && i < faces->count(); ++i)
        if (auto *f = kr_cast<DetectedFace>(faces->objectAtIndex(i).get()); f && f->face_index == faceIndex) {
            faceKey = f->face_key;
            initialKey = f->initial_face_key;
        }
    drawKeyTag(context, CGPointMake(CGRectGetMinX(face) + 2, CGRectGetMinY(face) + 24), faceKey);
    if (initialKey == faceKey) return;
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", initialKey);
    const CGFloat width = std::max<CGFloat>(12, 9 * CGFloat(std::max(length, 0)));
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, face.size.width + 32, face.size.height - width - 4);
    CGContextRotateCTM(context, 1.570796);
    drawKeyTag(context, CGPointMake(CGRectGetMinX(face) + 2, CGRectGetMinY(face) + 24), initialKey);
    CGContextRestoreGState(context);
}

}  // namespace

// The tile of a cell composed once: shadow, face image, frame.
static CGImageRef renderFaceTile(PhotoViewer *view, ViewStruct &cell, uint32_t index, NSRect square) {
    const size_t W = size_t(std::max<CGFloat>(0, std::floor(square.size.width + 10)));
    const size_t H = size_t(std::max<CGFloat>(0, std::floor(square.size.height + 10)));
    CGContextRef bitmap = W && H ? CGBitmapContextCreate(nullptr, W, H, 8, 4 * W, KRColorProfiles::currentMonitorColorSpace(),
                                                         kCGImageAlphaPremultipliedFirst)
                                 : nullptr;
    if (!bitmap) return nullptr;
    CGContextClearRect(bitmap, CGRectMake(0, 0, CGFloat(W), CGFloat(H)));
    CGContextSetInterpolationQuality(bitmap, kCGInterpolationDefault);
    KRPhotoInfo *photo = cell.photo;
    NewFaceDetector *store = view->faceStore();
    int32_t faceIndex = -1;
    const bool inSection = view->facesLikeThisActive() && index > view->facesLikeThisHeaderIndex();
    if (inSection) {
        if (KRSimilarFace *face = view->sectionFaceForCell(index)) faceIndex = face->faceIndex;
    } else if (store) {
        faceIndex = store->faceIndexForFaceKey(view->personResetFaceKey(), photo->key());
    }
    KRFileImage *file = faceIndex >= 0 ? photo->newFaceFileInfo(faceIndex) : nullptr;
    if (file) {
        CGRect F = CGRectMake(5, 5, square.size.width, square.size.height);
        if ((view->viewState() & kPVDrawShadow) && view->msShadowCache) {
            CGContextSaveGState(bitmap);
            KRShadowCacheDraw(bitmap, view->msShadowCache, float(F.origin.x), float(F.origin.y), float(F.size.width),
                              float(F.size.height));
            CGContextRestoreGState(bitmap);
        }
        file->loadImage(CGSizeZero, false, false, true, false);
        file->lockPixels();
        const float angle = photo->imageRotation(5);
        if (std::fabs(angle) > 1.1920929e-07f) {
            CGFloat hw = F.size.width / 2, hh = F.size.height / 2;
            CGContextTranslateCTM(bitmap, F.origin.x + hw, F.origin.y + hh);
            CGContextRotateCTM(bitmap, angle * 0.01745329);
            if (KRAngleIsQuarterTurn(angle)) {
                std::swap(F.size.width, F.size.height);
                std::swap(hw, hh);
            }
            CGContextTranslateCTM(bitmap, -hw - F.origin.x, -hh - F.origin.y);
        }
        if (CGImageRef face = file->cgImage()) CGContextDrawImage(bitmap, F, face);
        file->unlockPixels(false);
        file->release();
        if (view->viewState() & kPVDrawFrame) {
            CGContextSetGrayFillColor(bitmap, 0.33f, 1);
            KRFillFrameRect(bitmap, float(F.origin.x - 1), float(F.origin.y - 1), float(F.size.width + 2),
                            float(F.size.height + 2), 1, false);
        }
        if (NewFaceDetector::logsFaceWork()) drawFaceDiagnostics(bitmap, store, photo->key(), faceIndex, F);
    }
    CGImageRef image = CGBitmapContextCreateImage(bitmap);
    CGContextRelease(bitmap);
    return image;
}

void PhotoViewer::drawFaceTileForIndex(uint32_t index, bool) {
    if (index >= msCellCount || index >= msPhotos.size()) return;
    ViewStruct &cell = msPhotos[index];
    CGContextRef context = msGContext;
    if (!context) {
        Ref<NSGraphicsContext> current = NSGraphicsContext::currentContext();
        context = current ? current->graphicsPort() : nullptr;
    }
    if (!context) return;
    KRDrawCellDecorations(&cell, true, this, true);
    NSRect square = NSZeroRect;
    if (KRPhotoInfo::isValid(cell.photo)) {
        setMetaRectsForViewStruct(&cell);
        const uint32_t key = cell.photo->key();
        square = personSquareRectForFullRect(cell.frameRect, cell.imageRect);
        const unsigned slot = _personResetModeActive ? 0 : (cell.state & kViewStateSelected ? 1 : 0);
        CGImageRef image = nullptr;
        uint8_t flag = 1;
        bool cached = mRenderCache && mRenderCache->getImage(RenderCacheKey(key), slot, &image, &flag) && flag == 0;
        bool once = false;
        if (!cached) {
            image = renderFaceTile(this, cell, index, square);
            once = square.origin.x < 0 || square.origin.y < 0 || !mRenderCache;
            if (image && !once) mRenderCache->setImage(RenderCacheKey(key), slot, image, 0);
        }
        if (image) {
            CGContextSaveGState(context);
            CGContextSetInterpolationQuality(context, kCGInterpolationNone);
            KRDrawImageFlipped(context, NSInsetRect(square, -5, -5), image);
            CGContextRestoreGState(context);
            if (once) CGImageRelease(image);
        }
    }
    if (_personResetModeActive) {
        if (KRPhotoInfo::isValid(cell.photo)) {
            const uint32_t key = cell.photo->key();
            const bool inSection = _facesLikeThisActive && _facesLikeThisHeaderIndex < msCellCount &&
                                   index >= _facesLikeThisHeaderIndex;
            PhotoViewerDrawReviewOverlay(&cell, square, isPersonConfirmedForPhotoKey(key),
                                         isPersonRejectedForPhotoKey(key), index == _personResetHoverIndex, inSection,
                                         this);
        }
        KRDrawCellTextLines(&cell, this);
    } else {
        KRDrawCellDecorations(&cell, false, this, true);
    }
}
