#include "Publish/KRHDiffBag.h"

#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

KR_DEFINE_CLASS(KRHDiffLink, NSObject)
KR_DEFINE_CLASS(KRHDiffBag, NSObject)
KR_DEFINE_CLASS(KRHDiffEnumerator, NSObject)

namespace {

constexpr NSInteger kStateCount = KRHDiffStateDeleted + 1;

bool isState(NSInteger s) { return s >= 0 && s < kStateCount; }
bool between(NSInteger s, NSInteger low, NSInteger high) { return s >= low && s <= high; }

// A local change undone when the service is the truth: the distant state that
// brings the service's version back (the local state becomes None).
constexpr std::array<NSInteger, kStateCount> kUndoLocal = {0, 0, 4, 4, 4, 5, 0, 0, 1};
// A distant change undone when the library is the truth: the local state that
// brings the library's version back (the distant state becomes None).
constexpr std::array<NSInteger, kStateCount> kUndoDistant = {0, 8, 4, 4, 4, 5, 4, 4, 1};

// A distant change of the image (or a new photo): every state but None,
// ModifiedProperties and Deleted.
bool isDistantContentChange(NSInteger d) {
    return d != KRHDiffStateNone && d != KRHDiffStateModifiedProperties && d != KRHDiffStateDeleted;
}

// The lists each local state puts an identifier into.
struct TaskRoute {
    NSInteger state;
    std::array<const NSStringConstant *, 3> lists;
};

const TaskRoute kLocalRoutes[] = {
    {KRHDiffStateAdded, {&KRHDiffDistantIDsToCreate, &KRHDiffIDsToUploadFull, &KRHDiffIDsToUploadOriginal}},
    {KRHDiffStateModifiedFull, {&KRHDiffIDsToUploadFull, &KRHDiffIDsToUploadOriginal}},
    {KRHDiffStateModifiedOriginal, {&KRHDiffIDsToUploadOriginal}},
    {KRHDiffStateModifiedContent, {&KRHDiffIDsToUploadPreview, &KRHDiffIDsToUploadFull, &KRHDiffIDsToUploadOriginal}},
    {KRHDiffStateModifiedProperties, {&KRHDiffIDsToUploadMetadata}},
    {KRHDiffStateUpdatedPreview, {&KRHDiffIDsToRefreshPreview}},
    {KRHDiffStateUpdatedFull, {&KRHDiffIDsToRefreshFull}},
    {KRHDiffStateDeleted, {&KRHDiffDistantIDsToDelete}},
};

// With the local state None, the distant state decides.
const TaskRoute kDistantRoutes[] = {
    {KRHDiffStateAdded, {&KRHDiffIDsToUpdate, &KRHDiffIDsToDownloadPreview, &KRHDiffIDsToDownloadFull}},
    {KRHDiffStateModifiedContent, {&KRHDiffIDsToUpdate, &KRHDiffIDsToDownloadPreview, &KRHDiffIDsToDownloadFull}},
    {KRHDiffStateModifiedProperties, {&KRHDiffIDsToUpdate}},
    {KRHDiffStateDeleted, {&KRHDiffLocalIDsToDelete}},
};

const NSStringConstant *const kTaskLists[] = {
    &KRHDiffDistantIDsToDelete,  &KRHDiffLocalIDsToDelete,    &KRHDiffDistantIDsToCreate,
    &KRHDiffIDsToUploadMetadata, &KRHDiffIDsToUploadPreview,  &KRHDiffIDsToRefreshPreview,
    &KRHDiffIDsToUploadFull,     &KRHDiffIDsToRefreshFull,    &KRHDiffIDsToUploadOriginal,
    &KRHDiffIDsToUpdate,         &KRHDiffIDsToDownloadPreview, &KRHDiffIDsToDownloadFull,
    &KRHDiffIDsToDownloadOriginal,
};

// The enumeration's kinds in order: the list each reads, or nil for a marker.
struct TaskKind {
    NSInteger kind;
    const NSStringConstant *list;
};

const TaskKind kTaskKinds[] = {
    {KRHDiffTaskLocalDelete, &KRHDiffLocalIDsToDelete},
    {KRHDiffTaskDistantDelete, &KRHDiffDistantIDsToDelete},
    {KRHDiffTaskDistantCreate, &KRHDiffDistantIDsToCreate},
    {KRHDiffTaskUploadMetadata, &KRHDiffIDsToUploadMetadata},
    {KRHDiffTaskUploadPreview, &KRHDiffIDsToUploadPreview},
    {KRHDiffTaskRefreshPreview, &KRHDiffIDsToRefreshPreview},
    {KRHDiffTaskRefreshFull, &KRHDiffIDsToRefreshFull},
    {KRHDiffTaskOverlayMarker, nullptr},
    {KRHDiffTaskDownloadPreview, &KRHDiffIDsToDownloadPreview},
    {KRHDiffTaskUpdateOpening, nullptr},
    {KRHDiffTaskUpdate, &KRHDiffIDsToUpdate},
    {KRHDiffTaskUpdateClosing, nullptr},
    {KRHDiffTaskUploadFull, &KRHDiffIDsToUploadFull},
    {KRHDiffTaskUploadOriginal, &KRHDiffIDsToUploadOriginal},
    {KRHDiffTaskDownloadFull, &KRHDiffIDsToDownloadFull},
    {KRHDiffTaskDownloadOriginal, &KRHDiffIDsToDownloadOriginal},
};

// What std::stable_sort gives. The links mostly come in order already (a
// sync appends the new ones after those it loaded): a few sorted runs are
// merged in place of a full sort.
template <class T, class Less>
void sortStably(std::vector<T> &items, Less less) {
    constexpr std::size_t kMostRuns = 16;
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i <= items.size(); ++i) {
        if (i < items.size() && !less(items[i], items[i - 1])) continue;
        ends.push_back(i);
        if (ends.size() > kMostRuns) {
            std::stable_sort(items.begin(), items.end(), less);
            return;
        }
    }
    for (std::size_t r = 1; r < ends.size(); ++r)
        std::inplace_merge(items.begin(), items.begin() + std::ptrdiff_t(ends[r - 1]),
                           items.begin() + std::ptrdiff_t(ends[r]), less);
}

