// Operations of single tables beyond the generated record code: join
// membership (keywords and albums of photos, GPS tracks of events), the
// ordered photo membership of albums, the deletion checks and the built-in
// action groups.
#pragma once

#include "SqDB/Generated/SqRecords.h"

// ---- photos (KeywordsPhotosJoin, AlbumsPhotosJoin) ----
inline constexpr uint32_t kSqPhotoInfoKeywordsBit = 0x4000000;
bool SqPhotoInfoAddKeyword(SqPhotoInfo *photo, SqKeyword *keyword);
void SqPhotoInfoAddKeywordsToNewPhoto(SqPhotoInfo *photo, const std::vector<SqKeyword *> &keywords);
bool SqPhotoInfoRemoveKeyword(SqPhotoInfo *photo, SqKeyword *keyword);
bool SqPhotoInfoRemoveAllKeywords(SqPhotoInfo *photo);
int SqPhotoInfoKeywordKeys(SqPhotoInfo *photo, KeyList &keys);
void SqPhotoInfoKeywords(SqPhotoInfo *photo, std::vector<SqKeyword *> &keywords);
bool SqPhotoInfoHasKeyword(SqPhotoInfo *photo, SqKeyword *keyword);
bool SqPhotoInfoAddAlbum(SqPhotoInfo *photo, SqAlbum *album);
bool SqPhotoInfoRemoveAlbum(SqPhotoInfo *photo, SqAlbum *album);
// Both mark every album that held the photo changed before its rows go.
// True when rows went:
bool SqPhotoInfoRemoveAllAlbums(SqPhotoInfo *photo);
// True when the delete ran (also for a photo in no album):
bool SqPhotoInfoRemoveFromAllAlbums(SqPhotoInfo *photo);
int SqPhotoInfoAlbumKeys(SqPhotoInfo *photo, KeyList &keys);
void SqPhotoInfoAlbums(SqPhotoInfo *photo, std::vector<SqAlbum *> &albums);
bool SqPhotoInfoHasAlbum(SqPhotoInfo *photo, SqAlbum *album);
void SqPhotoInfoPhotoActions(SqPhotoInfo *photo, std::vector<SqPhotoAction *> &actions);

// ---- keywords ----
bool SqKeywordHasPhoto(SqKeyword *keyword, SqPhotoInfo *photo);
bool SqKeywordAddPhoto(SqKeyword *keyword, SqPhotoInfo *photo);
bool SqKeywordRemovePhoto(SqKeyword *keyword, SqPhotoInfo *photo);
bool SqKeywordRemoveAllPhotos(SqKeyword *keyword);
int SqKeywordPhotoKeys(SqKeyword *keyword, KeyList &keys);
void SqKeywordPhotos(SqKeyword *keyword, std::vector<SqPhotoInfo *> &photos);

// ---- files ----
bool SqFileInfoIsReferenced(SqFileInfo *fileInfo);

// ---- events (GpsTracksEventsJoin) ----
inline constexpr uint32_t kSqEventGpsTracksBit = 0x200000;
void SqEventPhotoInfos(SqEvent *event, std::vector<SqPhotoInfo *> &photos);
bool SqEventHasGpsTrack(SqEvent *event, SqGpsTrack *track);
int SqEventGpsTrackKeys(SqEvent *event, KeyList &keys);
void SqEventGpsTracks(SqEvent *event, std::vector<SqGpsTrack *> &tracks);
bool SqEventAddGpsTrack(SqEvent *event, SqGpsTrack *track);
bool SqEventRemoveAllGpsTracks(SqEvent *event);

// ---- GPS tracks (the track's side of GpsTracksEventsJoin; changes mark the event) ----
bool SqGpsTrackHasEvent(SqGpsTrack *track, SqEvent *event);
bool SqGpsTrackAddEvent(SqGpsTrack *track, SqEvent *event);        // true when a link row was added
bool SqGpsTrackRemoveEvent(SqGpsTrack *track, SqEvent *event);     // true when exactly one row went
bool SqGpsTrackRemoveAllEvents(SqGpsTrack *track);                 // true when rows went
int SqGpsTrackEventKeys(SqGpsTrack *track, KeyList &keys);
void SqGpsTrackEvents(SqGpsTrack *track, std::vector<SqEvent *> &events);

