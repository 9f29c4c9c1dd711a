// Drags of albums within the source list and drops onto it. Dragged albums
// travel as (library, key) and are found again through the managers of the
// open libraries: an album gone meanwhile, or an entry no library knows,
// refuses the whole drop.
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Archive/sourcelist/AlbumDragPayload.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Browser/KRPhotoPasteboard.h"
#include "Browser/grid/PhotoViewer.h"
#include "DB/DBDocument.h"
#include "Import/ImportAlbum.h"
#include "DB/ImageDB.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSUndoManager.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t kFixedGroups = kArchiveAlbumGroup | kPredefinedGroup | kLastImportGroup | kSearchResultsGroup |
                                  kTrashGroup | kRollGroup | kRecentGroup | kShelfGroup | kAllEventsGroup | kPeopleGroup |
                                  kPlacesGroup;
constexpr uint64_t kSharedGroups = kMountedLibraryGroup | kMountedDiscGroup | kDPAPGroup;
constexpr uint64_t kDeviceGroups = kMountedLibraryGroup | kMountedDiscGroup | kCameraGroup | kPhotoCDGroup |
                                   kDPAPGroup | kSubscriptionGroup;

Album *asAlbum(const id &item) { return kr_cast<Album>(item.get()); }
AVSection *asSection(const id &item) { return kr_cast<AVSection>(item.get()); }

Album *findInTree(const std::vector<Ref<Album>> &albums, uint32_t key, int depth) {
    if (depth > 64) return nullptr;
    for (const Ref<Album> &album : albums) {
        if (album->key() == key) return album.get();
        if (Album *found = findInTree(album->children(), key, depth + 1)) return found;
    }
    return nullptr;
}

}  // namespace

Ref<NSArray> AVKnownDropTypes() {
    return NSArray::arrayWithObjects(AlbumListPboardType.str(), KRKeyMgrPboardType.str(), KRRollListPboardType.str(),
                                     NSFilenamesPboardType.str(), NSStringPboardType.str(),
                                     KRPromisedFilePboardType.str());
}

// Photos dragged out of the device import view: a photo browser showing an import album.
static bool comesFromDeviceImport(NSDraggingInfo *info) {
    auto *viewer = dynamic_cast<PhotoViewer *>(info->draggingSource());
    return viewer && dynamic_cast<ImportAlbum *>(viewer->currentAlbum());
}

bool AVHoldsKnownDropType(NSPasteboard *board) { return board && board->availableTypeFromArray(AVKnownDropTypes()); }

int64_t AVPhotosThatFit(int64_t limit, int64_t visible, int64_t adding) {
    if (limit <= 0) return adding;
    int64_t room = limit - visible;
    return std::max<int64_t>(0, std::min(room, adding));
}

bool AlbumViewController::_itemIsNotChildOfAlbums(const id &item, const AVAlbums &albums) {
    Album *target = asAlbum(item);
    if (!target) return false;
    return std::any_of(albums.begin(), albums.end(),
                       [&](const Ref<Album> &a) { return a.get() == target || a->hasChild(target); });
}

// ---- Writing

bool AlbumViewController::outlineViewWriteItems(NSOutlineView *, NSArray *items, NSPasteboard *pasteboard) {
    AlbumMgr *mgr = mainAlbumMgr();
    if (!items || !pasteboard || !mgr || items->count() == 0 || items->count() > kAlbumDragMaxEntries) return false;
    std::vector<AlbumDragEntry> entries;
    auto list = NSMutableArray::array();
    auto base = NSMutableDictionary::dictionary();
    for (NSUInteger i = 0; i < items->count(); ++i) {
        Album *album = asAlbum(items->objectAtIndex(i));
        if (!album || album->isInGroup(kFixedGroups) || !album->imageDB()) return false;
        entries.push_back({album->imageDB()->root(), album->key()});
        auto entry = NSMutableDictionary::dictionary();
        mgr->addAlbumData(album, entry, base);
        list->addObject(entry);
    }
    showTrashEjectLook(items);
    auto data = NSMutableDictionary::dictionary();
    data->setObject(list, "List of Albums"_ns);
    if (id images = base->objectForKey("Master Image List"_ns)) data->setObject(images, "Master Image List"_ns);
    pasteboard->declareTypes(NSArray::arrayWithObjects(AlbumListPboardType.str(), AlbumDataListPboardType.str()), this);
    pasteboard->setPropertyList(AlbumDragEncode(entries), AlbumListPboardType);
    pasteboard->setPropertyList(data, AlbumDataListPboardType);
    return true;
}

