// The slideshow engine as albums see it: its transition identifiers turned
// into the older ones and back. The slideshow folder installs the engine at
// start-up; without one the built-in name tables answer.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <vector>

class Album;
class ImageDB;
class KRPhotoInfo;

class AlbumSlideshowEngine {
public:
    virtual ~AlbumSlideshowEngine() = default;
    virtual Ref<NSString> oldTransitionIDFromXylaraTransitionID(const Ref<NSString> &) { return nullptr; }
    virtual Ref<NSString> oldTransitionIDToXylaraTransitionID(const Ref<NSString> &) { return nullptr; }

    // -- A slideshow album's themed show (the document is the engine's own
    // object; it posts "SlideContentsChanged" when its contents change).
    // Made from the stored dictionary (its photos fitted again to the album
    // with reconfigurePhotos), or new for an album; nil without an engine.
    virtual id slideshowWithDictionary(const Ref<NSDictionary> &, ImageDB *, Album *, bool reconfigurePhotos) {
        return nullptr;
    }
    virtual id newSlideshowForAlbum(Album *) { return nullptr; }
    virtual Ref<NSDictionary> encodeSlideshow(const id &) { return nullptr; }
    virtual void updateTitle(const id &) {}
    virtual void setDirty(const id &, bool) {}
    virtual void addPhoto(const id &, KRPhotoInfo *) {}
    virtual void addPhotos(const id &, const std::vector<KRPhotoInfo *> &) {}
    virtual void removePhoto(const id &, KRPhotoInfo *) {}
    virtual void removePhotos(const id &, const std::vector<KRPhotoInfo *> &) {}
    virtual void photoImageChanged(const id &, KRPhotoInfo *) {}
    virtual void photoChanged(const id &, KRPhotoInfo *) {}
    virtual void photoPropertiesChanged(const id &, KRPhotoInfo *) {}
    // The show's photos in its order.
    virtual std::vector<uint32_t> photoList(const id &) { return {}; }
};

// The installed engine (never null: the built-in tables when none is installed).
AlbumSlideshowEngine &AlbumSlideshow();
void AlbumSetSlideshowEngine(AlbumSlideshowEngine *engine);
// Whether an engine is installed (the built-in tables answer otherwise).
bool AlbumSlideshowEngineInstalled();
// The built-in tables' engine (the one table of the transition name maps).
AlbumSlideshowEngine &AlbumBuiltInSlideshowEngine();

class Album;
struct AlbumXMLAlbum;
// The comments and slideshow values the export file shows for an album; the
// settings album (the library album for the library and predefined albums)
// gives the seconds, song or playlist and transition of the album end.
void AlbumExportSlideshowValues(AlbumXMLAlbum &entry, const Album &album, const Album &settings);

// The float value of a dictionary's entry (a number or a text); 0 when the
// key is absent or holds another kind of value.
float KRDictionaryFloatForKey(const Ref<NSDictionary> &dictionary, const Ref<NSString> &key);
