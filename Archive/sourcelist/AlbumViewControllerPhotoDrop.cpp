// Photos dropped on the source list (and the photos of dragged events),
// people from the people view and places from the places view: onto an
// album the photos join it (only the ones it lacks, never past its photo
// limit), with undo; onto the trash they go to the trash; onto Events they
// make an event; onto the empty list they make a new album, named after the
// event when one event alone was dragged, or a smart album of the dragged
// people or of the one dragged place. Photos of the trash, a published album
// or a subscription dropped on the library (or an event) are taken into the
// library. Everything on the board comes from another view: key lists are
// read with the photo boards' checked reader and kept only where the library
// has such a photo; the places' names are read only from an array of
// dictionaries of strings.
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"
#include "Album/Filter.h"
#include "Album/PublishServiceCollection.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Browser/KREventView.h"
#include "Browser/KRPhotoPasteboard.h"
#include "Browser/KRRollInfoCache.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Import/ImportManager.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>

namespace {

constexpr uint64_t kDeviceGroups = kMountedLibraryGroup | kMountedDiscGroup | kCameraGroup | kPhotoCDGroup |
                                   kDPAPGroup | kSubscriptionGroup;
// Sources whose photos a drop on the library takes in rather than adds.
constexpr uint64_t kTakenInGroups = kTrashGroup | kPublishedGroup | kSubscriptionGroup;
constexpr NSUInteger kMaxDraggedPeople = 4096, kMaxDraggedPlaces = 4096;

Album *asAlbum(const id &item) { return kr_cast<Album>(item.get()); }

Ref<NSString> addActionName(Album *album, size_t count) {
    bool trash = album->isInGroup(kTrashGroup);
    if (trash) return AVLocalized(count == 1 ? "CommandMovePhotoToTrash"_ns : "CommandMovePhotosToTrash"_ns);
    return AVLocalized(count == 1 ? "CommandAddImageToAlbum"_ns : "CommandAddImagesToAlbum"_ns);
}

// The library album, Events or the empty event: where photos of the trash,
// a published album or a subscription are taken in.
bool takesPhotosIn(Album *album) {
    return album->isInGroup(kArchiveAlbumGroup) || album->key() == kEventsAlbumKey || album->key() == kEmptyEventAlbumKey;
}

NewFaceDetector *openDetector(ImageDB *db) {
    ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
    NewFaceDetector *detector = faces ? faces->detector() : nullptr;
    return detector && detector->isOpen() ? detector : nullptr;
}

// The face keys of an album's face-key person conditions, in order.
std::vector<Key> faceKeysOfConditions(FilterAlbum *album) {
    std::vector<Key> keys;
    for (NSUInteger i = 0; i < album->filterCount(); ++i)
        if (Ref<Filter> condition = album->filterAtIndex(i))
            if (condition->type() == kFilterPeople && condition->intArg1() == 2)
                for (Key key : condition->queryKeys()) keys.push_back(key);
    return keys;
}

}  // namespace

void AlbumViewController::addPersonConditions(FilterAlbum *album, const std::vector<Key> &faces) {
    std::vector<Key> present = faceKeysOfConditions(album);
    for (Key face : faces) {
        if (std::find(present.begin(), present.end(), face) != present.end()) continue;
        album->addFilter(Filter::peopleFilterFaceKeys(true, KeyMgr::keyMgrWithKey(face)));
        present.push_back(face);
    }
}

void AlbumViewController::setUpNewSmartAlbum(FilterAlbum *album, bool matchAll) {
    album->setGroup(kSmartGroup);
    album->setAcceptsAlbumDrop(0);
    album->setRepresentedAlbum(nullptr);
    album->setIgnoresRolls(true);
    album->setShowRolls(false);
    album->setIsRemovable(true);
    album->setAllowsReorder(false);
    album->setSortOrder(1);
    album->setSortHonorRolls(0);
    album->setMatchAllFilters(matchAll);
    album->releaseFilters(true);
}

// ---- Reading the board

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

std::vector<Key> AlbumViewController::draggedPeople(NSPasteboard *pasteboard) {
    std::vector<Key> faces;
    Ref<KeyMgr> keys = KRKeyMgrFromPasteboard(pasteboard, PeopleKeyMgrPboardType.str());
    if (!keys || keys->count() > kMaxDraggedPeople) return faces;
    for (Key key : keys->keys())
        if (key > 0 && key <= Key(INT32_MAX) && std::find(faces.begin(), faces.end(), key) == faces.end())
            faces.push_back(key);
    return faces;
}

