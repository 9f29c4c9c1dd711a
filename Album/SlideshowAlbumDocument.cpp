// A slideshow album's themed show: made by the slideshow engine from the
// stored dictionary when first needed, told of the album's photo changes,
// and written back into the album's row.
#include "Album/AlbumKinds.h"
#include "Album/AlbumSlideshow.h"
#include "Album/AlbumWriteTransaction.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSNotification.h"

namespace {

constexpr NSStringConstant kSlideContentsChanged{"SlideContentsChanged"};

// Change bits of a photo (the low word of its change mask).
enum : uint32_t {
    kImageRotated = 0x400000,
    kImageRebuilt = 0x80000000u,
    kVisibility = 0x20,
    kCaption = 0x80,
    kComments = 0x100,
    kDate = 0x10,
};
}  // namespace

void SlideshowAlbum::ContentsObservation::end() {
    if (token) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    token = nullptr;
}

// -- The show ----------------------------------------------------------------------------------

id SlideshowAlbum::makeSlideshow(bool reconfigure) {
    Ref<NSDictionary> stored = kr_cast<NSDictionary>(SqSlideshowAlbumCopySlideshowData(mSqSlideshowAlbum));
    AlbumReadTransaction read(imageDB());
    setSlideshow(AlbumSlideshow().slideshowWithDictionary(stored, imageDB(), this, reconfigure));
    return mSlideshow;
}

id SlideshowAlbum::slideshow() {
    if (!mSlideshow && SqSlideshowAlbumSlideshowData(mSqSlideshowAlbum)) makeSlideshow(_photosRemoved);
    return mSlideshow;
}

id SlideshowAlbum::_slideshowIfConverting() {
    if (mSlideshow) return mSlideshow;
    Ref<NSDictionary> stored = kr_cast<NSDictionary>(SqSlideshowAlbumSlideshowData(mSqSlideshowAlbum));
    if (stored && stored->objectForKey("Slides"_ns)) makeSlideshow(false);
    return mSlideshow;
}

void SlideshowAlbum::setSlideshow(const id &show) {
    if (show.get() == mSlideshow.get()) return;
    mContentsObservation.end();
    mSlideshow = show;
    if (mSlideshow)
        mContentsObservation.token = NSNotificationCenter::defaultCenter()->addObserverForName(
            NSString::stringWithUTF8String(kSlideContentsChanged.UTF8String()), mSlideshow.get(),
            [this](NSNotification *) { _slideshowContentsChanged(); });
    markAsModified();
}

void SlideshowAlbum::_slideshowContentsChanged() {
    AlbumWriteTransaction write(imageDB());
    markAsModified();
}

void SlideshowAlbum::newSlideshow() {
    setSlideshow(AlbumSlideshow().newSlideshowForAlbum(this));
    saveSlideshowToDatabase();
}

void SlideshowAlbum::saveSlideshowToDatabase() {
    if (!mSlideshow) return;
    Ref<NSDictionary> encoded = AlbumSlideshow().encodeSlideshow(mSlideshow);
    if (encoded) setSlideshowDict(encoded);
}

std::vector<Key> SlideshowAlbum::slideshowPhotoList() {
    id show = slideshow();
    return show ? AlbumSlideshow().photoList(show) : std::vector<Key>{};
}

void SlideshowAlbum::forceSlideshowOrderOnAlbum() {
    const std::vector<Key> order = slideshowPhotoList();
    AlbumWriteTransaction write(imageDB());
    setSortOrder(0);
    _installPhotos(order);
    clearSort();
}

// -- Photos ------------------------------------------------------------------------------------

std::vector<KRPhotoInfo *> SlideshowAlbum::photosOf(const std::vector<Key> &keys) const {
    std::vector<KRPhotoInfo *> photos;
    if (ImageDB *db = imageDB())
        for (Key key : keys)
            if (KRPhotoInfo *photo = db->photoForKey(key)) photos.push_back(photo);
    return photos;
}

void SlideshowAlbum::add(KRPhotoInfo *photo) {
    if (!photo || !addPhoto(photo->key(), false)) return;
    if (id show = slideshow()) {
        AlbumSlideshow().addPhoto(show, photo);
        AlbumSlideshow().setDirty(show, true);
    }
}

