// The grid in the application's menus and help tags: which commands that
// reach it are enabled (and how some of their items read), the context
// menus of a right click, the help tags over titles and keyword lines, and
// the small navigation commands its owners send it.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/KRHelpTags.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSIndexPath.h"

namespace {

constexpr uint32_t kPersonPageAlbumKey = 999045;
constexpr uint64_t kTrashGroupMask = 0x10000;
constexpr uint64_t kNoKeyPhotoGroupMask = 0x100;
constexpr uint32_t kKeywordTagBit = 0x80000000u;
constexpr uint32_t kNoEventKey = 0xFFFFFFFFu;

bool isKindNamed(const NSObject *object, const char *name) {
    NSClass *cls = NSClassFromString(std::string_view(name));
    return object && cls && object->isKindOfClass(cls);
}

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

ImageDB *libraryOfHost(ArchiveControllerHost *host) {
    return host && host->document() ? host->document()->db() : nullptr;
}

// The help tags' owner: answers the grid's texts.
class GridToolTipOwner : public NSObject, public NSToolTipOwner {
public:
    explicit GridToolTipOwner(PhotoViewer *grid) : mGrid(grid) {}
    Ref<NSString> view(NSView *view, NSToolTipTag tag, NSPoint point, void *userData) override {
        Ref<PhotoViewer> grid(mGrid.get());
        return grid ? grid->view_stringForToolTip_point_userData(view, tag, point, userData) : ""_ns;
    }

private:
    KRWeak<PhotoViewer> mGrid;
};

// What every row of the validation reads.
struct MenuState {
    uint32_t n = 0;
    bool import = false, foreign = false, review = false, peopleDetail = false;
};

// The one key of a key list on the general pasteboard, and its library.
bool pasteboardPhotoKey(ImageDB **db, uint32_t *key) {
    Ref<NSData> data = NSPasteboard::generalPasteboard()->dataForType("KeyMgrPboardType"_ns);
    if (!data) return false;
    Ref<DBKeyMgr> keys;
    try {
        keys = kr_cast<DBKeyMgr>(NSUnarchiver::unarchiveObjectWithData(data));
    } catch (const NSExceptionError &) {
        return false;
    }
    if (!keys || keys->count() != 1 || !keys->db()) return false;
    *db = keys->db();
    *key = keys->keyAtIndex(0);
    return true;
}

}  // namespace

KR_METHODS(PhotoViewer) {
    cls.addMethod("_backToEventView", &PhotoViewer::_backToEventView);
    cls.addMethod("_backToPeopleView", &PhotoViewer::_backToPeopleView);
    cls.addMethod("showDetails:", &PhotoViewer::showDetails);
    cls.addMethod("_backToPlacesView:", &PhotoViewer::_backToPlacesView);
}

// ---- Menu validation

namespace {

// The review mode's tile commands: the cell of the last context click must
// hold a photo; confirm and reject only while the photo is not already so.
bool validateReviewItem(PhotoViewer &grid, SEL action) {
    const int32_t c = grid.confirmModeContextMenuCelllIndex();
    ViewStruct *cell = c >= 0 ? grid.cellAtIndex(uint32_t(c)) : nullptr;
    if (!cell || !cell->photo) return false;
    const uint32_t key = cell->photo->key();
    if (action == SEL("comfirmModeConfirm:")) return !grid.isPersonConfirmedForPhotoKey(key);
    if (action == SEL("comfirmModeReject:")) return !grid.isPersonRejectedForPhotoKey(key);
    return c > int32_t(grid.facesLikeThisHeaderIndex());
}

// One item serves both the split and the merge: it is retitled and
// re-targeted for whichever the selection allows. The represented object
// keeps the tag the item was laid out with.
bool validateSplitMergeItem(PhotoViewer &grid, NSMenuItem *item) {
    if (!item->representedObject()) item->setRepresentedObject(NSNumber::numberWithInt(int(item->tag())));
    int32_t mode = -1;
    if (grid.canMergeBasedOnSelection(&mode)) {
        item->setAction(SEL("mergeBasedOnSelectionAction:"));
        Ref<NSNumber> laidOut = kr_cast<NSNumber>(item->representedObject());
        const bool up = mode == 0 || mode == 1 || (mode == 3 && laidOut && laidOut->intValue() == 0);
        if (mode == 4) {
            item->setTitle(localized("MIMergeEvents"));
            item->setTag(2);
        } else if (mode >= 0 && mode <= 3) {
            item->setTitle(localized(up ? "MIMergeEventUp" : "MIMergeEventDown"));
            item->setTag(up ? 0 : 1);
        }
        return true;
    }
    const bool enabled = grid.canSplitBasedOnSelection(nullptr);
    item->setTitle(localized("MISplitEvents"));
    item->setAction(SEL("splitBasedOnSelectionAction:"));
    return enabled;
}

}  // namespace