std::vector<Ref<NSString>> AlbumViewController::draggedPlaces(NSPasteboard *pasteboard) {
    if (!pasteboard || !pasteboard->availableTypeFromArray(NSArray::arrayWithObjects(PlacesKeyMgrPboardType.str())))
        return {};
    Ref<NSData> data = pasteboard->dataForType(PlacesStringPboardType);
    if (!data || data->length() == 0) return {};
    id decoded;
    try {
        decoded = NSUnarchiver::unarchiveObjectWithData(data);
    } catch (const std::exception &) {
        return {};
    }
    auto *list = kr_cast<NSArray>(decoded.get());
    if (!list || list->count() > kMaxDraggedPlaces) return {};
    std::vector<Ref<NSString>> places;
    for (NSUInteger i = 0; i < list->count(); ++i) {
        auto *entry = kr_cast<NSDictionary>(list->objectAtIndex(i).get());
        auto *name = entry ? kr_cast<NSString>(entry->objectForKey("value"_ns).get()) : nullptr;
        if (!name) return {};
        if (name->length() > 0) places.push_back(Ref<NSString>(name));
    }
    return places;
}

// ---- Validating

NSDragOperation AlbumViewController::_validateKeyMgrDrag(NSPasteboard *pasteboard, const id &item, NSInteger childIndex) {
    AlbumView *view = albumView();
    if (!view || !KRKeyMgrFromPasteboard(pasteboard, KRKeyMgrPboardType.str())) return NSDragOperationNone;
    std::vector<Key> photos = draggedPhotos(pasteboard);
    std::vector<Key> people = draggedPeople(pasteboard);
    std::vector<Ref<NSString>> places = draggedPlaces(pasteboard);
    if (photos.empty() && people.empty() && places.empty()) return NSDragOperationNone;
    Album *target = asAlbum(item);
    if (!target) {
        bool atEnd = childIndex == endIndexOfGroup(kUserCreatedGroup) + 1 || childIndex >= view->numberOfRows();
        if (childIndex != -1 && !atEnd) return NSDragOperationNone;
        view->setDropItem(nullptr, -1);
        return NSDragOperationCopy;
    }
    Album *current = document() ? dynamic_cast<Album *>(document()->currentAlbum()) : nullptr;
    bool onto = childIndex == -1;
    if (current && current->isInGroup(kTakenInGroups) && takesPhotosIn(target)) {
        if (!onto) view->setDropItem(nullptr, -1);
        return NSDragOperationMove;
    }
    if (current && current->isInGroup(kTrashGroup)) return NSDragOperationNone;
    if (target->key() == kLastImportAlbumKey || dynamic_cast<DynamicAlbum *>(target)) return NSDragOperationNone;
    if (target->isInGroup(kTrashGroup))
        return current && current->isInGroup(kDeviceGroups) ? NSDragOperationNone : NSDragOperationMove;
    if (target->key() == kEventsAlbumKey) {
        if (current && current->publication())
            return NSDragOperationNone;
        if (!onto) view->setDropItem(nullptr, -1);
        return NSDragOperationMove;
    }
    if (dynamic_cast<PublishServiceCollection *>(target)) return NSDragOperationNone;
    bool sameLibrary = target->imageDB() == mainDB();
    auto *smart = dynamic_cast<FilterAlbum *>(target);
    if (onto && smart && !people.empty() && sameLibrary && smart->acceptsAdditionalPersonFilter())
        return NSDragOperationCopy;
    if (onto && smart && !places.empty() && smart->acceptsAdditionalPlaceFilter()) return NSDragOperationCopy;
    if (photos.empty()) return NSDragOperationNone;
    if (sameLibrary && !(target->acceptsInternalDrop() && (onto || target->acceptsAlbumDrop() != 0)))
        return NSDragOperationNone;
    if (!sameLibrary && !(target->acceptsExternalDrop() && onto)) return NSDragOperationNone;
    if (target == current && !target->showInContext()) return NSDragOperationNone;
    if (sameLibrary) {
        if (!target->acceptsExternalDrop()) return NSDragOperationMove;
        return onto && AVHoldsKnownDropType(pasteboard) ? NSDragOperationCopy : NSDragOperationNone;
    }
    if (!target->allowsModification()) return NSDragOperationNone;
    return onto || target->acceptsAlbumDrop() != 0 ? NSDragOperationCopy : NSDragOperationNone;
}

