// NSMetadataQuery: the desktop search. No system-wide metadata index is kept
// here: a query walks its search scopes (the user's home folder by default)
// on a thread of its own and reports the items whose attributes pass its
// predicate. An item's kind comes from the kinds the program registers (a
// kind is a name and a test of a file or folder); items of no registered
// kind have none. The walk never follows a link, skips hidden names, does
// not descend into an item of a registered kind, and stops at a depth and a
// folder budget, so a query always ends.
//
// Results and notifications belong to the main run loop: the query posts
// NSMetadataQueryDidStartGatheringNotification, then
// NSMetadataQueryGatheringProgressNotification as items arrive, and
// NSMetadataQueryDidFinishGatheringNotification once the walk has ended.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSPredicate.h"

#include <atomic>
#include <functional>
#include <memory>

extern const Ref<NSString> NSMetadataItemPathKey;  // "kMDItemPath"
extern const Ref<NSString> NSMetadataItemKindKey;  // "kMDItemKind"
extern const Ref<NSString> NSMetadataItemDisplayNameKey;  // "kMDItemDisplayName"
extern const Ref<NSString> NSMetadataQueryUserHomeScope;
extern const Ref<NSString> NSMetadataQueryDidStartGatheringNotification;
extern const Ref<NSString> NSMetadataQueryGatheringProgressNotification;
extern const Ref<NSString> NSMetadataQueryDidFinishGatheringNotification;

class NSMetadataItem : public NSObject, public KRKeyValueSource {
    KR_DECLARE_CLASS(NSMetadataItem, NSObject)
public:
    NSMetadataItem() = default;
    NSMetadataItem(Ref<NSString> path, Ref<NSString> kind) : mPath(std::move(path)), mKind(std::move(kind)) {}
    // kMDItemPath, kMDItemKind, kMDItemDisplayName; nil for other attributes.
    id valueForAttribute(const Ref<NSString> &attribute) const;
    id valueForKey(const Ref<NSString> &key) const override { return valueForAttribute(key); }

private:
    Ref<NSString> mPath, mKind;
};

class NSMetadataQuery : public NSObject {
    KR_DECLARE_CLASS(NSMetadataQuery, NSObject)
public:
    // A kind's test gets the item's path and whether it is a folder.
    using KindTest = std::function<bool(const Ref<NSString> &path, bool isFolder)>;
    // Registers (or replaces) a kind; the tests run on the query's thread.
    static void registerItemKind(const Ref<NSString> &kind, KindTest test);
    static void unregisterItemKind(const Ref<NSString> &kind);
    static bool isItemKindRegistered(const Ref<NSString> &kind);
    // The registered kind of an item, or nil.
    static Ref<NSString> kindOfItemAtPath(const Ref<NSString> &path, bool isFolder);

    NSMetadataQuery() = default;
    ~NSMetadataQuery() override;

    void setPredicate(const Ref<NSPredicate> &predicate) { mPredicate = predicate; }
    Ref<NSPredicate> predicate() const { return mPredicate; }
    // Folder paths, or NSMetadataQueryUserHomeScope (the default).
    void setSearchScopes(const Ref<NSArray> &scopes) { mScopes = scopes; }
    Ref<NSArray> searchScopes() const { return mScopes; }

    // Starts gathering; false when already started or without a predicate.
    bool startQuery();
    // Ends the query: the walk stops, no notification follows.
    void stopQuery();
    bool isStarted() const { return mStarted; }
    bool isGathering() const { return mGathering; }
    bool isStopped() const { return mStopped; }
    // The items found so far (main thread), in the order they were found.
    Ref<NSArray> results() const { return NSArray::arrayWithArray(mResults); }
    NSUInteger resultCount() const { return mResults->count(); }

    // Walk limits (tests make them small).
    void setWalkLimits(int maxDepth, int maxFolders);

private:
    struct Walk;
    void deliver(const Ref<NSArray> &items, bool finished);

    Ref<NSPredicate> mPredicate;
    Ref<NSArray> mScopes;
    Ref<NSMutableArray> mResults = NSMutableArray::array();
    std::shared_ptr<std::atomic<bool>> mCancel;
    bool mStarted = false, mGathering = false, mStopped = false;
    int mMaxDepth = 12, mMaxFolders = 200000;
};