// While volumes or libraries that all eject alike are dragged, the trash
// shows what a drop on it does (eject a disc, unmount a library).
void AlbumViewController::showTrashEjectLook(NSArray *items) {
    auto *trash = dynamic_cast<TrashAlbum *>(mainAlbumMgr() ? mainAlbumMgr()->trashAlbum() : nullptr);
    if (!trash || items->count() == 0) return;
    int first = asAlbum(items->objectAtIndex(0))->ejectAction();
    bool alike = true;
    for (NSUInteger i = 1; i < items->count(); ++i) alike = alike && asAlbum(items->objectAtIndex(i))->ejectAction() == first;
    int32_t state = !alike ? TrashAlbum::kComputed
                    : first == 1 ? TrashAlbum::kEjectDisc
                    : first == 2 ? TrashAlbum::kUnmountLibrary
                                 : TrashAlbum::kComputed;
    // Not inside a write transaction: the trash computes its look again from
    // its contents when one ends with it changed.
    trash->setTrashState(state);
}

AVAlbums AlbumViewController::draggedAlbums(NSPasteboard *pasteboard) {
    std::optional<std::vector<AlbumDragEntry>> entries =
        pasteboard ? AlbumDragDecode(pasteboard->propertyListForType(AlbumListPboardType)) : std::nullopt;
    AVAlbums albums;
    if (!entries) return albums;
    for (const AlbumDragEntry &entry : *entries) {
        Album *found = nullptr;
        for (const Ref<DBDocument> &doc : mDocs) {
            ImageDB *db = doc->db();
            auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
            if (!db || !mgr || !db->root() || !db->root()->isEqualToString(entry.library)) continue;
            found = findInTree(mgr->albumList(), entry.key, 0);
            if (found) break;
        }
        if (!found) return {};
        if (std::none_of(albums.begin(), albums.end(), [&](const Ref<Album> &a) { return a.get() == found; }))
            albums.push_back(Ref<Album>(found));
    }
    return albums;
}

// ---- Validating

NSDragOperation AlbumViewController::outlineViewValidateDrop(NSOutlineView *, NSDraggingInfo *info, const id &item,
                                                             NSInteger childIndex) {
    if (!info || (mHost && mHost->hasModalWindowOrSheet())) return NSDragOperationNone;
    Ref<NSPasteboard> board = info->draggingPasteboard();
    if (!board) return NSDragOperationNone;
    Ref<NSString> type = board->availableTypeFromArray(
        NSArray::arrayWithObjects(AlbumListPboardType.str(), KRKeyMgrPboardType.str(), NSFilenamesPboardType.str(),
                                  NSStringPboardType.str(), KRPromisedFilePboardType.str()));
    if (type && type->isEqualToString(AlbumListPboardType.str())) return _validateAlbumDrag(board.get(), item, childIndex);
    if (type && type->isEqualToString(KRKeyMgrPboardType.str())) return _validateKeyMgrDrag(board.get(), item, childIndex);
    if (type && type->isEqualToString(NSFilenamesPboardType.str())) return _validateFilenameDrag(board.get(), item, childIndex);
    if (type && type->isEqualToString(NSStringPboardType.str())) return NSDragOperationNone;
    if (type) return _validateSonviaDrag(board.get(), item, childIndex);
    return item && childIndex == -1 && AVHoldsKnownDropType(board.get()) ? NSDragOperationCopy : NSDragOperationNone;
}

// The child-index range of the group's albums under a section.
void AlbumViewController::childRangeUnderSection(AVSection *section, uint64_t group, NSInteger *start, NSInteger *end) {
    AlbumView *view = albumView();
    NSInteger sectionRow = view ? view->rowForItem(id(section)) : -1;
    NSInteger first = startIndexOfGroup(group), last = endIndexOfGroup(group);
    *end = last - sectionRow;
    NSInteger deeper = 0;
    NSInteger level = view && first >= 0 ? view->levelForRow(first) : 0;
    for (NSInteger row = sectionRow + 1; view && row < first; ++row)
        if (view->levelForRow(row) > level) ++deeper;
    *start = first - (sectionRow + deeper) - 1;
}