const char *const kStateNames[kStateCount] = {
    "None", "Added", "ModifiedFull", "ModifiedOriginal", "ModifiedContent", "ModifiedProperties",
    "UpdatedPreview", "UpdatedFull", "Deleted",
};

}  // namespace

// ---- KRHDiffLink ------------------------------------------------------------------

void KRHDiffLink::setLocalID(const Ref<NSString> &localID) {
    if (mLocalID == localID || (mLocalID && localID && mLocalID->isEqualToString(localID))) return;
    mLocalID = localID ? localID->copy() : nullptr;
    mHeld = false;  // its bag's mapping holds it under the ID it had
    mASCII = true;
    mSortHead = {};
    const std::u16string_view units = mLocalID ? std::u16string_view(mLocalID->utf16()) : std::u16string_view();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        mASCII = mASCII && c < 0x80;
        if (i < 16) mSortHead[i / 8] |= std::uint64_t(c & 0x7F) << (56 - 8 * (i % 8));
    }
}

// ---- KRHDiffBag -------------------------------------------------------------------

KRHDiffBag::KRHDiffBag() : mMapping(NSMutableDictionary::dictionary()), mSortCompareSelector("compare:") {}

Ref<NSString> KRHDiffBag::_stateDescription(NSInteger state) {
    if (isState(state)) return NSString::stringWithUTF8String(kStateNames[state]);
    return NSString::stringWithFormat("%ld"_ns, long(state));
}

Ref<NSArray> KRHDiffBag::links() const { return NSArray::arrayWithVector(std::vector<id>(mLinks.begin(), mLinks.end())); }

