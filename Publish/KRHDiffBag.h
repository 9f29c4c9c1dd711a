// KRHDiffBag: per resource (a photo, keyed by its local identifier) what
// changed locally and what changed on the web service since the last sync.
//
// A resolve policy rewrites one-sided and conflicting changes into the form the
// album's role needs (a subscription mirrors the service, a publication the
// library, a two-way sync merges). syncTasks turns the links into thirteen
// task lists; diffTaskEnumerator walks them as one ordered stream of (task
// kind, identifier) pairs.
//
// The bag has no lock: one thread at a time uses it (the sync worker during a
// sync, the album's thread between syncs).
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSValue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Change states of either side of a link.
inline constexpr NSInteger KRHDiffStateNone = 0;
inline constexpr NSInteger KRHDiffStateAdded = 1;
inline constexpr NSInteger KRHDiffStateModifiedFull = 2;
inline constexpr NSInteger KRHDiffStateModifiedOriginal = 3;
inline constexpr NSInteger KRHDiffStateModifiedContent = 4;
inline constexpr NSInteger KRHDiffStateModifiedProperties = 5;
inline constexpr NSInteger KRHDiffStateUpdatedPreview = 6;
inline constexpr NSInteger KRHDiffStateUpdatedFull = 7;
inline constexpr NSInteger KRHDiffStateDeleted = 8;

// Resolve policies (bit 0: local wins conflicts; bit 1: local content changes
// and deletions beat distant property changes and modifications).
inline constexpr NSInteger KRHDiffResolveDistantIsTruth = 0;
inline constexpr NSInteger KRHDiffResolveLocalIsTruth = 1;
inline constexpr NSInteger KRHDiffResolveTwoWay = 2;
inline constexpr NSInteger KRHDiffResolveTwoWayLocalWins = 3;

// Task kinds of the enumeration; 9, 11 and 13 are markers whose identifier is
// the boolean true.
inline constexpr NSInteger KRHDiffTaskLocalDelete = 2;
inline constexpr NSInteger KRHDiffTaskDistantDelete = 3;
inline constexpr NSInteger KRHDiffTaskDistantCreate = 4;
inline constexpr NSInteger KRHDiffTaskUploadMetadata = 5;
inline constexpr NSInteger KRHDiffTaskUploadPreview = 6;
inline constexpr NSInteger KRHDiffTaskRefreshPreview = 7;
inline constexpr NSInteger KRHDiffTaskRefreshFull = 8;
inline constexpr NSInteger KRHDiffTaskOverlayMarker = 9;
inline constexpr NSInteger KRHDiffTaskDownloadPreview = 10;
inline constexpr NSInteger KRHDiffTaskUpdateOpening = 11;
inline constexpr NSInteger KRHDiffTaskUpdate = 12;
inline constexpr NSInteger KRHDiffTaskUpdateClosing = 13;
inline constexpr NSInteger KRHDiffTaskUploadFull = 14;
inline constexpr NSInteger KRHDiffTaskUploadOriginal = 15;
inline constexpr NSInteger KRHDiffTaskDownloadFull = 16;
inline constexpr NSInteger KRHDiffTaskDownloadOriginal = 17;