bool PhotoViewer::validateMenuItem(NSMenuItem *item) {
    if (!item) return false;
    Album *album = mCurrentAlbum.get();
    MenuState s;
    s.n = mCurrentSelection ? uint32_t(mCurrentSelection->count()) : 0;
    s.import = isKindNamed(album, "ImportAlbum");
    ImageDB *mainDB = libraryOfHost(ArchiveControllerGetHost());
    ImageDB *albumDB = album ? album->imageDB() : nullptr;
    s.foreign = mainDB != albumDB;
    s.peopleDetail = album && album->key() == kPersonPageAlbumKey;
    s.review = _personResetModeActive;
    const bool plain = !s.review && !s.peopleDetail;
    const SEL action = item->action();

    if (action == SEL("ignoreOrUnassignSelectedFaces:")) return true;
    if (action == SEL("comfirmModeConfirm:") || action == SEL("comfirmModeReject:") ||
        action == SEL("comfirmModeName:"))
        return validateReviewItem(*this, action);
    if (action == SEL("autoSplitSelectedEvents:")) return canAutoSplitSelectedEvents() && !s.foreign;
    if (action == SEL("addFlaggedPhotosToSelectedEvent:")) {
        if (!album || !album->isDetailAlbum(false) || !albumDB || s.foreign || !plain) return false;
        auto *flagged = dynamic_cast<Album *>(albumDB->albumForKey(999035));
        auto *mgr = albumDB->document() ? dynamic_cast<AlbumMgr *>(albumDB->document()->albumMgr()) : nullptr;
        if (!flagged || flagged->visibleCount() <= 0 || !mgr) return false;
        Ref<DBKeyMgr> events = mgr->eventKeysInDetailAlbum(album);
        return events && events->count() == 1;
    }
    if (action == SEL("splitBasedOnSelectionAction:") || action == SEL("mergeBasedOnSelectionAction:"))
        return validateSplitMergeItem(*this, item) && !s.foreign;
    if (action == SEL("makePhotoEventKey:")) {
        if (!album) return false;
        const bool detail = album->isDetailAlbum(false), people = album->isPeopleDetailAlbum(false);
        Album *represented = album->representedAlbum();
        const bool web = represented && represented->publication();
        if (!detail && !people && !(rollsVisible() && album->sortHonorRolls() != 0) && !web) return false;
        if (s.n != 1) return false;
        KRPhotoList *selected = selectedPhotos();
        KRPhotoInfo *p = KRPhotoListPhotoAtIndex(selected, 0);
        bool enabled = false;
        ImageDB *db = p ? dynamic_cast<ImageDB *>(p->database()) : nullptr;
        if (p && people) {
            auto *mgr = albumDB && albumDB->document() ? dynamic_cast<AlbumMgr *>(albumDB->document()->albumMgr()) : nullptr;
            Ref<DBKeyMgr> persons = mgr ? mgr->personKeysInDetailAlbum(album) : nullptr;
            auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr;
            if (album->hasPhoto(p->key()) && persons && persons->count() == 1 && faces && faces->detector()) {
                Ref<NSIndexPath> keyImage =
                    faces->detector()->keyImageKeyForFaceKey(int32_t(persons->keyAtIndex(0)), nullptr);
                const uint32_t shown = keyImage && keyImage->length() > 0 ? uint32_t(keyImage->indexAtPosition(0)) : 0;
                enabled = shown != p->key();
            }
        } else if (p && db) {
            db->beginTransaction();
            KRRoll *roll = db->rollForKey(p->eventKey());
            enabled = roll && roll->effectiveKeyPhoto() != p && !(p->isUserHidden() && web);
            db->endTransaction();
        }
        KRPhotoListDelete(selected);
        return enabled && !s.foreign && !album->isInGroup(kNoKeyPhotoGroupMask);
    }
    if (action == SEL("showUserHiddenPhotos:") || action == SEL("hideUserHiddenPhotos:")) {
        bool candidate;
        if (_canHideUserHiddenPhotos()) {
            item->setAction(SEL("hideUserHiddenPhotos:"));
            item->setTitle(localized(s.n == 1 ? "HidePhotoMenuItem" : "HidePhotosMenuItem"));
            candidate = true;
        } else {
            item->setAction(SEL("showUserHiddenPhotos:"));
            item->setTitle(localized(s.n == 1 ? "ShowPhotoMenuItem" : "ShowPhotosMenuItem"));
            candidate = _canShowUserHiddenPhotos();
        }
        ImageDB *ownDB = libraryOfHost(mArchiveController);
        return candidate && album && albumDB == ownDB && !album->isInGroup(kTrashGroupMask) && !s.import &&
               !s.foreign && plain;
    }
    if (action == SEL("addSelectedPhotosToShelf:") || action == SEL("removeSelectedPhotosFromShelf:") ||
        action == SEL("addSelectedPhotoToShelf:") || action == SEL("removeSelectedPhotoFromShelf:")) {
        KRPhotoList *selected = selectedPhotos();
        Album *flagged = flaggedAlbum();
        const int32_t count = KRPhotoListCount(selected);
        const bool eligible = s.n > 0 && album && !album->isInGroup(kTrashGroupMask) && flagged && count > 0;
        if (eligible) {
            std::vector<Key> keys;
            for (int32_t i = 0; i < count; ++i) keys.push_back(KRPhotoListPhotoAtIndex(selected, i)->key());
            const bool all = flagged->hasAllPhotos(keys);
            item->setAction(all ? SEL("removeSelectedPhotosFromShelf:") : SEL("addSelectedPhotosToShelf:"));
            item->setTitle(localized(all ? (count > 1 ? "UnflagPhotos" : "UnflagPhoto")
                                         : (count > 1 ? "FlagPhotos" : "FlagPhoto")));
        }
        KRPhotoListDelete(selected);
        return eligible && !s.foreign && plain;
    }
    if (action == SEL("openStackAction:") || action == SEL("closeStackAction:")) {
        if (s.import) return false;
        const bool close = _canCloseStacks();
        item->setAction(close ? SEL("closeStackAction:") : SEL("openStackAction:"));
        item->setTitle(localized(close ? "CloseStackMenuItem" : "OpenStackMenuItem"));
        return close || _canOpenStacks();
    }
    if (action == SEL("selectAll:")) return plain && msCellCount > 0 && s.n < msCellCount;
    if (action == SEL("selectNone:")) return plain && s.n > 0;
    if (action == SEL("cut:")) return plain && _canCut();
    if (action == SEL("copy:")) return plain && !s.import && _canCopy();
    if (action == SEL("paste:")) return plain && !s.import && _canPaste();
    if (action == SEL("pasteLocation:")) {
        ImageDB *db = nullptr;
        uint32_t key = 0;
        if (!pasteboardPhotoKey(&db, &key) || s.n == 0) return false;
        db->beginTransaction();
        KRPhotoInfo *photo = db->photoForKey(key);
        const bool located = photo && photo->hasValidGPS();
        db->endTransaction();
        return located;
    }
    if (action == SEL("openAllStacksAction:") || action == SEL("closeAllStacksAction:")) return !s.import;
    if (action == SEL("clearShelf:")) {
        Album *flagged = flaggedAlbum();
        return flagged && flagged->visibleCount() > 0;
    }
    if (action == SEL("stackPhotosAction:")) return !s.import && s.n > 1;
    if (action == SEL("unstackPhotosAction:") || action == SEL("removePhotosFromStackAction:"))
        return !s.import && _canUnstackPhotos();
    if (action == SEL("setStackKeyPhotoAction:")) return !s.import && _canSetStackKeyPhoto();
    return false;
}