NSUInteger KRHDiffBag::addLinksObserver(KRHDiffLinksObserver observer) {
    mObservers.emplace_back(mNextObserverToken, std::move(observer));
    return mNextObserverToken++;
}

void KRHDiffBag::removeLinksObserver(NSUInteger token) {
    std::erase_if(mObservers, [&](const auto &o) { return o.first == token; });
}

void KRHDiffBag::announce(KRHDiffLinksChange change, NSUInteger index) const {
    auto observers = mObservers;  // an observer may remove itself
    for (const auto &o : observers) o.second(change, index);
}

KRHDiffBag::Pair KRHDiffBag::normalized(Pair p) const {
    if (!isState(p.local) || !isState(p.distant)) return p;
    const bool localWins = mResolvePolicy & 1;
    const bool localStrong = mResolvePolicy & 3;
    const NSInteger L = p.local, D = p.distant;
    if (D == KRHDiffStateNone)
        return mResolvePolicy == KRHDiffResolveDistantIsTruth ? Pair{0, kUndoLocal[L]} : p;
    if (L == KRHDiffStateNone)
        return mResolvePolicy == KRHDiffResolveLocalIsTruth ? Pair{kUndoDistant[D], 0} : p;
    if (isDistantContentChange(D)) {
        if (between(L, KRHDiffStateAdded, KRHDiffStateModifiedContent))
            return localWins ? Pair{KRHDiffStateModifiedContent, 0} : Pair{0, KRHDiffStateModifiedContent};
        if (L == KRHDiffStateModifiedProperties)
            return localWins ? Pair{KRHDiffStateModifiedProperties, 0} : Pair{0, KRHDiffStateModifiedProperties};
        if (between(L, KRHDiffStateUpdatedPreview, KRHDiffStateUpdatedFull)) {
            if (D == KRHDiffStateAdded) return localWins ? Pair{0, 0} : Pair{0, KRHDiffStateAdded};
            return localWins ? Pair{L, 0} : Pair{0, D};
        }
        bool keepsDeletion = D == KRHDiffStateAdded ? localWins : localStrong;  // L is Deleted
        return keepsDeletion ? Pair{KRHDiffStateDeleted, 0} : Pair{0, KRHDiffStateAdded};
    }
    if (D == KRHDiffStateModifiedProperties) {
        if (L == KRHDiffStateAdded || L == KRHDiffStateModifiedContent)
            return localStrong ? Pair{KRHDiffStateModifiedContent, 0} : Pair{0, KRHDiffStateModifiedContent};
        if (L == KRHDiffStateModifiedFull || L == KRHDiffStateModifiedOriginal)
            return localStrong ? Pair{L, 0} : Pair{0, KRHDiffStateModifiedContent};
        if (L == KRHDiffStateModifiedProperties)
            return localWins ? Pair{KRHDiffStateModifiedProperties, 0} : Pair{0, KRHDiffStateModifiedProperties};
        if (L == KRHDiffStateDeleted) return localStrong ? Pair{KRHDiffStateDeleted, 0} : Pair{0, KRHDiffStateAdded};
        return p;  // UpdatedPreview, UpdatedFull
    }
    // D is Deleted.
    if (between(L, KRHDiffStateAdded, KRHDiffStateModifiedProperties))
        return localWins ? Pair{KRHDiffStateAdded, 0} : Pair{0, KRHDiffStateDeleted};
    if (between(L, KRHDiffStateUpdatedPreview, KRHDiffStateUpdatedFull))
        return localWins ? Pair{0, 0} : Pair{0, KRHDiffStateDeleted};
    return p;
}

void KRHDiffBag::normalizeLocalState(NSInteger *localState, NSInteger *distantState) const {
    if (!localState || !distantState) return;
    Pair p = normalized({*localState, *distantState});
    *localState = p.local;
    *distantState = p.distant;
}