bool SlideshowAlbum::addUnique(KRPhotoInfo *photo) {
    if (!photo || !addPhoto(photo->key(), true)) return false;
    if (id show = slideshow()) {
        AlbumSlideshow().addPhoto(show, photo);
        AlbumSlideshow().setDirty(show, true);
    }
    return true;
}

void SlideshowAlbum::addWithArray(const std::vector<Key> &keys) {
    Album::addWithArray(keys);
    if (id show = slideshow()) {
        AlbumSlideshow().addPhotos(show, photosOf(keys));
        AlbumSlideshow().setDirty(show, true);
    }
}

std::vector<Key> SlideshowAlbum::addUniqueWithArray(const std::vector<Key> &keys, bool returnResults) {
    std::vector<Key> added = Album::addUniqueWithArray(keys, true);
    if (!added.empty())
        if (id show = slideshow()) {
            AlbumSlideshow().addPhotos(show, photosOf(added));
            AlbumSlideshow().setDirty(show, true);
        }
    return returnResults ? added : std::vector<Key>{};
}

void SlideshowAlbum::remove(KRPhotoInfo *photo) {
    if (!photo || !removePhoto(photo->key())) return;
    if (id show = _slideshowIfConverting()) {
        AlbumSlideshow().removePhoto(show, photo);
        AlbumSlideshow().setDirty(show, true);
    } else {
        _photosRemoved = true;
    }
}

void SlideshowAlbum::removeWithArray(const std::vector<Key> &keys) {
    const std::vector<KRPhotoInfo *> photos = photosOf(keys);
    Album::removeWithArray(keys);
    if (id show = _slideshowIfConverting()) {
        AlbumSlideshow().removePhotos(show, photos);
        AlbumSlideshow().setDirty(show, true);
    } else {
        _photosRemoved = true;
    }
}

// -- Names and change messages -----------------------------------------------------------------

void SlideshowAlbum::setName(const Ref<NSString> &name) {
    const bool hadName = hasName();
    Album::setName(name);
    if (!hadName) return;  // the first naming of a new album leaves the show alone
    if (id show = slideshow()) AlbumSlideshow().updateTitle(show);
}

void SlideshowAlbum::_handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) {
    Album::_handleDBMessage(code, data1, data2, data3);
    // Only this message carries a photo: the others' first word is another kind of object.
    if (code != kMsgPhotosChanged) return;
    auto *photo = dynamic_cast<KRPhotoInfo *>(reinterpret_cast<KRSelectable *>(data1));
    auto *mask = reinterpret_cast<const uint64_t *>(data2);
    if (!KRPhotoInfo::isValid(photo) || !mask || !hasPhoto(photo->key())) return;
    const uint32_t bits = static_cast<uint32_t>(*mask);
    if (bits & (kImageRotated | kImageRebuilt)) {
        if (mSlideshow) AlbumSlideshow().photoImageChanged(mSlideshow, photo);  // no show is made for it
    } else if (bits & kVisibility) {
        if (photo->isVisible()) {
            if (id show = slideshow()) AlbumSlideshow().addPhoto(show, photo);
        } else if (id show = _slideshowIfConverting()) {
            AlbumSlideshow().removePhoto(show, photo);
        } else {
            _photosRemoved = true;
        }
    } else if (bits & (kCaption | kComments | kDate)) {
        if (id show = slideshow()) AlbumSlideshow().photoChanged(show, photo);
    }
}

void SlideshowAlbum::_faceDataChanged(const Ref<DVMessage> &message) {
    if (!message) return;
    auto keys = kr_cast<NSIndexSet>(message->valueForKey("kAffectedImageKeysIndexSetKey"_ns));
    id library = message->valueForKey("kImageDbKey"_ns);
    ImageDB *db = imageDB();
    if (!keys || !db || library.get() != static_cast<NSObject *>(db)) return;
    for (NSUInteger key = keys->firstIndex(); key != NSNotFound; key = keys->indexGreaterThanIndex(key)) {
        AlbumReadTransaction read(db);
        KRPhotoInfo *photo = db->photoForKey(static_cast<uint32_t>(key));
        if (photo && hasPhoto(photo->key()) && mSlideshow) AlbumSlideshow().photoPropertiesChanged(mSlideshow, photo);
    }
}
