#include "platform/TambaMediaBrowser/TBMediaBrowser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

KR_DEFINE_CLASS(TBMediaObject, NSObject)
KR_DEFINE_CLASS(TBMediaGroup, NSObject)
KR_DEFINE_CLASS(TBMediaManager, NSObject)
KR_METHODS(TBMediaManager) { cls.addMethod("loadData", &TBMediaManager::loadData); }
KR_DEFINE_CLASS(TBSonviaMediaManager, TBMediaManager)
KR_DEFINE_CLASS(TBFolderMediaManager, TBMediaManager)
KR_DEFINE_CLASS(TBBandhausMediaManager, TBMediaManager)
KR_DEFINE_CLASS(TBKestroMediaManager, TBMediaManager)
KR_DEFINE_CLASS(TBReelixMediaManager, TBMediaManager)
KR_DEFINE_CLASS(TBMediaBrowserView, NSView)

Ref<TBMediaObject> TBMediaObject::objectWithPath(const Ref<NSString> &path, int mediaType,
                                                 const Ref<NSDictionary> &attributes) {
    auto object = makeRef<TBMediaObject>();
    object->mURL = NSURL::fileURLWithPath(path);
    object->mID = path;
    object->mMediaType = mediaType;
    object->mAttributes = attributes;
    return object;
}

id TBMediaObject::attributeForKey(const Ref<NSString> &key) const {
    return mAttributes && key ? mAttributes->objectForKey(key) : nullptr;
}

Ref<TBMediaGroup> TBMediaGroup::groupWithName(const Ref<NSString> &name, const Ref<NSString> &path,
                                              const Ref<NSString> &identifier) {
    auto group = makeRef<TBMediaGroup>();
    group->mName = name;
    group->mURL = NSURL::fileURLWithPath(path);
    group->mID = identifier ? identifier : path;
    return group;
}

bool TBMediaGroup::holdsMediaObjects() const {
    if (mObjects->count() > 0) return true;
    for (const id &child : *mChildren)
        if (auto *group = kr_cast<TBMediaGroup>(child.get()); group && group->holdsMediaObjects()) return true;
    return false;
}

namespace {
// The framework's managers of each media type (loaded by whoever sets
// them up, as the program does its music managers).
struct TypeManagers {
    int type;
    TBMediaManager *(*manager)();
};
const TypeManagers kTypeManagers[] = {
    {TBMediaTypeAudio, []() -> TBMediaManager * { return TBSonviaMediaManager::sharedManager(); }},
    {TBMediaTypeAudio, []() -> TBMediaManager * { return TBFolderMediaManager::sharedManager(); }},
    {TBMediaTypeAudio, []() -> TBMediaManager * { return TBBandhausMediaManager::sharedManager(); }},
    {TBMediaTypeImage, []() -> TBMediaManager * { return TBKestroMediaManager::sharedManager(); }},
};
}  // namespace

TBMediaBrowserView::TBMediaBrowserView(NSRect frame, int mediaTypes) : NSView(frame), mMediaTypes(mediaTypes) {
    Ref<NSMutableArray> managers = NSMutableArray::array();
    for (const TypeManagers &entry : kTypeManagers)
        if (mediaTypes & entry.type) managers->addObject(entry.manager());
    mManagers = managers;
}

Ref<NSArray> TBMediaBrowserView::displayedMediaGroups() {
    Ref<NSMutableArray> shown = NSMutableArray::array();
    for (const id &entry : *mManagers) {
        auto *manager = kr_cast<TBMediaManager>(entry.get());
        Ref<NSArray> groups = manager ? manager->groups() : nullptr;
        for (NSUInteger i = 0; groups && i < groups->count(); ++i) {
            auto *group = kr_cast<TBMediaGroup>(groups->objectAtIndex(i).get());
            if (group && (!mDelegate || mDelegate->mediaBrowserViewShouldDisplayMediaGroup(this, group)))
                shown->addObject(group);
        }
    }
    return shown;
}

bool TBMediaBrowserView::showsMediaObjects() {
    Ref<NSArray> shown = displayedMediaGroups();
    for (const id &entry : *shown)
        if (kr_cast<TBMediaGroup>(entry.get())->holdsMediaObjects()) return true;
    return false;
}

bool TBMediaBrowserView::isLoading() const {
    for (const id &entry : *mManagers)
        if (auto *manager = kr_cast<TBMediaManager>(entry.get()); manager && manager->isLoading()) return true;
    return false;
}