Ref<KRHDiffLink> KRHDiffBag::linkFor(const Ref<NSString> &localID) const {
    return localID ? kr_exact_or_cast<KRHDiffLink>(mMapping->storedObjectForKey(localID, localID->hash()).get()) : nullptr;
}

Ref<KRHDiffLink> KRHDiffBag::addLink(const Ref<NSString> &localID, Pair pair) {
    auto link = makeRef<KRHDiffLink>();
    link->setLocalID(localID);
    link->setLocalState(pair.local);
    link->setDistantState(pair.distant);
    mMapping->setObject(link, link->localID());
    link->mHeld = true;
    mLinks.push_back(link);
    announce(KRHDiffLinksChange::Inserted, mLinks.size() - 1);
    return link;
}

void KRHDiffBag::removeLink(const Ref<KRHDiffLink> &link) {
    mMapping->removeObjectForKey(link->localID());
    link->mHeld = false;
    auto it = std::find(mLinks.begin(), mLinks.end(), link);
    if (it == mLinks.end()) return;
    NSUInteger index = NSUInteger(it - mLinks.begin());
    mLinks.erase(it);
    announce(KRHDiffLinksChange::Removed, index);
}

void KRHDiffBag::dropLink(const Ref<KRHDiffLink> &link) {
    if (mDelegate) mDelegate->locaIDISNoLongerRelevant(link->localID());
    removeLink(link);
}

void KRHDiffBag::storeOrDrop(const Ref<KRHDiffLink> &link, Pair pair) {
    Pair p = normalized(pair);
    if (p.local == KRHDiffStateDeleted && p.distant == KRHDiffStateDeleted) {
        dropLink(link);
        return;
    }
    link->setLocalState(p.local);
    link->setDistantState(p.distant);
}

void KRHDiffBag::notifyThatLocalResource(const Ref<NSString> &localID, NSInteger state) {
    if (localID) changeLocal(localID, linkFor(localID), state);
}

void KRHDiffBag::notifyThatDistantResource(const Ref<NSString> &localID, NSInteger state) {
    if (localID) changeDistant(localID, linkFor(localID), state);
}

void KRHDiffBag::changeLocal(const Ref<NSString> &localID, const Ref<KRHDiffLink> &link, NSInteger state) {
    if (!link) {
        storeOrDrop(addLink(localID, {state, 0}), {state, 0});
        return;
    }
    NSInteger current = link->localState();
    if (between(state, 4, 7) && current == KRHDiffStateAdded) return;  // not on the service yet
    if (between(state, 5, 7) && state != current && current != KRHDiffStateNone && current != KRHDiffStateDeleted)
        state = KRHDiffStateModifiedContent;  // two different pending changes merge
    storeOrDrop(link, {state, link->distantState()});
}

void KRHDiffBag::changeDistant(const Ref<NSString> &localID, const Ref<KRHDiffLink> &link, NSInteger state) {
    if (!link) {
        storeOrDrop(addLink(localID, {0, state}), {0, state});
        return;
    }
    if (between(state, 4, 5) && link->distantState() == KRHDiffStateAdded) return;
    storeOrDrop(link, {link->localState(), state});
}

void KRHDiffBag::setResourceIsSynced(const Ref<NSString> &localID) {
    auto link = linkFor(localID);
    if (!link) return;
    if (link->localState() == KRHDiffStateDeleted || link->distantState() == KRHDiffStateDeleted) {
        dropLink(link);
        return;
    }
    link->setLocalState(KRHDiffStateNone);
    link->setDistantState(KRHDiffStateNone);
}