// ---- Dropping

bool AlbumViewController::_acceptKeyMgrDrop(NSPasteboard *pasteboard, const id &item, NSInteger childIndex) {
    ImageDB *db = mainDB();
    if (!db || !KRKeyMgrFromPasteboard(pasteboard, KRKeyMgrPboardType.str())) return false;
    Ref<AlbumViewController> keep(this);
    Ref<NSString> eventName;
    PhotoDrop drop{draggedPhotos(pasteboard, &eventName), draggedPeople(pasteboard), draggedPlaces(pasteboard)};
    Ref<Album> target(asAlbum(item));
    bool intoFolder = target && childIndex == -1 && dynamic_cast<FolderAlbum *>(target.get()) &&
                      target->imageDB() == db && target->droppedAlbumsBecomeChildren();
    Ref<Album> current(document() ? dynamic_cast<Album *>(document()->currentAlbum()) : nullptr);
    bool done = false;
    if (current && current->isInGroup(kTrashGroup) && !drop.photos.empty() && mHost) {
        mHost->setPhotoSelection(drop.photos);
        mHost->performCommand(SEL("removeFromTrash:"), nullptr);
        done = true;
    }
    if (target && current && current->isInGroup(kPublishedGroup | kSubscriptionGroup) && takesPhotosIn(target.get()))
        return takeInPhotos(drop.photos, target.get());
    if (target && dynamic_cast<DynamicAlbum *>(target.get())) return false;
    if (drop.photos.empty() && drop.people.empty() && drop.places.empty()) return done;
    bool made = false;
    if (!target || intoFolder) {
        Ref<NSString> name = eventName && eventName->length() ? eventName : nullptr;
        target = Ref<Album>(makeAlbumForDrop(drop, name, pasteboard, intoFolder ? target.get() : nullptr));
        if (!target) return done;
        made = true;
    }
    return fillDropTarget(drop, target.get(), made, current.get(), pasteboard) || done || made;
}

// Photos of a published album or a subscription on the library, Events or
// the empty event.
bool AlbumViewController::takeInPhotos(const std::vector<Key> &photos, Album *target) {
    ImageDB *db = mainDB();
    if (photos.empty() || !db) return true;
    if (target->key() == kEventsAlbumKey) {
        if (mHost) {
            mHost->setPhotoSelection(photos);
            mHost->performCommand(SEL("createRollFromSelection:"), nullptr);
        }
        return true;
    }
    db->beginWriteTransaction();
    KRPhotoList *list = db->photosForKeys(photos);
    Ref<PLHolder> held = PLHolder::holdNoCopy(list);
    Ref<KRRollInfoCache> before = KRRollInfoCache::cacheForPhotoList(list);
    bool toEvent = target->key() == kEmptyEventAlbumKey;
    KRRoll *empty = toEvent && db->lastEmptyEventKey() ? db->rollForKey(db->lastEmptyEventKey()) : nullptr;
    if (toEvent && empty) {
        KRPhotoList *moving = KRPhotoListNewCopy(list);
        db->makeEventWithPhotos(moving, empty, nullptr, false);
        KRPhotoListDelete(moving);
    } else if (!toEvent) {
        for (int32_t i = 0; i < KRPhotoListCount(list); ++i) {
            KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i);
            photo->setShowInLibrary(true, true);
            photo->setReadOnly(false);
        }
    }
    Ref<KRRollInfoCache> after = KRRollInfoCache::cacheForPhotoList(list);
    db->endTransaction();
    if (toEvent && !empty) return true;
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        RestoreStep step = toEvent ? &AlbumViewController::_undoRedoMovePhotosToNewEvent
                                   : &AlbumViewController::_undoRedoImportFromPubSub;
        undo->registerUndo(this, [weak, step, held, before, after, undo] {
            if (Ref<AlbumViewController> self = weak.strong()) (self.get()->*step)(held, before, after, undo);
        });
        if (toEvent) undo->setActionName(AVLocalized("CommandAddToRoll"_ns));
        else undo->setActionName(AVLocalized(photos.size() == 1 ? "CommandAddImageToAlbum"_ns : "CommandAddImagesToAlbum"_ns));
    }
    return true;
}