// ---- Context menus

NSMenu *PhotoViewer::menuForEvent(NSEvent *event) {
    if (!event) return nullptr;
    Ref<PhotoViewer> keep(this);
    setConfirmModeContextMenuCelllIndex(-1);
    mouseDown(event);
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    if (msCellCount > 0) {
        uint32_t first = kNoCell, last = kNoCell;
        PhotoViewerCellRangeInRect(&mRowBreaks, visibleRect(), &first, &last, this, true);
        for (uint32_t i = first; i != kNoCell && last != kNoCell && i <= last && i < msCellCount; ++i)
            if (NSPointInRect(p, msPhotos[i].imageRect)) {
                if (_personResetModeActive) {
                    setConfirmModeContextMenuCelllIndex(int32_t(i));
                    return confirmModeContextMenu();
                }
                prepImageContextMenuForFaceReject(i, mImageContextMenu);
                return mImageContextMenu;
            }
    }
    return _personResetModeActive ? nullptr : mNoCellContextMenu;
}

// ---- Help tags

void PhotoViewer::_resetToolTips() {
    uint32_t first = kNoCell, last = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, visibleRect(), &first, &last, this, true);
    removeAllToolTips();
    if (!PreferenceKeys::flagWithKey("ToolTipsEnabled"_ns, true)) return;
    if (!mToolTipOwner) mToolTipOwner = makeRef<GridToolTipOwner>(this);
    auto placed = [](NSRect r) { return !NSEqualRects(r, NSZeroRect) && r.origin.x >= 0 && r.origin.y >= 0; };
    for (uint32_t i = first; i != kNoCell && last != kNoCell && i <= last && i < msCellCount; ++i) {
        setMetaRectsForImageAtIndex(i);
        const ViewStruct &cell = msPhotos[i];
        if (placed(cell.captionRect))
            addToolTipRect(cell.captionRect, mToolTipOwner, reinterpret_cast<void *>(uintptr_t(i)));
        if (placed(cell.keywordRect))
            addToolTipRect(cell.keywordRect, mToolTipOwner, reinterpret_cast<void *>(uintptr_t(i | kKeywordTagBit)));
    }
}