NSDragOperation AlbumViewController::_validateAlbumDrag(NSPasteboard *pasteboard, const id &item, NSInteger childIndex) {
    AVAlbums albums = draggedAlbums(pasteboard);
    AlbumView *view = albumView();
    if (albums.empty() || !view) return NSDragOperationNone;
    Album *target = asAlbum(item);
    bool anyPrint = false, allRemovable = true, noneEject = true, sameLibrary = true;
    Album *commonParent = albums.front()->parent();
    for (const Ref<Album> &a : albums) {
        anyPrint = anyPrint || a->isInGroup(kPrinterGroup);
        allRemovable = allRemovable && a->isRemovable();
        noneEject = noneEject && a->ejectAction() != 1 && a->ejectAction() != 2;
        if (target) sameLibrary = sameLibrary && a->imageDB() == target->imageDB();
        if (a->parent() != commonParent) commonParent = nullptr;
    }
    uint64_t group = albums.front()->group();
    bool shared = group & kSharedGroups, subscription = group & kSubscriptionGroup, published = group & kPublishedGroup;
    if (childIndex == -1 && target) {
        if (anyPrint && target->isInGroup(kFolderGroup)) return NSDragOperationNone;
        int64_t answer;
        if (target->isInGroup(kTrashGroup)) {
            if (noneEject && !allRemovable) return NSDragOperationNone;
            answer = int32_t(target->acceptsAlbumDrop());
        } else {
            if (!target->allowsModification() || subscription || published) return NSDragOperationNone;
            bool folder = target->isInGroup(kFolderGroup) && target != commonParent && !_itemIsNotChildOfAlbums(item, albums);
            if (!folder && !target->isInGroup(kArchiveAlbumGroup)) return NSDragOperationNone;
            answer = int32_t(target->acceptsAlbumDrop());
            if (!sameLibrary && answer == NSDragOperationMove) answer = NSDragOperationCopy;
        }
        if (answer == -1) return AVHoldsKnownDropType(pasteboard) ? NSDragOperationCopy : NSDragOperationNone;
        return NSDragOperation(std::max<int64_t>(0, answer));
    }
    if (childIndex == -1 && asSection(item)) return NSDragOperationNone;
    if (shared || subscription) group = 0;
    bool inRange = true;
    if (target) {
        inRange = target->isInGroup(kFolderGroup) && !target->isInGroup(kDeviceGroups) && !anyPrint;
    } else if (AVSection *section = asSection(item)) {
        NSInteger start, end;
        childRangeUnderSection(section, group, &start, &end);
        inRange = childIndex >= start && childIndex <= end;
    } else {
        inRange = childIndex >= startIndexOfGroup(group) && childIndex <= endIndexOfGroup(group);
    }
    if (!inRange) {
        if (commonParent && !subscription && !published) {
            view->setDropItem(nullptr, -1);
            return NSDragOperationMove;
        }
        return NSDragOperationNone;
    }
    if (group == 0 && !subscription &&
        (childIndex == endIndexOfGroup(kUserCreatedGroup) + 1 || childIndex >= view->numberOfRows()))
        view->setDropItem(nullptr, -1);
    if (_itemIsNotChildOfAlbums(item, albums) || subscription || published) return NSDragOperationNone;
    return NSDragOperationMove;
}

// ---- Dropping

bool AlbumViewController::outlineViewAcceptDrop(NSOutlineView *, NSDraggingInfo *info, const id &item, NSInteger childIndex) {
    Ref<NSPasteboard> board = info ? info->draggingPasteboard() : nullptr;
    if (!board) return false;
    Ref<AlbumViewController> keep(this);
    if (comesFromDeviceImport(info)) return _acceptSelectiveImportDrop(board.get(), item, childIndex);
    Ref<NSString> type = board->availableTypeFromArray(NSArray::arrayWithObjects(
        AlbumListPboardType.str(), KRKeyMgrPboardType.str(), NSFilenamesPboardType.str(), KRPromisedFilePboardType.str()));
    if (type && type->isEqualToString(AlbumListPboardType.str())) return _acceptAlbumDrop(board.get(), item, childIndex);
    bool done = true;
    if (type && type->isEqualToString(KRKeyMgrPboardType.str())) done = _acceptKeyMgrDrop(board.get(), item, childIndex);
    else if (type && type->isEqualToString(NSFilenamesPboardType.str()))
        done = _acceptFilenameDrop(board.get(), item, childIndex);
    else if (type) done = _acceptSonviaDrop(board.get(), item, childIndex);
    if (AlbumView *view = albumView()) view->rebuild();
    return done;
}

