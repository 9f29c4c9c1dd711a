// Photos dropped on the source list (and the photos of dragged events):
// onto an album they join it (only the ones it lacks, never past its photo
// limit), with undo; onto the empty list they make a new album, named
// after the event when one event alone was dragged. The dragged keys come from another view's
// board: they are read with the photo boards' checked reader and kept only
// where the library has such a photo.
#include "Album/AlbumMgr.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Browser/KRPhotoPasteboard.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Album/Filter.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSUndoManager.h"

#include <algorithm>

namespace {

constexpr Key kLastImportKey = 999001;

Album *asAlbum(const id &item) { return kr_cast<Album>(item.get()); }

Ref<NSString> addActionName(Album *album, size_t count) {
    bool trash = album->isInGroup(kTrashGroup);
    if (trash) return AVLocalized(count == 1 ? "CommandMovePhotoToTrash"_ns : "CommandMovePhotosToTrash"_ns);
    return AVLocalized(count == 1 ? "CommandAddImageToAlbum"_ns : "CommandAddImagesToAlbum"_ns);
}

}  // namespace

std::vector<Key> AlbumViewController::draggedPhotos(NSPasteboard *pasteboard, Ref<NSString> *eventName) {
    std::vector<Key> photos;
    ImageDB *db = mainDB();
    if (!db || !pasteboard) return photos;
    Ref<KeyMgr> keys = KRKeyMgrFromPasteboard(pasteboard, KRKeyMgrPboardType.str());
    Ref<KeyMgr> events = KRKeyMgrFromPasteboard(pasteboard, KRRollListPboardType.str());
    auto add = [&](Key key) {
        if (std::find(photos.begin(), photos.end(), key) == photos.end()) photos.push_back(key);
    };
    db->beginTransaction();
    if (keys)
        for (Key key : keys->keys())
            if (db->photoForKey(key)) add(key);
    if (events) {
        for (Key key : events->keys())
            if (KRRoll *roll = db->rollForKey(key))
                for (KRPhotoInfo *photo : roll->photos())
                    if (photo) add(photo->key());
        if (eventName && events->count() == 1)
            if (KRRoll *roll = db->rollForKey(events->keyAtIndex(0))) *eventName = roll->name(false, false);
    }
    db->endTransaction();
    return photos;
}

NSDragOperation AlbumViewController::_validateKeyMgrDrag(NSPasteboard *pasteboard, const id &item, NSInteger childIndex) {
    AlbumView *view = albumView();
    if (!view || draggedPhotos(pasteboard).empty()) return NSDragOperationNone;
    Album *target = asAlbum(item);
    if (!target) {
        bool atEnd = childIndex == endIndexOfGroup(kUserCreatedGroup) + 1 || childIndex >= view->numberOfRows();
        if (childIndex != -1 && !atEnd) return NSDragOperationNone;
        view->setDropItem(nullptr, -1);
        return NSDragOperationCopy;
    }
    if (target->key() == kLastImportKey || dynamic_cast<DynamicAlbum *>(target) || target->isInGroup(kTrashGroup))
        return NSDragOperationNone;
    bool onto = childIndex == -1;
    if (!target->acceptsInternalDrop() || !(onto || target->acceptsAlbumDrop() != 0)) return NSDragOperationNone;
    DBDocument *doc = document();
    if (doc && doc->currentAlbum() == target && !target->showInContext()) return NSDragOperationNone;
    if (!target->acceptsExternalDrop()) return NSDragOperationMove;
    return onto ? NSDragOperationCopy : NSDragOperationNone;
}

bool AlbumViewController::_acceptKeyMgrDrop(NSPasteboard *pasteboard, const id &item, NSInteger) {
    Ref<NSString> eventName;
    std::vector<Key> photos = draggedPhotos(pasteboard, &eventName);
    Album *target = asAlbum(item);
    if (photos.empty() || (target && dynamic_cast<DynamicAlbum *>(target))) return false;
    Ref<AlbumViewController> keep(this);
    if (!target) {
        Ref<NSString> name = eventName && eventName->length() ? eventName : pasteboard->stringForType("EventNamePboardType"_ns);
        return createNewAlbumInDB(mainDB(), name, photos, -1) != nullptr;
    }
    Album *from = nullptr;
    if (Ref<KeyMgr> source = KRKeyMgrFromPasteboard(pasteboard, KRSourceAlbumKeyPboardType.str()))
        if (source->count() > 0 && mainDB()) from = dynamic_cast<Album *>(mainDB()->albumForKey(source->keyAtIndex(0)));
    return _doCommandAddImages(photos, mainDB(), target, from);
}

