// Copies of a library document for export: a mounted document over the same
// root whose store holds copies of the chosen photos, their events and, for
// albums, static copies of the albums.
#include "DB/DBDocument.h"

#include "SqDB/Generated/SqPhotoInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <utility>

namespace {

// A photo of the copy: the photo's record and its file images.
KRPhotoInfo *copyOfPhoto(KRPhotoInfo *photo, ImageDB *store)
{
    auto *copy = new KRPhotoInfo(store, nullptr);
    SqPhotoInfoCopyFrom(copy->record(), photo->record());
    copy->setKey(photo->key(), false);
    for (int32_t slot = 0; slot < kKRImageSlotCount; ++slot)
        if (auto *image = dynamic_cast<KRFileImage *>(photo->imageAtSlot(slot)))
            copy->setImageAtSlot(slot, new KRFileImage(*image), false, false);
    return copy;
}

bool advance(DBCopyProgress *progress)
{
    if (!progress)
        return false;
    progress->advance(1);
    return progress->isCancelled();
}

}  // namespace

Ref<DBDocument> DBDocument::documentWithPhotos(const std::vector<KRPhotoInfo *> &photos, DBCopyProgress *progress)
{
    auto copy = makeRef<DBDocument>();
    copy->setIsMounted(true);
    copy->_setRoot(mRoot, true);
    ImageDB *store = copy->db();
    store->_setRoot(mRoot);  // not read: the copy holds only what is put in
    copy->_makeAlbumMgr();
    if (DBExportAlbums *albums = DBExportAlbumsHook()) {
        albums->installLibraryAlbum(copy.get(), this);
        albums->copyKeywords(copy.get(), this);
    }
    store->setIsTemporary(true);
    if (progress && progress->isIndeterminate())
        progress->setRange(0, double(photos.size()));
    bool cancelled = false;
    std::vector<std::pair<KRRoll *, KRRoll *>> events;  // the copy, its source
    ImageDB *source = db();
    source->beginTransaction();
    store->beginWriteTransaction();
    for (size_t i = 0; i < photos.size() && !cancelled; ++i) {
        KRPhotoInfo *photo = copyOfPhoto(photos[i], store);
        store->_addPhotoInfo(photo);
        photo->release();  // the store holds it
        store->addToPendingAdd(photo);
        KRRoll *event = store->rollForKey(photo->eventKey());
        KRRoll *sourceEvent = event ? nullptr : source->rollForKey(photo->eventKey());
        if (sourceEvent) {
            event = new KRRoll(sourceEvent);
            event->setDatabase(store);
            store->addRollToDB(event);
            event->release();  // the store holds it
            events.emplace_back(event, sourceEvent);
        }
        if (event)
            event->addPhoto(photo, false);
        cancelled = advance(progress);
    }
    for (size_t i = 0; i < events.size() && !cancelled; ++i)
        events[i].first->setKeyPhotoKey(events[i].second->keyPhotoKey());
    store->endTransaction();
    source->endTransaction();
    store->setIsTemporary(false);
    if (cancelled) {
        copy->close();
        return nullptr;
    }
    store->notifyPendingAdds();
    return copy;
}

Ref<DBDocument> DBDocument::documentWithAlbums(const std::vector<DBAlbum *> &albums, DBCopyProgress *progress)
{
    DBExportAlbums *hooks = DBExportAlbumsHook();
    if (!hooks)
        return nullptr;  // no album layer: nothing to copy albums with
    std::vector<KRPhotoInfo *> photos;
    ImageDB *source = db();
    source->beginTransaction();
    for (uint32_t key : hooks->uniquePhotoKeys(albums))
        if (KRPhotoInfo *photo = source->photoForKey(key))
            photos.push_back(photo);
    source->endTransaction();
    if (progress)
        progress->setRange(0, double(photos.size() + albums.size()));
    Ref<DBDocument> copy = documentWithPhotos(photos, progress);
    bool cancelled = !copy;
    for (size_t i = 0; i < albums.size() && !cancelled; ++i) {
        if (hooks->isLibraryAlbum(albums[i]))
            continue;
        hooks->addAlbumCopy(copy.get(), albums[i]);
        cancelled = advance(progress);
    }
    if (cancelled && copy) {
        copy->close();
        return nullptr;
    }
    return copy;
}