void AlbumViewController::_undoRedoMovePhotosToNewEvent(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                                        const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager) {
    restoreEvents(&AlbumViewController::_undoRedoMovePhotosToNewEvent, photos, beginState, endState, undoManager);
}

void AlbumViewController::_undoRedoImportFromPubSub(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                                    const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager) {
    restoreEvents(&AlbumViewController::_undoRedoImportFromPubSub, photos, beginState, endState, undoManager);
}

// Registers the step again with the states swapped, and puts the photos'
// events (and library marks) back as the begin state has them.
void AlbumViewController::restoreEvents(RestoreStep step, const Ref<PLHolder> &photos,
                                        const Ref<KRRollInfoCache> &beginState, const Ref<KRRollInfoCache> &endState,
                                        NSUndoManager *undoManager) {
    if (undoManager) {
        KRWeak<AlbumViewController> weak(this);
        undoManager->registerUndo(this, [weak, step, photos, beginState, endState, undoManager] {
            if (Ref<AlbumViewController> self = weak.strong()) (self.get()->*step)(photos, endState, beginState, undoManager);
        });
    }
    if (beginState && photos) beginState->restoreForPhotoList(photos->photoList(), true);
}

// The album a drop on the empty list (or into a folder) makes: a smart
// album of the dragged people or the one dragged place (unless the Option
// key is down), else a plain album named after the one dragged event.
Album *AlbumViewController::makeAlbumForDrop(const PhotoDrop &drop, const Ref<NSString> &eventName,
                                             NSPasteboard *pasteboard, Album *folder) {
    ImageDB *db = mainDB();
    Ref<NSString> name = eventName;
    bool smart = false;
    if (!PreferenceKeys::optionKeyDown()) {
        NewFaceDetector *detector = openDetector(db);
        if (!drop.people.empty() && detector) {
            bool matchAll = NSUserDefaults::standardUserDefaults()->boolForKey("FaceSmartAlbumsCreateAnd2"_ns);
            name = detector->albumTitleForPeopleKeys(KeyMgr::keyMgrWithKeys(drop.people.data(), drop.people.size()),
                                                     matchAll);
            smart = true;
        } else if (drop.places.size() == 1) {
            name = drop.places[0];
            smart = true;
        }
    }
    if (smart) {
        Album *album = createNewAlbumInDB(db, name, -1, true, false, FilterAlbum::classObject());
        if (album && folder) folder->acceptAlbumDrop({Ref<Album>(album)});
        return album;
    }
    if (!name || name->length() == 0) name = pasteboard->stringForType("EventNamePboardType"_ns);
    Album *album = createNewAlbumInDB(db, name, -1, true, folder == nullptr);
    if (!album || !folder) return album;
    folder->acceptAlbumDrop({Ref<Album>(album)});
    if (mHost && mHost->isInEditMode()) return album;
    KRWeak<AlbumViewController> weak(this);
    Ref<Album> edited(album);
    NSTimer::scheduledTimerWithTimeInterval(0.3, false, [weak, edited](NSTimer *) {
        if (Ref<AlbumViewController> self = weak.strong()) self->delayedEditModeForAlbum(edited.get());
    });
    return album;
}

// The dropped people, places or photos join the target (found or new).
bool AlbumViewController::fillDropTarget(const PhotoDrop &drop, Album *target, bool made, Album *current,
                                         NSPasteboard *pasteboard) {
    ImageDB *db = mainDB();
    bool sameLibrary = target->imageDB() == db;
    if (auto *smart = dynamic_cast<FilterAlbum *>(target); smart && (!drop.people.empty() || !drop.places.empty())) {
        if (fillSmartAlbum(drop, smart, made, sameLibrary)) return true;
    }
    std::vector<Key> photos = drop.photos;
    bool fromTrash = current && current->isInGroup(kTrashGroup);
    if (sameLibrary && target->key() == kEventsAlbumKey && !fromTrash) {
        if (mHost && !photos.empty()) {
            mHost->setPhotoSelection(photos);
            mHost->performCommand(SEL("createRollFromSelection:"), nullptr);
        }
        return !photos.empty();
    }
    if (sameLibrary && target->key() == kEmptyEventAlbumKey) return takeInPhotos(photos, target);
    if (photos.empty()) return removeDraggedEmptyEvents(pasteboard, target);
    if (target->isInGroup(kTrashGroup)) {
        if (mHost) {
            mHost->setPhotoSelection(photos);
            mHost->performCommand(SEL("deleteSelectedImages:"), nullptr);
        }
        return true;
    }
    Album *from = nullptr;
    if (Ref<KeyMgr> source = KRKeyMgrFromPasteboard(pasteboard, KRSourceAlbumKeyPboardType.str()))
        if (source->count() > 0 && db) from = dynamic_cast<Album *>(db->albumForKey(source->keyAtIndex(0)));
    return _doCommandAddImages(photos, db, target, from) || made;
}