bool AlbumViewController::_acceptSelectiveImportDrop(NSPasteboard *, const id &item, NSInteger childIndex) {
    Ref<Album> target(asAlbum(item));
    bool made = false;
    if (!target && mainDB()) {
        target = Ref<Album>(createNewAlbumInDB(mainDB(), nullptr, childIndex, false, false));
        made = target != nullptr;
    }
    if (mHost && target) mHost->beginImportToAlbum(target.get(), made);
    return true;
}

void AlbumViewController::registerReorderUndo(const AVAlbums &before, const Ref<Album> &selected, size_t count) {
    AlbumMgr *mgr = mainAlbumMgr();
    NSUndoManager *undo = undoManager();
    if (!mgr || !undo) return;
    AVAlbums after = mgr->albumRecs();
    KRWeak<AlbumViewController> weak(this);
    undo->registerUndo(this, [weak, after, before, selected] {
        if (Ref<AlbumViewController> self = weak.strong()) self->_undoReorderAlbums(after, before, selected);
    });
    undo->setActionName(AVLocalized(count == 1 ? "CommandReorderAlbum"_ns : "CommandReorderAlbums"_ns));
}

bool AlbumViewController::_acceptAlbumDrop(NSPasteboard *pasteboard, const id &givenItem, NSInteger childIndex) {
    AlbumView *view = albumView();
    AlbumMgr *mgr = mainAlbumMgr();
    if (!view || !mgr) return false;
    Ref<AlbumView> keepView(view);
    Ref<Album> previous(view->albumAtRow(view->selectedRow()));
    AVAlbums selectedBefore = view->selectedAlbums();
    AVAlbums albums = draggedAlbums(pasteboard);
    if (albums.empty()) return false;
    if (view->editedRow() != -1 && view->window()) view->window()->makeFirstResponder(view);
    id item = givenItem;
    Album *target = asAlbum(item);
    ImageDB *targetDB = target ? target->imageDB() : mainDB();
    bool sameLibrary = std::all_of(albums.begin(), albums.end(), [&](const Ref<Album> &a) { return a->imageDB() == targetDB; });
    uint64_t group = albums.front()->group();
    if (sameLibrary && !target) {
        NSInteger start, end;
        if (AVSection *section = asSection(item)) childRangeUnderSection(section, group, &start, &end);
        else {
            start = startIndexOfGroup(group);
            end = endIndexOfGroup(group);
        }
        if (childIndex < start || childIndex > end) childIndex = end;
        if (childIndex == -1 && mgr->archiveAlbum()) childIndex = view->rowForItem(id(mgr->archiveAlbum()));
    }
    if (childIndex != -1) {
        if (!(group & kSubscriptionGroup)) {
            AVAlbums before = mgr->albumRecs();
            if (target) {
                Album *anchor = childIndex >= 0 && childIndex <= 0x7fffffff ? target->visibleChildAtIndex(int32_t(childIndex)) : nullptr;
                moveAlbums(albums, view->rowForItem(item) + childIndex + 1, anchor, target);
            } else if (AVSection *section = asSection(item)) {
                Album *child = section->childAtIndex(childIndex);
                moveAlbums(albums, child ? view->rowForItem(id(child)) : -1, nullptr, nullptr);
            } else {
                Album *at = childIndex <= 0x7fffffff ? mgr->albumAtIndex(int32_t(childIndex), kAllGroups, false) : nullptr;
                moveAlbums(albums, at ? view->rowForItem(id(at)) : -1, at, nullptr);
            }
            view->rebuild();
            selectAlbum(previous.get());
            registerReorderUndo(before, previous, albums.size());
        }
    } else if (target && target->isInGroup(kTrashGroup)) {
        int ejectAction = albums.front()->ejectAction();
        if (ejectAction == 1 || ejectAction == 2)
            for (const Ref<Album> &a : albums) mgr->ejectAlbum(a);
        else
            view->promptAndDeleteAlbums(albums);
    } else if (target && sameLibrary && target->droppedAlbumsBecomeChildren()) {
        AVAlbums before = mgr->albumRecs();
        target->acceptAlbumDrop(albums);
        selectAlbum(previous.get());
        registerReorderUndo(before, previous, albums.size());
    } else if (mHost) {
        mHost->clearSelection();
        if (mHost->importIsRunning()) mHost->showImportInProgressAlert();
        else mHost->importAlbums(albums, targetDB);
    }
    view->rebuild(&selectedBefore);
    return true;
}