// Keys of the task dictionary.
inline constexpr NSStringConstant KRHDiffDistantIDsToDelete{"KRHDiffDistantIDsToDelete"};
inline constexpr NSStringConstant KRHDiffLocalIDsToDelete{"KRHDiffLocalIDsToDelete"};
inline constexpr NSStringConstant KRHDiffDistantIDsToCreate{"KRHDiffDistantIDsToCreate"};
inline constexpr NSStringConstant KRHDiffIDsToUploadMetadata{"KRHDiffIDsToUploadMetadata"};
inline constexpr NSStringConstant KRHDiffIDsToUploadPreview{"KRHDiffIDsToUploadPreview"};
inline constexpr NSStringConstant KRHDiffIDsToRefreshPreview{"KRHDiffIDsToRefreshPreview"};
inline constexpr NSStringConstant KRHDiffIDsToUploadFull{"KRHDiffIDsToUploadFull"};
inline constexpr NSStringConstant KRHDiffIDsToRefreshFull{"KRHDiffIDsToRefreshFull"};
inline constexpr NSStringConstant KRHDiffIDsToUploadOriginal{"KRHDiffIDsToUploadOriginal"};
inline constexpr NSStringConstant KRHDiffIDsToUpdate{"KRHDiffIDsToUpdate"};
inline constexpr NSStringConstant KRHDiffIDsToDownloadPreview{"KRHDiffIDsToDownloadPreview"};
inline constexpr NSStringConstant KRHDiffIDsToDownloadFull{"KRHDiffIDsToDownloadFull"};
inline constexpr NSStringConstant KRHDiffIDsToDownloadOriginal{"KRHDiffIDsToDownloadOriginal"};

class KRHDiffLink : public NSObject {
    KR_DECLARE_CLASS(KRHDiffLink, NSObject)
public:
    Ref<NSString> localID() const { return mLocalID; }
    void setLocalID(const Ref<NSString> &localID);
    NSInteger localState() const { return mLocalState; }
    void setLocalState(NSInteger state) { mLocalState = state; }
    NSInteger distantState() const { return mDistantState; }
    void setDistantState(NSInteger state) { mDistantState = state; }

private:
    Ref<NSString> mLocalID;
    NSInteger mLocalState = KRHDiffStateNone;
    NSInteger mDistantState = KRHDiffStateNone;
    // The last listing pass of its bag that listed it.
    std::uint64_t mListedInPass = 0;
    // Set while its bag's mapping holds it under the ID it has.
    bool mHeld = false;
    // The ID's sort key for the plain string order: whether every unit is
    // ASCII, and its first sixteen units a byte each (zero past the end).
    bool mASCII = true;
    std::array<std::uint64_t, 2> mSortHead{};
    friend class KRHDiffBag;
};

// What the bag asks while it compares listings. Every answer is optional: the
// defaults mean "no answer" (nil identifier: the other side's identifier
// serves; state 0: nothing changed).
class KRHDiffBagDelegate {
public:
    virtual ~KRHDiffBagDelegate() = default;
    virtual Ref<NSString> localIDForDistantID(const Ref<NSString> &) { return nullptr; }
    virtual Ref<NSString> distantIDForLocalID(const Ref<NSString> &) { return nullptr; }
    virtual NSInteger newDistantStateForLocalID(const Ref<NSString> &, const Ref<NSString> &) { return 0; }
    virtual NSInteger newLocalStateForLocalID(const Ref<NSString> &, const Ref<NSString> &) { return 0; }
    virtual void locaIDISNoLongerRelevant(const Ref<NSString> &) {}
};

// How the list of links changed: one link inserted or removed at the index,
// or the whole list about to be and just reloaded (index 0).
enum class KRHDiffLinksChange { Inserted, Removed, WillReload, DidReload };
using KRHDiffLinksObserver = std::function<void(KRHDiffLinksChange change, NSUInteger index)>;

class KRHDiffBag : public NSObject {
    KR_DECLARE_CLASS(KRHDiffBag, NSObject)
public:
    KRHDiffBag();

    NSInteger resolvePolicy() const { return mResolvePolicy; }
    void setResolvePolicy(NSInteger policy) { mResolvePolicy = policy; }
    KRHDiffBagDelegate *delegate() const { return mDelegate; }  // not owned
    void setDelegate(KRHDiffBagDelegate *delegate) { mDelegate = delegate; }
    SEL sortCompareSelector() const { return mSortCompareSelector; }
    void setSortCompareSelector(SEL selector) { mSortCompareSelector = selector; }
    // The links in creation (or loading) order.
    Ref<NSArray> links() const;
    // Observers of the link list; the token removes the observer again.
    NSUInteger addLinksObserver(KRHDiffLinksObserver observer);
    void removeLinksObserver(NSUInteger token);