void KRHDiffBag::updateWithIDs(const Ref<NSArray> &ids, bool distant) {
    const std::vector<Ref<KRHDiffLink>> known = mLinks;
    // Each pass has its own number, over all bags: a link listed in it
    // carries the number.
    static std::atomic<std::uint64_t> passes{0};
    const std::uint64_t pass = ++passes;
    auto change = [&](const Ref<NSString> &localID, const Ref<KRHDiffLink> &link, NSInteger state) {
        if (distant) changeDistant(localID, link, state);
        else changeLocal(localID, link, state);
    };
    auto sideState = [&](const Ref<KRHDiffLink> &link) { return distant ? link->distantState() : link->localState(); };
    auto otherState = [&](const Ref<KRHDiffLink> &link) { return distant ? link->localState() : link->distantState(); };
    auto listing = ids ? ids : NSArray::array();
    for (const auto &object : *listing) {
        Ref<NSString> listed = kr_exact_or_cast<NSString>(object.get());
        if (!listed) continue;
        Ref<NSString> localID = listed, distantID = listed;
        if (mDelegate && distant) localID = mDelegate->localIDForDistantID(listed);
        if (mDelegate && !distant) distantID = mDelegate->distantIDForLocalID(listed);
        if (!localID) localID = listed;
        if (!distantID) distantID = listed;
        auto link = linkFor(localID);
        if (!link) {
            change(localID, nullptr, KRHDiffStateAdded);
            continue;
        }
        link->mListedInPass = pass;
        if (sideState(link) == KRHDiffStateDeleted) {
            change(localID, link, KRHDiffStateModifiedContent);  // it reappeared
            continue;
        }
        NSInteger changed = !mDelegate ? 0
                            : distant  ? mDelegate->newDistantStateForLocalID(localID, distantID)
                                       : mDelegate->newLocalStateForLocalID(localID, distantID);
        if (changed != 0) change(localID, link, changed);
    }
    // A link that was listed stands for its local ID even once it is dropped.
    for (const auto &before : known) {
        if (before->mListedInPass == pass) continue;
        auto link = before->mHeld ? before : linkFor(before->localID());
        if (link && otherState(link) != KRHDiffStateAdded) change(before->localID(), link, KRHDiffStateDeleted);
    }
}

void KRHDiffBag::updateWithDistantIDs(const Ref<NSArray> &distantIDs) { updateWithIDs(distantIDs, true); }

void KRHDiffBag::updateWithLocalIDs(const Ref<NSArray> &localIDs) { updateWithIDs(localIDs, false); }

void KRHDiffBag::getLocalState(NSInteger *localState, NSInteger *distantState, const Ref<NSString> &localID) const {
    auto link = linkFor(localID);
    if (localState) *localState = link ? link->localState() : 0;
    if (distantState) *distantState = link ? link->distantState() : 0;
}

bool KRHDiffBag::removeLinkForResouce(const Ref<NSString> &localID) {
    auto link = linkFor(localID);
    if (!link) return false;
    removeLink(link);
    return true;
}

// The mapping's keys are the links' local IDs, each once and in the same
// order. With the plain string comparison the links are sorted by their IDs
// directly; any other comparison goes through the sorted keys.
std::vector<const KRHDiffLink *> KRHDiffBag::linksInSortOrder() const {
    std::vector<const KRHDiffLink *> ordered;
    ordered.reserve(mLinks.size());
    if (mSortCompareSelector == SEL("compare:")) {
        // Two ASCII IDs compare unit by unit, as compare: does them: first by
        // the sort heads their links keep, then in full when those are alike.
        // Others through compare:.
        for (const auto &link : mLinks) ordered.push_back(link.get());
        sortStably(ordered, [](const KRHDiffLink *a, const KRHDiffLink *b) {
            if (a->mASCII && b->mASCII)
                return a->mSortHead != b->mSortHead ? a->mSortHead < b->mSortHead
                                                    : a->mLocalID->utf16() < b->mLocalID->utf16();
            return a->mLocalID->compare(b->mLocalID) == NSOrderedAscending;
        });
        return ordered;
    }
    auto keys = mMapping->allKeys()->sortedArrayUsingSelector(mSortCompareSelector);
    for (const auto &key : *keys)
        if (auto link = linkFor(kr_cast<NSString>(key))) ordered.push_back(link.get());
    return ordered;
}

