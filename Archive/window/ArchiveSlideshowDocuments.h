// ArchiveSlideshowDocuments: the slideshow documents the library window asks
// the program for: a slideshow album's saved show, a person's slideshow
// settings, and a new instant show of photos. While none is installed no
// document is made.
#pragma once

#include "Key/KeyMgr.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class Album;
class ImageDB;
class KRPhotoList;
class SlideshowAlbum;

class ArchiveSlideshowDocuments {
public:
    virtual ~ArchiveSlideshowDocuments() = default;
    // The album's saved show (nil when it has none).
    virtual id savedSlideshow(SlideshowAlbum *album) = 0;
    // The settings object of a slideshow of a person of the library (its face key).
    virtual id personSettings(ImageDB *db, Key personKey) = 0;
    // A new show of the photos of the album (the list stays the caller's),
    // under the title, its settings kept by the settings object.
    virtual id newSlideshow(Album *album, const id &settings, const KRPhotoList *photos,
                            const Ref<NSString> &title) = 0;
};

void ArchiveSlideshowDocumentsSetShared(ArchiveSlideshowDocuments *documents);  // not owned
ArchiveSlideshowDocuments *ArchiveSlideshowDocumentsShared();