bool AlbumViewController::_doCommandAddImages(const std::vector<Key> &photos, ImageDB *sourceDB, Album *givenAlbum,
                                              Album *fromAlbum) {
    if (!givenAlbum || !sourceDB || sourceDB != givenAlbum->imageDB()) return false;
    Ref<Album> album(givenAlbum);
    Ref<Album> from(fromAlbum);
    std::vector<Key> adding;
    {
        sourceDB->beginWriteTransaction();
        adding = album->uniquePhotos(photos);
        int64_t limit = album->maxPhotos();
        size_t fit = size_t(AVPhotosThatFit(limit, album->visibleCount(), int64_t(adding.size())));
        if (fit < adding.size()) {
            adding.resize(fit);
            album->alertMaxPhotos();
        }
        if (!adding.empty()) {
            album->addWithArray(adding);
            if (from) album->copyStackOpenStateFromAlbum(*from, adding);
            album->resort();
        }
        sourceDB->endTransaction();
    }
    if (adding.empty()) return false;
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        undo->registerUndo(this, [weak, adding, album, from] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoCommandAddImages(adding, album.get(), from.get());
        });
        undo->setActionName(addActionName(album.get(), adding.size()));
    }
    return true;
}

void AlbumViewController::_undoCommandAddImages(const std::vector<Key> &photos, Album *givenAlbum, Album *fromAlbum) {
    if (!givenAlbum) return;
    Ref<Album> album(givenAlbum);
    Ref<Album> from(fromAlbum);
    ImageDB *db = album->imageDB();
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        undo->registerUndo(this, [weak, photos, album, from] {
            if (Ref<AlbumViewController> self = weak.strong())
                self->_doCommandAddImages(photos, album->imageDB(), album.get(), from.get());
        });
    }
    if (db) db->beginWriteTransaction();
    album->removeWithArray(photos);
    album->resort();
    if (db) db->endTransaction();
}

void AlbumViewController::_setComboAlbumName(FilterAlbum *album) {
    if (!album) return;
    ImageDBFaceDetector *faces = album->imageDB() ? FaceDetectorOfStore(album->imageDB()) : nullptr;
    NewFaceDetector *detector = faces ? faces->detector() : nullptr;
    std::vector<Ref<NSString>> people, places;
    for (NSUInteger i = 0; i < album->filterCount(); ++i) {
        Ref<Filter> condition = album->filterAtIndex(i);
        if (!condition) continue;
        if (condition->type() == kFilterPeople && condition->intArg1() == 2) {
            if (!detector || !detector->isOpen()) continue;
            for (Key key : condition->queryKeys()) {
                if (key > Key(INT32_MAX)) continue;
                NewFaceDetector::FaceNameInfo info;
                detector->faceNameInfo(&info, int32_t(key));
                if (info.name && info.name->length() > 0) people.push_back(info.name);
            }
        } else if (condition->type() == kFilterPlaces) {
            if (Ref<NSString> place = condition->stringArg(); place && place->length() > 0) places.push_back(place);
        }
    }
    Ref<NSString> name;
    if (!people.empty() && !places.empty()) {
        name = NSString::stringWithFormat(AVLocalized("CompoundAndFilterAlbumName"_ns), people[0], places[0]);
    } else {
        const std::vector<Ref<NSString>> &names = people.empty() ? places : people;
        if (names.size() >= 3)
            name = NSString::stringWithFormat(AVLocalized("OrOthersFilterAlbumName"_ns), names[0], int(names.size() - 1));
        else if (names.size() == 2)
            name = NSString::stringWithFormat(AVLocalized("CompoundOrFilterAlbumName"_ns), names[0], names[1]);
        else if (names.size() == 1)
            name = names[0];
    }
    if (name) album->setName(name);
}