Ref<NSDictionary> KRHDiffBag::syncTasks() const {
    std::vector<std::pair<const NSStringConstant *, std::vector<id>>> lists;
    for (const auto *key : kTaskLists) lists.emplace_back(key, std::vector<id>());
    auto listFor = [&](const NSStringConstant *key) -> std::vector<id> & {
        return std::find_if(lists.begin(), lists.end(), [&](const auto &l) { return l.first == key; })->second;
    };
    auto route = [&](const auto &routes, NSInteger state, const Ref<NSString> &localID) {
        for (const auto &r : routes) {
            if (r.state != state) continue;
            for (const auto *list : r.lists)
                if (list) listFor(list).push_back(localID);
        }
    };
    for (const KRHDiffLink *link : linksInSortOrder()) {
        if (link->mLocalState == KRHDiffStateNone) route(kDistantRoutes, link->mDistantState, link->mLocalID);
        else route(kLocalRoutes, link->mLocalState, link->mLocalID);
    }
    auto tasks = NSMutableDictionary::dictionary();
    for (auto &[key, ids] : lists) tasks->setObject(NSMutableArray::arrayWithVector(std::move(ids)), key->str());
    return tasks;
}

Ref<NSDictionary> KRHDiffBag::persistencePropertyList() const {
    auto list = NSMutableDictionary::dictionary();
    for (const auto &link : mLinks)
        list->setObject(NSArray::arrayWithObjects(NSNumber::numberWithInteger(link->localState()),
                                                  NSNumber::numberWithInteger(link->distantState())),
                        link->localID());
    return list;
}

void KRHDiffBag::loadWithPersistencePropertyList(const Ref<NSDictionary> &list) {
    announce(KRHDiffLinksChange::WillReload, 0);
    mMapping = NSMutableDictionary::dictionary();
    for (const auto &link : mLinks) link->mHeld = false;
    mLinks.clear();
    auto stored = list ? list : NSDictionary::dictionary();
    for (const auto &[key, value] : stored->entries()) {
        auto localID = kr_cast<NSString>(key);
        auto states = kr_cast<NSArray>(value);
        if (!localID || !states || states->count() != 2) continue;
        auto local = kr_cast<NSNumber>(states->objectAtIndex(0));
        auto distant = kr_cast<NSNumber>(states->objectAtIndex(1));
        if (!local || !distant) continue;
        auto link = makeRef<KRHDiffLink>();
        link->setLocalID(localID);
        link->setLocalState(local->integerValue());
        link->setDistantState(distant->integerValue());
        mMapping->setObject(link, link->localID());
        link->mHeld = true;
        mLinks.push_back(link);
    }
    announce(KRHDiffLinksChange::DidReload, 0);
}

// ---- KRHDiffEnumerator ------------------------------------------------------------

Ref<NSArray> KRHDiffEnumerator::listForKind(NSInteger kind) const {
    for (const auto &k : kTaskKinds) {
        if (k.kind != kind) continue;
        if (!k.list) return NSArray::arrayWithObject(NSNumber::numberWithBool(true));
        auto list = mTasks ? kr_cast<NSArray>(mTasks->objectForKey(k.list->str())) : nullptr;
        return list ? list : NSArray::array();
    }
    return nullptr;
}

id KRHDiffEnumerator::nextObject() {
    while (mKind <= KRHDiffTaskDownloadOriginal) {
        if (!mList) {
            mList = listForKind(mKind);
            mKindNumber = NSNumber::numberWithInteger(mKind);  // shared by the kind's pairs
        }
        if (mNext < mList->count()) return NSArray::arrayWithObjects(mKindNumber, mList->objectAtIndex(mNext++));
        ++mKind;
        mList = nullptr;
        mNext = 0;
    }
    return nullptr;
}

Ref<KRHDiffEnumerator> diffTaskEnumerator(const Ref<NSDictionary> &tasks) { return makeRef<KRHDiffEnumerator>(tasks); }
