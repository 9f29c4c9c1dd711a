// Slideshow music in the media browser: the built-in music folder (the
// default song and playlist), the browser delegate that names its group,
// and lookups of playlists, groups and songs in the media managers.
#pragma once

#include "platform/TambaMediaBrowser/TBMediaBrowser.h"

#include <cstdint>

class DefaultMediaBrowserDelegate : public TBMediaBrowserDelegate {
public:
    // The built-in folder's group gets its own title; nil for others (and
    // for all until the folder's path was first computed).
    Ref<NSString> mediaBrowserViewDisplayNameForMediaGroup(TBMediaBrowserView *view, TBMediaGroup *group) override;
};

// The "Music" folder of the application's resources (computed once).
Ref<NSString> KRBuiltInMusicFolderPath();
// Its first item (nil when the folder is missing or empty).
Ref<NSString> KRDefaultSongPath();
Ref<NSString> KRDefaultPlaylistName();
bool KRIsBuiltInMusicGroup(TBMediaGroup *group);
// A playlist is stored as its group's name, or for the built-in group as its path.
Ref<NSString> KRPlaylistIdentifierOfSelection(TBMediaBrowserView *view);

// The music application's manager goes into its slot (once) and loads 20 s later.
void KRSetUpMediaManagers();
// The process's slots (tests fill them); an empty one has no groups.
TBMediaManager *KRMusicMediaManager();
TBMediaManager *KRFolderMediaManager();
TBMediaManager *KRMusicMakingMediaManager();
void KRSetMusicMediaManagers(TBMediaManager *music, TBMediaManager *folder, TBMediaManager *musicMaking);
// Loads the shared managers, keeping the run loop turning until each is done.
void KRLoadMusicMediaManagers();

// Whole seconds (0 … 4294967295).
uint32_t KRSecondsFromDuration(double seconds);
// Appends the group's songs (its own, then its children's, depth first) and
// answers their total length.
uint32_t KRCollectSongsOfGroup(TBMediaGroup *group, const Ref<NSMutableArray> &paths);
// The song's length (0 for a file that cannot be read).
uint32_t KRSongDurationAtPath(const Ref<NSString> &path);

// Depth-first searches, each group before its children.
TBMediaGroup *KRFindGroupByPath(const Ref<NSArray> &groups, const Ref<NSString> &path);
TBMediaGroup *KRFindGroupByName(const Ref<NSArray> &groups, const Ref<NSString> &name);
TBMediaGroup *KRFindGroupByID(const Ref<NSArray> &groups, const Ref<NSString> &identifier);
TBMediaObject *KRFindObjectInGroupByPath(TBMediaGroup *group, const Ref<NSString> &path);
TBMediaObject *KRFindObjectByPath(const Ref<NSArray> &groups, const Ref<NSString> &path, TBMediaGroup **outGroup);
TBMediaObject *KRFindObjectByID(const Ref<NSArray> &groups, const Ref<NSString> &identifier, TBMediaGroup **outGroup);
TBMediaGroup *KRFindPlaylistGroup(const Ref<NSString> &playlist);
TBMediaGroup *KRFindMusicPlaylistByName(const Ref<NSString> &name);
TBMediaObject *KRFindSong(const Ref<NSString> &playlist, const Ref<NSString> &songPath, TBMediaGroup **outGroup);
TBMediaObject *KRResolveMediaObject(TBMediaBrowserView *view, TBMediaGroup *group, TBMediaObject *object,
                                    TBMediaGroup **outGroup);
void KRSelectMediaObject(TBMediaBrowserView *view, TBMediaGroup *group, TBMediaObject *object);
void KRSelectSong(TBMediaBrowserView *view, const Ref<NSString> &playlist, const Ref<NSString> &songPath);
