#include "SlideShow/KRMusicLibrary.h"

#include "Utils/StringUtil.h"
#include "model/KRImageServices.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

std::atomic<bool> gFolderComputed{false};

struct Slots {
    Ref<TBMediaManager> music, folder, musicMaking;
};
Slots &MediaSlots() {
    static Slots slots;  // set once and kept for the life of the process
    return slots;
}

Ref<NSArray> GroupsOf(TBMediaManager *manager) { return manager ? manager->groups() : NSArray::array(); }

Ref<NSString> PathOf(const Ref<NSURL> &url) { return url ? url->path() : nullptr; }

bool Same(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqual(b); }

template <typename Match>
TBMediaGroup *FindGroup(const Ref<NSArray> &groups, const Match &match) {
    const NSUInteger count = groups ? groups->count() : 0;
    for (NSUInteger i = 0; i < count; ++i) {
        auto *group = kr_cast<TBMediaGroup>(groups->objectAtIndex(i).get());
        if (!group) continue;
        if (match(group)) return group;
        if (TBMediaGroup *inner = FindGroup(group->childGroups(), match)) return inner;
    }
    return nullptr;
}

template <typename Match>
TBMediaObject *FindObjectInGroup(TBMediaGroup *group, const Match &match) {
    Ref<NSArray> objects = group ? group->mediaObjects() : nullptr;
    const NSUInteger count = objects ? objects->count() : 0;
    for (NSUInteger i = 0; i < count; ++i)
        if (auto *object = kr_cast<TBMediaObject>(objects->objectAtIndex(i).get()); object && match(object)) return object;
    return nullptr;
}

template <typename Match>
TBMediaObject *FindObject(const Ref<NSArray> &groups, const Match &match, TBMediaGroup **outGroup) {
    const NSUInteger count = groups ? groups->count() : 0;
    for (NSUInteger i = 0; i < count; ++i) {
        auto *group = kr_cast<TBMediaGroup>(groups->objectAtIndex(i).get());
        if (!group) continue;
        if (TBMediaObject *object = FindObjectInGroup(group, match)) {
            if (outGroup) *outGroup = group;
            return object;
        }
        if (TBMediaObject *object = FindObject(group->childGroups(), match, outGroup)) return object;
    }
    return nullptr;
}

}  // namespace

// -- The built-in folder -----------------------------------------------------------------------

Ref<NSString> KRBuiltInMusicFolderPath() {
    static const Ref<NSString> path = [] {
        Ref<NSBundle> bundle = NSBundle::mainBundle();
        Ref<NSString> resources = bundle ? bundle->resourcePath() : nullptr;
        Ref<NSString> folder = resources ? resources->stringByAppendingPathComponent("Music"_ns) : nullptr;
        gFolderComputed = true;
        return folder;
    }();
    return path;
}

Ref<NSString> KRDefaultSongPath() {
    Ref<NSString> folder = KRBuiltInMusicFolderPath();
    Ref<NSDirectoryEnumerator> items = folder ? NSFileManager::defaultManager()->enumeratorAtPath(folder) : nullptr;
    auto first = items ? kr_cast<NSString>(items->nextObject()) : nullptr;
    return first ? folder->stringByAppendingPathComponent(first) : nullptr;
}

Ref<NSString> KRDefaultPlaylistName() { return KRBuiltInMusicFolderPath(); }

bool KRIsBuiltInMusicGroup(TBMediaGroup *group) {
    return group && Same(PathOf(group->URL()), KRBuiltInMusicFolderPath());
}

Ref<NSString> DefaultMediaBrowserDelegate::mediaBrowserViewDisplayNameForMediaGroup(TBMediaBrowserView *,
                                                                                    TBMediaGroup *group) {
    if (!gFolderComputed || !KRIsBuiltInMusicGroup(group)) return nullptr;
    return StringUtil::localizedString("SSBuiltInMusicPlaylistTitle"_ns);
}

Ref<NSString> KRPlaylistIdentifierOfSelection(TBMediaBrowserView *view) {
    TBMediaGroup *group = view ? view->selectedMediaGroup() : nullptr;
    if (!group) return nullptr;
    return KRIsBuiltInMusicGroup(group) ? PathOf(group->URL()) : group->name();
}

// -- Managers ----------------------------------------------------------------------------------

TBMediaManager *KRMusicMediaManager() { return MediaSlots().music.get(); }
TBMediaManager *KRFolderMediaManager() { return MediaSlots().folder.get(); }
TBMediaManager *KRMusicMakingMediaManager() { return MediaSlots().musicMaking.get(); }

void KRSetMusicMediaManagers(TBMediaManager *music, TBMediaManager *folder, TBMediaManager *musicMaking) {
    MediaSlots() = {music, folder, musicMaking};
}

void KRSetUpMediaManagers() {
    if (MediaSlots().music) return;
    TBKestroMediaManager::sharedManager()->setLoadingDisabled(true);
    TBReelixMediaManager::sharedManager()->setLoadingDisabled(true);
    MediaSlots().music = TBSonviaMediaManager::sharedManager();
    MediaSlots().music->performSelector(SEL("loadData"), nullptr, 20.0);
}

void KRLoadMusicMediaManagers() {
    TBMediaManager *managers[] = {TBSonviaMediaManager::sharedManager(), TBFolderMediaManager::sharedManager(),
                                  TBBandhausMediaManager::sharedManager()};
    for (TBMediaManager *manager : managers) {
        manager->loadData();
        while (manager->isLoading()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, 0.0);
        }
    }
}

// -- Songs -------------------------------------------------------------------------------------

uint32_t KRSecondsFromDuration(double seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(seconds);
}