// ---- places and user places (lookups of the records that refer to them) ----
// Each leaves the vector untouched for a detached record or a wrong tag.
#define SQ_PLACE_LOOKUPS(Column)                                                        \
    void SqPlacePhotoInfosWhere##Column(SqPlace *place, std::vector<SqPhotoInfo *> &records); \
    void SqPlaceEventsWhere##Column(SqPlace *place, std::vector<SqEvent *> &records);         \
    void SqPlaceUserPlacesWhere##Column(SqPlace *place, std::vector<SqUserPlace *> &records);
SQ_PLACE_LOOKUPS(Ocean)
SQ_PLACE_LOOKUPS(Country)
SQ_PLACE_LOOKUPS(Province)
SQ_PLACE_LOOKUPS(County)
SQ_PLACE_LOOKUPS(City)
SQ_PLACE_LOOKUPS(Neighborhood)
SQ_PLACE_LOOKUPS(Aoi)
SQ_PLACE_LOOKUPS(Poi)
#undef SQ_PLACE_LOOKUPS
void SqPlacePlacesWhereParent(SqPlace *place, std::vector<SqPlace *> &records);
void SqPlacePlaceNamesWherePlace(SqPlace *place, std::vector<SqPlaceName *> &records);
void SqUserPlacePhotoInfosWhereNamedPlace(SqUserPlace *userPlace, std::vector<SqPhotoInfo *> &records);
void SqUserPlaceEventsWhereNamedPlace(SqUserPlace *userPlace, std::vector<SqEvent *> &records);

// ---- albums (ordered AlbumsPhotosJoin) ----
inline constexpr uint32_t kSqAlbumPhotosBit = 0x4000;
// The `after` argument of the placing operations: null puts the photo first,
// kSqAlbumPlaceLast last, a photo of the album right after that photo.
inline SqPhotoInfo *const kSqAlbumPlaceLast = reinterpret_cast<SqPhotoInfo *>(~(uintptr_t)0);
bool SqAlbumHasPhoto(SqAlbum *album, SqPhotoInfo *photo);
int SqAlbumPhotoKeys(SqAlbum *album, KeyList &keys, bool ordered);
void SqAlbumPhotoInfos(SqAlbum *album, std::vector<SqPhotoInfo *> &photos, bool ordered);
bool SqAlbumInsertPhotoAfter(SqAlbum *album, SqPhotoInfo *photo, SqPhotoInfo *after);
// The photos placed last in turn, as SqAlbumInsertPhotoAfter(.., kSqAlbumPlaceLast)
// one by one would (members, repeats and other libraries' photos skipped),
// the album's rows read once. False when a write failed.
bool SqAlbumAppendPhotos(SqAlbum *album, const std::vector<SqPhotoInfo *> &photos);
bool SqAlbumMovePhotoAfter(SqAlbum *album, SqPhotoInfo *photo, SqPhotoInfo *after);
bool SqAlbumPlacePhoto(SqAlbum *album, SqPhotoInfo *photo, SqPhotoInfo *after, bool insert);
int SqAlbumRenumberPhotosAfter(SqAlbum *album, uint32_t order);
bool SqAlbumRemovePhoto(SqAlbum *album, SqPhotoInfo *photo);
bool SqAlbumRemoveAllPhotos(SqAlbum *album);
// The photosOrder of a photo in the album (0 when it is not in the album).
uint32_t SqAlbumPhotoOrder(SqAlbum *album, SqPhotoInfo *photo);

// ---- photo actions ----
class ActionMgr {
public:
    // Adds the built-in action groups (action 0 -> group 0, action 10 ->
    // group 1) inside an exclusive transaction (joining the caller's
    // transaction when one is open).
    static void addActionGroupEntriesToSqDB(SqDB *db);
    static bool actionIsReplaceAction(int32_t action);
};
