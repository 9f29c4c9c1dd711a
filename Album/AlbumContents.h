// What an album shows of its photos: the visibility rules (record
// visibility, the library view, user-hidden photos and their event's
// override, already-imported photos) over the facts read from each photo,
// and the two process-wide switches that take part in them.
#pragma once

#include "Key/KeyMgr.h"

#include <cstdint>
#include <vector>

class KRPhotoInfo;

// The groups whose albums show only photos the library view shows
// (library, predefined, last import, search results, trash, recent, shelf,
// all events, people, places).
inline constexpr uint64_t kLibraryViewGroups = 0x7610603;

// What the visibility rules and the counts read of one photo.
struct AlbumPhotoFacts {
    Key key = 0;
    bool visible = true;
    bool showInLibrary = true;
    bool userHidden = false;
    bool eventRevealsHidden = false;  // its event shows its hidden photos
    bool alreadyImported = false;
    bool movie = false;
    Key eventKey = 0;
    Key stackKey = 0;
};

// The facts of a photo of the library (a null photo: not visible, key 0).
AlbumPhotoFacts AlbumPhotoFactsOf(KRPhotoInfo *photo);

// Process-wide: show user-hidden photos; hide photos already imported.
void AlbumSetShowUserHidden(bool show);
bool AlbumShowsUserHidden();
void AlbumSetHideImportedPhotos(bool hide);
bool AlbumHidesImportedPhotos();

// Mode of the visible-photo readers: 0 follows the show-user-hidden switch,
// 1 shows user-hidden photos, any other value hides them.
bool AlbumModeShowsUserHidden(int32_t mode);

// Whether one photo is visible in an album under a mode. `inLibraryView`:
// the album (or the album it stands for) is one of kLibraryViewGroups.
// `eventOverride`: an event that shows its hidden photos reveals them.
bool AlbumPhotoIsVisible(const AlbumPhotoFacts &photo, int32_t mode, bool inLibraryView, bool eventOverride = true);
