// The library window's slideshow documents as the program makes them: a
// slideshow album's saved show read from its stored dictionary, a person's
// settings in the face database, and new instant shows whose settings
// (the album's attributes, an event's or a person's) live as long as the show.
#pragma once

#include "Archive/window/ArchiveSlideshowDocuments.h"

class ProgramSlideshowDocuments : public ArchiveSlideshowDocuments {
public:
    id savedSlideshow(SlideshowAlbum *album) override;
    id personSettings(ImageDB *db, Key personKey) override;
    id newSlideshow(Album *album, const id &settings, const KRPhotoList *photos, const Ref<NSString> &title) override;
};

void ProgramInstallSlideshowDocuments();