namespace {
double CollectSongs(TBMediaGroup *group, const Ref<NSMutableArray> &paths) {
    double total = 0;
    Ref<NSArray> objects = group->mediaObjects();
    for (NSUInteger i = 0; i < objects->count(); ++i) {
        auto *object = kr_cast<TBMediaObject>(objects->objectAtIndex(i).get());
        if (!object || object->mediaType() != TBMediaTypeAudio) continue;
        if (Ref<NSString> path = PathOf(object->URL())) paths->addObject(path);
        auto duration = kr_cast<NSNumber>(object->attributeForKey(NSString::stringWithUTF8String(TBMediaObjectDurationAttribute.UTF8String())));
        total += KRSecondsFromDuration(duration ? duration->doubleValue() : 0);
    }
    Ref<NSArray> children = group->childGroups();
    for (NSUInteger i = 0; i < children->count(); ++i)
        if (auto *child = kr_cast<TBMediaGroup>(children->objectAtIndex(i).get()))
            total += KRSecondsFromDuration(CollectSongs(child, paths));
    return total;
}
}  // namespace

uint32_t KRCollectSongsOfGroup(TBMediaGroup *group, const Ref<NSMutableArray> &paths) {
    KRLoadMusicMediaManagers();
    if (!group || !paths) return 0;
    return KRSecondsFromDuration(CollectSongs(group, paths));
}

uint32_t KRSongDurationAtPath(const Ref<NSString> &path) {
    return path ? KRSecondsFromDuration(KRImageServices::shared().movieDurationSeconds(path)) : 0;
}

// -- Lookups -----------------------------------------------------------------------------------

TBMediaGroup *KRFindGroupByPath(const Ref<NSArray> &groups, const Ref<NSString> &path) {
    return FindGroup(groups, [&](TBMediaGroup *g) { return Same(PathOf(g->URL()), path); });
}
TBMediaGroup *KRFindGroupByName(const Ref<NSArray> &groups, const Ref<NSString> &name) {
    return FindGroup(groups, [&](TBMediaGroup *g) { return Same(g->name(), name); });
}
TBMediaGroup *KRFindGroupByID(const Ref<NSArray> &groups, const Ref<NSString> &identifier) {
    return FindGroup(groups, [&](TBMediaGroup *g) { return Same(g->ID(), identifier); });
}

TBMediaObject *KRFindObjectInGroupByPath(TBMediaGroup *group, const Ref<NSString> &path) {
    return FindObjectInGroup(group, [&](TBMediaObject *o) { return Same(PathOf(o->URL()), path); });
}

TBMediaObject *KRFindObjectByPath(const Ref<NSArray> &groups, const Ref<NSString> &path, TBMediaGroup **outGroup) {
    return FindObject(groups, [&](TBMediaObject *o) { return Same(PathOf(o->URL()), path); }, outGroup);
}

TBMediaObject *KRFindObjectByID(const Ref<NSArray> &groups, const Ref<NSString> &identifier, TBMediaGroup **outGroup) {
    if (outGroup) *outGroup = nullptr;
    return FindObject(groups, [&](TBMediaObject *o) { return Same(o->ID(), identifier); }, outGroup);
}

TBMediaGroup *KRFindPlaylistGroup(const Ref<NSString> &playlist) {
    if (TBMediaGroup *group = KRFindGroupByPath(GroupsOf(KRFolderMediaManager()), playlist)) return group;
    if (TBMediaGroup *group = KRFindGroupByName(GroupsOf(KRMusicMakingMediaManager()), playlist)) return group;
    return KRFindGroupByName(GroupsOf(KRMusicMediaManager()), playlist);
}

TBMediaGroup *KRFindMusicPlaylistByName(const Ref<NSString> &name) {
    return KRFindGroupByName(GroupsOf(KRMusicMediaManager()), name);
}

TBMediaObject *KRFindSong(const Ref<NSString> &playlist, const Ref<NSString> &songPath, TBMediaGroup **outGroup) {
    if (outGroup) *outGroup = nullptr;
    TBMediaGroup *group = KRFindGroupByName(GroupsOf(KRMusicMediaManager()), playlist);
    if (TBMediaObject *object = KRFindObjectInGroupByPath(group, songPath)) return object;
    return KRFindObjectByPath(GroupsOf(KRMusicMediaManager()), songPath, outGroup);
}

TBMediaObject *KRResolveMediaObject(TBMediaBrowserView *, TBMediaGroup *group, TBMediaObject *object,
                                    TBMediaGroup **outGroup) {
    if (outGroup) *outGroup = nullptr;
    if (!object) return nullptr;
    if (group && group->mediaObjects()->containsObject(id(object))) return object;
    return KRFindObjectByID(GroupsOf(KRMusicMediaManager()), object->ID(), outGroup);
}

void KRSelectMediaObject(TBMediaBrowserView *view, TBMediaGroup *group, TBMediaObject *object) {
    if (!view) return;
    TBMediaGroup *holder = nullptr;
    TBMediaObject *resolved = KRResolveMediaObject(view, group, object, &holder);
    view->selectMediaGroup(holder ? holder : group, false);
    view->selectMediaObject(resolved, false);
}

void KRSelectSong(TBMediaBrowserView *view, const Ref<NSString> &playlist, const Ref<NSString> &songPath) {
    TBMediaGroup *group = KRFindPlaylistGroup(playlist);
    TBMediaObject *object = KRFindObjectInGroupByPath(group, songPath);
    if (!group || !object) {
        for (TBMediaManager *manager : {KRMusicMediaManager(), KRMusicMakingMediaManager(), KRFolderMediaManager()}) {
            TBMediaGroup *holder = nullptr;
            if ((object = KRFindObjectByPath(GroupsOf(manager), songPath, &holder))) {
                group = holder;
                break;
            }
        }
    }
    KRSelectMediaObject(view, group, object);
}
