// The media browser framework: media objects (songs, pictures) in media
// groups (folders, playlists, albums) that media managers load, and the
// browser view that shows the groups of its managers its delegate lets it
// show, and keeps a selected group and object.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

inline constexpr NSStringConstant TBMediaObjectDurationAttribute{"TBMediaObjectDurationAttribute"};
// Media types, or-ed together for a browser view: songs, pictures, and the
// view's own picture browser (the view lays out the pictures of a group).
enum : int { TBMediaTypeAudio = 1, TBMediaTypeImage = 2, TBMediaTypeOwnImageBrowser = 256 };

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
    // The kind of source the group stands for (0: none given); each
    // application whose media a manager reads has a range of its own.
    int groupType() const { return mGroupType; }
    void setGroupType(int type) { mGroupType = type; }
    // Whether the group or a group below it holds an object.
    bool holdsMediaObjects() const;
    void addMediaObject(const Ref<TBMediaObject> &object) { mObjects->addObject(object); }
    void addChildGroup(const Ref<TBMediaGroup> &group) { mChildren->addObject(group); }

private:
    Ref<NSString> mName, mID;
    Ref<NSURL> mURL;
    int mGroupType = 0;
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
    virtual Ref<NSString> mediaBrowserViewDisplayNameForMediaGroup(TBMediaBrowserView *view, TBMediaGroup *group) {
        return nullptr;
    }
    // Whether a group of the view's managers is shown (every group by default).
    virtual bool mediaBrowserViewShouldDisplayMediaGroup(TBMediaBrowserView *view, TBMediaGroup *group) { return true; }
};

// The browser view. Made without media types it reads no manager (the
// slideshow's music choice keeps only its selection); made with them it
// reads the framework's managers of those types.
class TBMediaBrowserView : public NSView {
    KR_DECLARE_CLASS(TBMediaBrowserView, NSView)
public:
    TBMediaBrowserView() = default;
    TBMediaBrowserView(NSRect frame, int mediaTypes);
    int mediaTypes() const { return mMediaTypes; }
    // The managers whose groups the view shows.
    Ref<NSArray> mediaManagers() const { return mManagers; }
    void setMediaManagers(const Ref<NSArray> &managers) { mManagers = managers ? managers : NSArray::array(); }
    // The top groups of the managers the delegate lets the view show.
    Ref<NSArray> displayedMediaGroups();
    // Whether a shown group holds an object.
    bool showsMediaObjects();
    // Whether a manager of the view is still loading.
    bool isLoading() const;
    // The search text the shown objects are filtered by ("" shows all).
    Ref<NSString> filterString() const { return mFilter; }
    void setFilterString(const Ref<NSString> &filter) { mFilter = filter ? filter : ""_ns; }
    // Shows the pictures of the selected group in the view's own browser.
    void displayImageBrowser() { mShowsImageBrowser = true; }
    bool showsImageBrowser() const { return mShowsImageBrowser; }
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
    int mMediaTypes = 0;
    Ref<NSArray> mManagers = NSArray::array();
    Ref<NSString> mFilter = ""_ns;
    bool mShowsImageBrowser = false;
    Ref<TBMediaGroup> mGroup;
    Ref<TBMediaObject> mObject;
};
