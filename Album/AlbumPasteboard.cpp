// Album: the dictionary that describes an album and its visible photos on the pasteboard.
#include "Album/Album.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSValue.h"

namespace {

Ref<NSString> yesNo(bool on) { return on ? "YES"_ns : "NO"_ns; }

void setIfAny(const Ref<NSMutableDictionary> &d, const id &value, const char *key) {
    if (value) d->setObject(value, NSString::stringWithUTF8String(key));
}

}  // namespace

Ref<NSDictionary> Album::pasteboardRepresentation() {
    auto d = NSMutableDictionary::dictionary();
    std::vector<Key> visible = visiblePhotoKeys();
    d->setObject(NSNumber::numberWithUnsignedInt(mKey), "AlbumId"_ns);
    setIfAny(d, name(), "AlbumName");
    setIfAny(d, albumType(), "Album Type");
    setIfAny(d, uid(), "guid");
    d->setObject(NSNumber::numberWithInt(int32_t(visible.size())), "PhotoCount"_ns);
    setIfAny(d, slideshowPlaylistName(), "Playlist");
    setIfAny(d, slideshowSongPath(), "SongPath");
    d->setObject(NSNumber::numberWithBool(backgroundMusicEnabled()), "PlayMusic"_ns);
    d->setObject(yesNo(repeatSlideShow()), "RepeatSlideShow"_ns);
    d->setObject(NSNumber::numberWithInt(secondsPerSlide()), "SecondsPerSlide"_ns);
    d->setObject(yesNo(slideShowUseTitles()), "SlideShowUseTitles"_ns);
    setIfAny(d, slideShowTransitionName(), "TransitionName");
    setIfAny(d, slideshowTransitionIdentifier(), "TransitionID");
    d->setObject(NSNumber::numberWithInt(slideShowTransitionDirection()), "TransitionDirection"_ns);
    d->setObject(NSNumber::numberWithFloat(slideShowTransitionSpeed()), "TransitionSpeed"_ns);
    auto records = NSMutableArray::array();
    if (mDB) mDB->beginTransaction();
    for (Key k : visible) {
        KRPhotoInfo *photo = mDB ? mDB->photoForKey(k) : nullptr;
        if (!photo) continue;
        auto entry = NSMutableDictionary::dictionary();
        photo->writeLibraryXMLEntry(entry);
        entry->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(photo->archiveDate()), "Date"_ns);
        records->addObject(entry);
    }
    if (mDB) mDB->endTransaction();
    d->setObject(records, "ImageRecs"_ns);
    return d;
}
