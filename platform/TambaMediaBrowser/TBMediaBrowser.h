// The media browser framework: media objects (songs) in media groups
// (folders, playlists) that media managers load, and the browser view that
// shows them and keeps a selected group and object.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

inline constexpr NSStringConstant TBMediaObjectDurationAttribute{"TBMediaObjectDurationAttribute"};
enum : int { TBMediaTypeAudio = 1 };

class TBMediaObject : public NSObject {
    KR_DECLARE_CLASS(TBMediaObject, NSObject)
public:
    TBMediaObject() = default;
    static Ref<TBMediaObject> objectWithPath(const Ref<NSString> &path, int mediaType,
                                             const Ref<NSDictionary> &attributes = nullptr);
    Ref<NSURL> URL() const { return mURL; }
    Ref<NSString> ID() const { return mID; }
    int mediaType() const { return mMediaType; }
    id attributeForKey(const Ref<NSString> &key) const;

private:
    Ref<NSURL> mURL;
    Ref<NSString> mID;
    int mMediaType = 0;
    Ref<NSDictionary> mAttributes;
};

class TBMediaGroup : public NSObject {
    KR_DECLARE_CLASS(TBMediaGroup, NSObject)
public:
    TBMediaGroup() = default;
    // The identifier is the path when none is given.
    static Ref<TBMediaGroup> groupWithName(const Ref<NSString> &name, const Ref<NSString> &path,
                                           const Ref<NSString> &identifier = nullptr);
    Ref<NSString> name() const { return mName; }
    Ref<NSString> ID() const { return mID; }
    Ref<NSURL> URL() const { return mURL; }
    Ref<NSArray> mediaObjects() const { return mObjects; }
    Ref<NSArray> childGroups() const { return mChildren; }
    void addMediaObject(const Ref<TBMediaObject> &object) { mObjects->addObject(object); }
    void addChildGroup(const Ref<TBMediaGroup> &group) { mChildren->addObject(group); }

private:
    Ref<NSString> mName, mID;
    Ref<NSURL> mURL;
    Ref<NSMutableArray> mObjects = NSMutableArray::array();
    Ref<NSMutableArray> mChildren = NSMutableArray::array();
};

// Loads groups of one source; `groups` is empty until loaded.
class TBMediaManager : public NSObject {
    KR_DECLARE_CLASS(TBMediaManager, NSObject)
public:
    TBMediaManager() = default;
    virtual void loadData() {}
    virtual bool isLoading() const { return false; }
    void setLoadingDisabled(bool flag) { mLoadingDisabled = flag; }
    bool loadingDisabled() const { return mLoadingDisabled; }
    Ref<NSArray> groups() const { return mGroups; }
    void setGroups(const Ref<NSArray> &groups) { mGroups = groups ? groups : NSArray::array(); }

private:
    Ref<NSArray> mGroups = NSArray::array();
    bool mLoadingDisabled = false;
};

// The music application's songs: the user's music folder ($XDG_MUSIC_DIR,
// else ~/Music) as a group of its songs with a child group per folder
// below it, and one group per .m3u playlist found there.
class TBSonviaMediaManager : public TBMediaManager {
    KR_DECLARE_CLASS(TBSonviaMediaManager, TBMediaManager)
public:
    TBSonviaMediaManager() = default;
    static TBSonviaMediaManager *sharedManager();
    void loadData() override;
    static Ref<NSString> musicFolderPath();
};
// Folders of songs added to the browser.
class TBFolderMediaManager : public TBMediaManager {
    KR_DECLARE_CLASS(TBFolderMediaManager, TBMediaManager)
public:
    TBFolderMediaManager() = default;
    static TBFolderMediaManager *sharedManager();
};
// The music-making application's songs (none on this system).
class TBBandhausMediaManager : public TBMediaManager {
    KR_DECLARE_CLASS(TBBandhausMediaManager, TBMediaManager)
public:
    TBBandhausMediaManager() = default;
    static TBBandhausMediaManager *sharedManager();
};
// The photo and movie applications' media (none on this system).
class TBKestroMediaManager : public TBMediaManager {
    KR_DECLARE_CLASS(TBKestroMediaManager, TBMediaManager)
public:
    TBKestroMediaManager() = default;
    static TBKestroMediaManager *sharedManager();
};
class TBReelixMediaManager : public TBMediaManager {
    KR_DECLARE_CLASS(TBReelixMediaManager, TBMediaManager)
public:
    TBReelixMediaManager() = default;
    static TBReelixMediaManager *sharedManager();
};

class TBMediaBrowserView;
class TBMediaBrowserDelegate {
public:
    virtual ~TBMediaBrowserDelegate() = default;
    // The name shown for a group (nil: the group's own).
    virtual Ref<NSString> mediaBrowserViewDisplayNameForMediaGroup(TBMediaBrowserView *view, TBMediaGroup *group) = 0;
};

class TBMediaBrowserView : public NSObject {
    KR_DECLARE_CLASS(TBMediaBrowserView, NSObject)
public:
    TBMediaBrowserView() = default;
    void setDelegate(TBMediaBrowserDelegate *delegate) { mDelegate = delegate; }
    TBMediaBrowserDelegate *delegate() const { return mDelegate; }
    // The delegate's name for a group, else its own.
    Ref<NSString> displayNameForMediaGroup(TBMediaGroup *group);
    TBMediaGroup *selectedMediaGroup() const { return mGroup.get(); }
    TBMediaObject *selectedMediaObject() const { return mObject.get(); }
    // One group and one object are selected at a time here.
    void selectMediaGroup(TBMediaGroup *group, bool byExtendingSelection) { mGroup = group; mObject = nullptr; }
    void selectMediaObject(TBMediaObject *object, bool byExtendingSelection) { mObject = object; }

private:
    TBMediaBrowserDelegate *mDelegate = nullptr;
    Ref<TBMediaGroup> mGroup;
    Ref<TBMediaObject> mObject;
};