Ref<NSString> PhotoViewer::view_stringForToolTip_point_userData(NSView *, NSInteger, NSPoint, void *userData) {
    const uint32_t data = uint32_t(reinterpret_cast<uintptr_t>(userData));
    const uint32_t index = data & ~kKeywordTagBit;
    if (index >= msCellCount || !msPhotos[index].photo) return ""_ns;
    KRPhotoInfo *photo = msPhotos[index].photo;
    if (!(data & kKeywordTagBit)) {
        Ref<NSString> caption = photo->caption(true);
        return caption ? caption : ""_ns;
    }
    Ref<NSArray> keywords = photo->keywordStrings();
    if (!keywords || keywords->count() == 0) return ""_ns;
    return keywords->componentsJoinedByString(localized("KeywordsToolTipJoiner"));
}

// ---- Navigation commands

void PhotoViewer::editPhoto(KRPhotoInfo *photo) {
    updateUIToInfo(photo);
    if (mArchiveController) mArchiveController->editImageUsingPreference(nullptr);
}

void PhotoViewer::_backToEventView() {
    NSDisableScreenUpdates();
    if (_eventCreatedBySplit != kNoEventKey) {
        ImageDB *db = mgCurrentDB.get();
        if (db) db->beginTransaction();
        KRRoll *roll = db ? db->rollForKey(_eventCreatedBySplit) : nullptr;
        if (roll) {
            KRSelectionList *selection = KRSelectionListNewFromPhotoList(roll);
            installSelection(selection);
            KRSelectionListDelete(selection);
        }
        if (db) db->endTransaction();
    } else if (mArchiveController) {
        mArchiveController->selectAll(self());
    }
    _eventCreatedBySplit = kNoEventKey;
    AlbumApp().setFauxAllEvents(false);
    if (mArchiveController) mArchiveController->switchToEventViewForCurrentDetail();
    NSEnableScreenUpdates();
}

void PhotoViewer::_backToPeopleView() {
    NSDisableScreenUpdates();
    if (NSWindow *w = window()) w->disableScreenUpdatesUntilFlush();
    ++mDefeatKeepSelectionVisible;
    selectAll(self());
    AlbumApp().setFauxPeople(false);
    if (mArchiveController) mArchiveController->switchToPeopleViewForCurrentDetail();
    --mDefeatKeepSelectionVisible;
    NSEnableScreenUpdates();
}