// People or places on a smart album (an existing one that takes more, or a
// new one): answers false when the album takes none of them.
bool AlbumViewController::fillSmartAlbum(const PhotoDrop &drop, FilterAlbum *album, bool made, bool sameLibrary) {
    ImageDB *db = album->imageDB();
    bool people = !drop.people.empty() && sameLibrary && openDetector(db);
    AlbumWriteTransaction write(db);
    if (made) {
        bool matchAll = people && NSUserDefaults::standardUserDefaults()->boolForKey("FaceSmartAlbumsCreateAnd2"_ns);
        setUpNewSmartAlbum(album, matchAll);
        if (people) addPersonConditions(album, drop.people);
        else
            for (const Ref<NSString> &place : drop.places) album->addFilter(Filter::placeNameFilter(place));
    } else if (people && album->acceptsAdditionalPersonFilter() && album->filterCount() > 0) {
        addPersonConditions(album, drop.people);
    } else if (!drop.places.empty() && album->acceptsAdditionalPlaceFilter() && album->filterCount() > 0) {
        for (const Ref<NSString> &place : drop.places) album->addFilter(Filter::placeNameFilter(place));
        album->setMatchAllFilters(false);
    } else {
        return false;
    }
    album->reobserveAllNotifications();
    album->scheduleRefiltering(nullptr);
    if (!made) _setComboAlbumName(album);
    return true;
}

// Empty events dragged onto the trash leave the library.
bool AlbumViewController::removeDraggedEmptyEvents(NSPasteboard *pasteboard, Album *target) {
    ImageDB *db = mainDB();
    Ref<KeyMgr> events = KRKeyMgrFromPasteboard(pasteboard, KREventKeyMgrPboardType.str());
    if (!db || !events || !target->isInGroup(kTrashGroup)) return false;
    bool removed = false;
    db->beginWriteTransaction();
    for (Key key : events->keys()) {
        KRRoll *event = db->rollForKey(key);
        if (!event || event->count() != 0) continue;
        db->removeRollFromDB(event);
        removed = true;
    }
    db->endTransaction();
    return removed;
}

// ---- Adding photos with undo

bool AlbumViewController::_doCommandAddImages(const std::vector<Key> &photos, ImageDB *sourceDB, Album *givenAlbum,
                                              Album *fromAlbum) {
    if (!givenAlbum || !sourceDB || !givenAlbum->imageDB()) return false;
    Ref<Album> album(givenAlbum);
    if (sourceDB != album->imageDB()) return importPhotosInto(photos, sourceDB, album.get());
    Ref<Album> from(fromAlbum);
    std::vector<Key> adding;
    {
        AlbumWriteTransaction write(sourceDB);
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

// Photos of another library are copied in as new photos of the album's
// library (into the album itself unless it is the library album).
bool AlbumViewController::importPhotosInto(const std::vector<Key> &photos, ImageDB *sourceDB, Album *album) {
    auto *importer = dynamic_cast<ImportManager *>(DBSharedImportManager());
    if (!importer || photos.empty()) return false;
    sourceDB->beginTransaction();
    KRPhotoList *list = sourceDB->photosForKeys(photos);
    sourceDB->endTransaction();
    importer->importPhotos(list, album->imageDB(), album->isInGroup(kArchiveAlbumGroup) ? nullptr : album, false);
    KRPhotoListDelete(list);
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

// ---- Naming a smart album after its conditions

void AlbumViewController::_setComboAlbumName(FilterAlbum *album) {
    if (!album) return;
    NewFaceDetector *detector = openDetector(album->imageDB());
    std::vector<Ref<NSString>> people, places;
    for (NSUInteger i = 0; i < album->filterCount(); ++i) {
        Ref<Filter> condition = album->filterAtIndex(i);
        if (!condition) continue;
        if (condition->type() == kFilterPeople && condition->intArg1() == 2) {
            if (!detector) continue;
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
