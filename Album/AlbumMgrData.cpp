// The property-list description of albums dragged out of the source list:
// one dictionary per album and one shared master list of photo entries.
#include "Album/AlbumMgr.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

namespace {

Ref<NSString> decimal(Key key) { return NSString::stringWithFormat("%u", unsigned(key)); }

// The slideshow entries, in the order of the dictionary's table.
void addSlideshowData(const Album &album, NSMutableDictionary &d) {
    auto song = album.slideshowSongPath();
    auto playlist = album.slideshowPlaylistName();
    if (song && song->length() > 1) d.setObject(song, "SongPath"_ns);
    else if (playlist) d.setObject(playlist, "PlaylistName"_ns);
    d.setObject(NSNumber::numberWithBool(album.backgroundMusicEnabled()), "PlayMusic"_ns);
    d.setObject(album.repeatSlideShow() ? "YES"_ns : "NO"_ns, "RepeatSlideShow"_ns);
    if (album.secondsPerSlide() > 0) d.setObject(NSNumber::numberWithInt(album.secondsPerSlide()), "SecondsPerSlide"_ns);
    d.setObject(NSNumber::numberWithBool(album.slideShowUseTitles()), "SlideShowUseTitles"_ns);
    if (auto transition = album.slideshowTransitionIdentifier()) d.setObject(transition, "TransitionName"_ns);
    d.setObject(NSNumber::numberWithInt(album.slideShowTransitionDirection()), "TransitionDirection"_ns);
    d.setObject(NSNumber::numberWithFloat(album.slideShowTransitionSpeed()), "TransitionSpeed"_ns);
}

}  // namespace

void AlbumMgr::addAlbumData(Album *album, const Ref<NSMutableDictionary> &dictionary,
                            const Ref<NSMutableDictionary> &baseDict) {
    if (!album || !dictionary) return;
    ImageDB *db = album->imageDB();
    if (db) db->beginWriteTransaction();
    std::vector<Key> photos = album->unsortedVisiblePhotoKeys();
    dictionary->setObject(NSNumber::numberWithUnsignedInt(album->key()), "AlbumId"_ns);
    if (auto name = album->name()) dictionary->setObject(name, "AlbumName"_ns);
    if (album->key() == kLibraryAlbumKey) dictionary->setObject(NSNumber::numberWithBool(true), "Master"_ns);
    dictionary->setObject(album->className(), "Album Type"_ns);
    dictionary->setObject(NSNumber::numberWithInt(album->visibleCount()), "PhotoCount"_ns);
    addSlideshowData(*album, *dictionary);
    auto keyList = NSMutableArray::array();
    for (Key key : photos) {
        keyList->addObject(decimal(key));
        if (baseDict && db) addImageIfNeeded(db->photoForKey(key), baseDict, int32_t(photos.size() * 2));
    }
    dictionary->setObject(keyList, "KeyList"_ns);
    if (db) db->endTransaction();
}

void AlbumMgr::addImageIfNeeded(KRPhotoInfo *photo, const Ref<NSMutableDictionary> &baseDict, int32_t minCount) {
    if (!photo || !baseDict) return;
    auto master = kr_cast<NSMutableDictionary>(baseDict->objectForKey("Master Image List"_ns));
    if (!master) {
        master = NSMutableDictionary::dictionaryWithCapacity(NSUInteger(std::max(minCount, 0)));
        baseDict->setObject(master, "Master Image List"_ns);
    }
    Ref<NSString> key = decimal(photo->key());
    if (master->objectForKey(key)) return;
    auto entry = photo->libraryXMLEntry();
    if (!entry) return;
    entry->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(photo->archiveDate()), "Date"_ns);
    entry->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(photo->modificationDate()), "ModificationDate"_ns);
    master->setObject(entry, key);
}