    void notifyThatLocalResource(const Ref<NSString> &localID, NSInteger state);
    void notifyThatDistantResource(const Ref<NSString> &localID, NSInteger state);
    void setResourceIsSynced(const Ref<NSString> &localID);
    void updateWithDistantIDs(const Ref<NSArray> &distantIDs);
    void updateWithLocalIDs(const Ref<NSArray> &localIDs);
    // Both states of the resource's link; 0 and 0 without a link.
    void getLocalState(NSInteger *localState, NSInteger *distantState, const Ref<NSString> &localID) const;
    bool removeLinkForResouce(const Ref<NSString> &localID);
    // The resource's link (nil without one); the sync worker sets the states
    // that a finished upload reached.
    Ref<KRHDiffLink> linkForResource(const Ref<NSString> &localID) const { return linkFor(localID); }

    // The thirteen task lists; the bag is not changed.
    Ref<NSDictionary> syncTasks() const;

    // {local ID: [local state, distant state]} in link order. Loading replaces
    // every link; entries that are not a string key with two numbers are
    // skipped. States load as stored.
    Ref<NSDictionary> persistencePropertyList() const;
    void loadWithPersistencePropertyList(const Ref<NSDictionary> &list);

    // Rewrites the pair by the current policy; states above 8 stay as they are.
    void normalizeLocalState(NSInteger *localState, NSInteger *distantState) const;

    static Ref<NSString> _stateDescription(NSInteger state);

private:
    struct Pair {
        NSInteger local;
        NSInteger distant;
    };
    Pair normalized(Pair pair) const;
    Ref<KRHDiffLink> linkFor(const Ref<NSString> &localID) const;
    std::vector<const KRHDiffLink *> linksInSortOrder() const;  // held by mLinks
    Ref<KRHDiffLink> addLink(const Ref<NSString> &localID, Pair pair);
    void removeLink(const Ref<KRHDiffLink> &link);
    void dropLink(const Ref<KRHDiffLink> &link);  // tells the delegate first
    void storeOrDrop(const Ref<KRHDiffLink> &link, Pair pair);
    // A change reported for the resource, whose link (nil: none) the caller
    // has looked up.
    void changeLocal(const Ref<NSString> &localID, const Ref<KRHDiffLink> &link, NSInteger state);
    void changeDistant(const Ref<NSString> &localID, const Ref<KRHDiffLink> &link, NSInteger state);
    void announce(KRHDiffLinksChange change, NSUInteger index) const;
    // One listing compared against the links; `distant` tells which side.
    void updateWithIDs(const Ref<NSArray> &ids, bool distant);

    Ref<NSMutableDictionary> mMapping;
    std::vector<Ref<KRHDiffLink>> mLinks;
    NSInteger mResolvePolicy = KRHDiffResolveDistantIsTruth;
    KRHDiffBagDelegate *mDelegate = nullptr;
    SEL mSortCompareSelector;
    std::vector<std::pair<NSUInteger, KRHDiffLinksObserver>> mObservers;
    NSUInteger mNextObserverToken = 1;
};

// Walks a task dictionary made by syncTasks: (kind, identifier) pairs, kinds 2
// to 17 in order, each marker kind once; nil at the end.
class KRHDiffEnumerator : public NSObject {
    KR_DECLARE_CLASS(KRHDiffEnumerator, NSObject)
public:
    KRHDiffEnumerator() = default;
    explicit KRHDiffEnumerator(const Ref<NSDictionary> &diffDictionary) : mTasks(diffDictionary) {}
    id nextObject();

private:
    Ref<NSArray> listForKind(NSInteger kind) const;

    Ref<NSDictionary> mTasks;
    NSInteger mKind = KRHDiffTaskLocalDelete;
    Ref<NSArray> mList;
    Ref<NSNumber> mKindNumber;
    NSUInteger mNext = 0;
};

// A new enumerator over a task dictionary.
Ref<KRHDiffEnumerator> diffTaskEnumerator(const Ref<NSDictionary> &tasks);