Ref<NSString> TBMediaBrowserView::displayNameForMediaGroup(TBMediaGroup *group) {
    if (!group) return nullptr;
    Ref<NSString> name = mDelegate ? mDelegate->mediaBrowserViewDisplayNameForMediaGroup(this, group) : nullptr;
    return name ? name : group->name();
}

// -- Shared managers ---------------------------------------------------------------------------

namespace {
template <typename Manager>
Manager *Shared() {
    static Ref<Manager> shared = makeRef<Manager>();  // kept for the life of the process
    return shared.get();
}
}  // namespace

TBSonviaMediaManager *TBSonviaMediaManager::sharedManager() { return Shared<TBSonviaMediaManager>(); }
TBFolderMediaManager *TBFolderMediaManager::sharedManager() { return Shared<TBFolderMediaManager>(); }
TBBandhausMediaManager *TBBandhausMediaManager::sharedManager() { return Shared<TBBandhausMediaManager>(); }
TBKestroMediaManager *TBKestroMediaManager::sharedManager() { return Shared<TBKestroMediaManager>(); }
TBReelixMediaManager *TBReelixMediaManager::sharedManager() { return Shared<TBReelixMediaManager>(); }

// -- The user's music folder -------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// Folders deeper than this, and playlists longer, are not read.
constexpr int kMaxDepth = 8;
constexpr size_t kMaxPlaylistEntries = 10000;

Ref<NSString> Str(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool IsSong(const fs::path &path) {
    static const char *const kExtensions[] = {".mp3", ".m4a", ".aac", ".flac", ".wav", ".ogg", ".aif", ".aiff"};
    const std::string ext = Lower(path.extension().string());
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char *e) { return ext == e; });
}

bool IsRegularFile(const fs::path &path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error));
}

Ref<TBMediaObject> Song(const fs::path &path) {
    return TBMediaObject::objectWithPath(Str(path.string()), TBMediaTypeAudio);
}

// A playlist's songs: its lines that are not comments, relative to its folder.
Ref<TBMediaGroup> Playlist(const fs::path &file) {
    Ref<TBMediaGroup> group = TBMediaGroup::groupWithName(Str(file.stem().string()), Str(file.string()));
    std::ifstream in(file);
    std::string line;
    size_t entries = 0;
    while (entries < kMaxPlaylistEntries && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        ++entries;
        fs::path song = fs::path(line).is_absolute() ? fs::path(line) : file.parent_path() / line;
        if (IsSong(song) && IsRegularFile(song)) group->addMediaObject(Song(song));
    }
    return group;
}

// A folder's songs in name order, its folders as child groups; playlists go
// to the manager's list.
Ref<TBMediaGroup> Folder(const fs::path &folder, int depth, std::vector<Ref<TBMediaGroup>> &playlists) {
    Ref<TBMediaGroup> group = TBMediaGroup::groupWithName(Str(folder.filename().string()), Str(folder.string()));
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path &entry : entries) {
        const fs::file_status status = fs::symlink_status(entry, error);
        if (fs::is_directory(status) && depth < kMaxDepth) group->addChildGroup(Folder(entry, depth + 1, playlists));
        else if (fs::is_regular_file(status) && Lower(entry.extension().string()) == ".m3u")
            playlists.push_back(Playlist(entry));
        else if (fs::is_regular_file(status) && IsSong(entry)) group->addMediaObject(Song(entry));
    }
    return group;
}

}  // namespace

Ref<NSString> TBSonviaMediaManager::musicFolderPath() {
    if (const char *music = std::getenv("XDG_MUSIC_DIR"); music && *music) return Str(music);
    const char *home = std::getenv("HOME");
    return home && *home ? Str(std::string(home) + "/Music") : nullptr;
}

void TBSonviaMediaManager::loadData() {
    if (loadingDisabled()) return;
    Ref<NSString> path = musicFolderPath();
    std::error_code error;
    if (!path || !fs::is_directory(path->UTF8String(), error)) {
        setGroups(nullptr);
        return;
    }
    std::vector<Ref<TBMediaGroup>> playlists;
    Ref<NSMutableArray> groups = NSMutableArray::array();
    groups->addObject(Folder(path->UTF8String(), 0, playlists));
    for (const Ref<TBMediaGroup> &playlist : playlists) groups->addObject(playlist);
    setGroups(groups);
}
