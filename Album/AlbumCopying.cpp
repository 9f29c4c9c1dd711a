// Album: copies of an album (duplicating an album, freezing a smart album)
// and the keys of a copied tree.
#include "Album/Album.h"

#include "DB/ImageDB.h"
#include "DB/LegacyBook.h"
#include "SqDB/SqRecordOps.h"
#include "Utils/FilePath.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace {

// How a copy of an album's kind is made.
struct CopyPlan {
    Ref<Album> copy;
    bool attributes = true;
    bool keys = true;
    bool sameUID = false;
    bool computed = false;  // an unattached copy of this kind announces nothing
};

CopyPlan planFor(const Album &source, bool staticCopy) {
    if (dynamic_cast<const FilterAlbum *>(&source) && !staticCopy)
        return {makeRef<FilterAlbum>(), true, false, true, true};
    if (dynamic_cast<const BookAlbum *>(&source)) return {makeRef<BookAlbum>(), true, true, false, false};
    if (dynamic_cast<const SlideshowAlbum *>(&source)) return {makeRef<SlideshowAlbum>(), false, true, false, false};
    if (dynamic_cast<const FolderAlbum *>(&source)) return {makeRef<FolderAlbum>(), true, false, false, true};
    return {makeRef<Album>(), true, true, false, false};
}

}  // namespace

void Album::copySlideshowMusicFrom(const Album &other) {
    Ref<NSString> song = other.slideshowSongPath();
    if (song && song->length() > 1) setSlideShowSongPath(song);
    else if (Ref<NSString> playlist = other.slideshowPlaylistName()) setSlideShowPlaylistName(playlist);
    setEnableBackgroundMusic(other.backgroundMusicEnabled());
}

void Album::initWithAlbum(const Album &other) {
    setName(other._nameNoRecursion());
    setGroup(other.group());
    if (other.mOldBook) {
        auto form = NSMutableDictionary::dictionary();
        other.mOldBook->encodeWithDictionary(form);
        auto book = makeRef<Book>();
        book->initWithDictionary(form);
        setOldBook(book);
    }
    mPersistent = other.mPersistent;
    setVisible(other.isVisible());
    _setOrder(other.order());
    setSortOrder(other.sortOrder());
    copySlideshowMusicFrom(other);
    setSecondsPerSlide(other.secondsPerSlide());
    setRepeatSlideShow(other.repeatSlideShow());
    setRandomSlideShow(other.randomSlideShow());
    setSlideShowUseTitles(other.slideShowUseTitles());
    setSlideShowTransitionName(other.slideShowTransitionName());
    setSlideshowTransitionIdentifier(other.slideshowTransitionIdentifier());
    setSlideShowTransitionDirection(other.slideShowTransitionDirection());
    setSlideShowTransitionSpeed(other.slideShowTransitionSpeed());
}

Ref<Album> Album::makeCopyWithDB(bool attach, bool staticCopy) const {
    CopyPlan plan = planFor(*this, staticCopy);
    Album &copy = *plan.copy;
    copy.initWithAlbum(*this);
    // A folder's copy holds copies of its children (made without a library, as static as it is).
    if (dynamic_cast<const FolderAlbum *>(this))
        for (const Ref<Album> &child : mChildren) copy.addChild(child->makeCopyWithDB(false, staticCopy));
    if (plan.attributes) {
        Ref<NSDictionary> mine = attributes();
        SqAlbumSetAttributes(copy.mSqAlbum, mine ? NSMutableDictionary::dictionaryWithDictionary(mine) : nullptr);
    }
    copy.setUID(plan.sameUID || !staticCopy ? uid() : FilePath::generateUUID());
    if (plan.keys) {
        auto keys = KeyMgr::keyMgr();
        for (Key k : photoKeys()) keys->add(k);
        copy._setKeys(keys);
    }
    if (attach && mDB) {
        copy._recursivelyAssignKeysForUseInDB(mDB);
        copy.setDB(mDB);
    }
    if (attach || !plan.computed) {
        if (mDB) mDB->requireTransaction();
        copy.notifyChangedFields(kAlbumChangedPhotoList);
    }
    return plan.copy;
}

void Album::_recursivelyAssignKeysForUseInDB(ImageDB *db) {
    if (!db) return;
    if (mKey == 0) setKey(mPersistent ? db->nextKeyAndIncrement() : db->nextTempKeyAndIncrement());
    for (const auto &child : mChildren) {
        SqAlbumSetParent(child->mSqAlbum, mKey);
        child->_recursivelyAssignKeysForUseInDB(db);
    }
}

// ---- Smart albums --------------------------------------------------------------------------------

void FilterAlbum::initWithAlbum(const Album &other) {
    Album::initWithAlbum(other);
    setName(other._nameNoRecursion());  // the core name too
    if (auto *smart = dynamic_cast<const FilterAlbum *>(&other)) {
        setFilters(smart->filters());
        setMatchAllFilters(smart->matchAllFilters());
    }
    mLiveFilteringEnabled = NSUserDefaults::standardUserDefaults()->boolForKey("CountInAlbumNames"_ns);
    mNeedsToFilter = true;
}
