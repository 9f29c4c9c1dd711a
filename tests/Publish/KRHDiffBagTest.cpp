#include "Publish/KRHDiffBag.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<NSInteger, std::string>>;

Ref<NSString> S(const char *s) { return NSString::stringWithUTF8String(s); }

Pairs enumerate(const Ref<NSDictionary> &tasks) {
    Pairs out;
    auto e = diffTaskEnumerator(tasks);
    for (id next = e->nextObject(); next; next = e->nextObject()) {
        auto pair = kr_cast<NSArray>(next);
        auto kind = kr_cast<NSNumber>(pair->objectAtIndex(0))->integerValue();
        auto ident = pair->objectAtIndex(1);
        auto marker = kr_cast<NSNumber>(ident);
        out.emplace_back(kind, marker ? (marker->isBoolean() && marker->boolValue() ? "true" : "?")
                                      : kr_cast<NSString>(ident)->UTF8String());
    }
    return out;
}

std::vector<std::string> list(const Ref<NSDictionary> &tasks, const NSStringConstant &key) {
    std::vector<std::string> out;
    auto ids = kr_cast<NSArray>(tasks->objectForKey(key.str()));
    for (const auto &v : *ids)
        out.push_back(kr_cast<NSString>(v)->UTF8String());
    return out;
}

std::pair<NSInteger, NSInteger> states(const KRHDiffBag &bag, const char *id) {
    NSInteger l = -1, d = -1;
    bag.getLocalState(&l, &d, S(id));
    return {l, d};
}

struct NormalCase {
    NSInteger policy, local, distant, wantLocal, wantDistant;
};

// Worked out by hand from the resolve rules.
const NormalCase kNormalCases[] = {
    {0, 2, 0, 0, 4}, {0, 8, 0, 0, 1}, {1, 0, 1, 8, 0}, {2, 1, 1, 0, 4}, {3, 1, 1, 4, 0}, {2, 8, 5, 8, 0},
    {0, 1, 0, 0, 0}, {0, 5, 0, 0, 5}, {0, 6, 0, 0, 0}, {1, 0, 5, 5, 0}, {1, 0, 8, 1, 0}, {1, 0, 7, 4, 0},
    {2, 2, 0, 2, 0}, {3, 0, 1, 0, 1}, {2, 6, 1, 0, 1}, {3, 6, 1, 0, 0}, {3, 6, 2, 6, 0}, {2, 7, 4, 0, 4},
    {2, 8, 1, 0, 1}, {2, 8, 4, 8, 0}, {0, 8, 4, 0, 1}, {2, 2, 5, 2, 0}, {0, 2, 5, 0, 4}, {2, 6, 5, 6, 5},
    {2, 5, 5, 0, 5}, {3, 5, 5, 5, 0}, {3, 4, 8, 1, 0}, {2, 4, 8, 0, 8}, {3, 7, 8, 0, 0}, {2, 8, 8, 8, 8},
    {0, 9, 0, 9, 0}, {1, 0, 12, 0, 12}, {1, 3, 2, 4, 0}, {0, 5, 1, 0, 5},
};

TEST(KRHDiffBagTest, NormalisesPairsByPolicy) {
    KRHDiffBag bag;
    for (const auto &c : kNormalCases) {
        bag.setResolvePolicy(c.policy);
        NSInteger l = c.local, d = c.distant;
        bag.normalizeLocalState(&l, &d);
        EXPECT_EQ(std::make_pair(l, d), std::make_pair(c.wantLocal, c.wantDistant))
            << "P" << c.policy << " (" << c.local << "," << c.distant << ")";
    }
}

TEST(KRHDiffBagTest, EmptyBagGivesOnlyTheThreeMarkers) {
    KRHDiffBag bag;
    auto tasks = bag.syncTasks();
    EXPECT_EQ(tasks->count(), 13u);
    EXPECT_EQ(enumerate(tasks), (Pairs{{9, "true"}, {11, "true"}, {13, "true"}}));
    EXPECT_EQ(enumerate(nullptr), (Pairs{{9, "true"}, {11, "true"}, {13, "true"}}));
}

TEST(KRHDiffBagTest, PhotoAddedThenEditedStaysAdded) {
    KRHDiffBag bag;
    bag.setResolvePolicy(KRHDiffResolveLocalIsTruth);
    bag.notifyThatLocalResource(S("a"), KRHDiffStateAdded);
    for (NSInteger edit : {4, 5, 6, 7}) bag.notifyThatLocalResource(S("a"), edit);
    EXPECT_EQ(states(bag, "a"), std::make_pair(NSInteger(1), NSInteger(0)));
    EXPECT_EQ(enumerate(bag.syncTasks()),
              (Pairs{{4, "a"}, {9, "true"}, {11, "true"}, {13, "true"}, {14, "a"}, {15, "a"}}));
}

TEST(KRHDiffBagTest, PendingModificationsMergeIntoAContentChange) {
    KRHDiffBag bag;
    bag.setResolvePolicy(KRHDiffResolveTwoWay);
    bag.notifyThatLocalResource(S("a"), KRHDiffStateModifiedProperties);
    bag.notifyThatLocalResource(S("a"), KRHDiffStateModifiedProperties);
    EXPECT_EQ(states(bag, "a").first, KRHDiffStateModifiedProperties);
    bag.notifyThatLocalResource(S("a"), KRHDiffStateUpdatedPreview);
    EXPECT_EQ(states(bag, "a").first, KRHDiffStateModifiedContent);
    bag.notifyThatLocalResource(S("b"), KRHDiffStateModifiedFull);
    bag.notifyThatLocalResource(S("b"), KRHDiffStateModifiedProperties);
    EXPECT_EQ(states(bag, "b").first, KRHDiffStateModifiedContent);
    // A distant content change of a photo new on the service stays Added.
    bag.notifyThatDistantResource(S("c"), KRHDiffStateAdded);
    bag.notifyThatDistantResource(S("c"), KRHDiffStateModifiedContent);
    EXPECT_EQ(states(bag, "c"), std::make_pair(NSInteger(0), NSInteger(1)));
}

TEST(KRHDiffBagTest, SubscriptionBringsBackALocallyDeletedPhoto) {
    KRHDiffBag bag;  // policy 0: the service is the truth
    bag.notifyThatLocalResource(S("a"), KRHDiffStateDeleted);
    EXPECT_EQ(states(bag, "a"), std::make_pair(NSInteger(0), NSInteger(1)));
    EXPECT_EQ(enumerate(bag.syncTasks()),
              (Pairs{{9, "true"}, {10, "a"}, {11, "true"}, {12, "a"}, {13, "true"}, {16, "a"}}));
}

TEST(KRHDiffBagTest, PublicationDeletesAPhotoOnlyOnTheService) {
    KRHDiffBag bag;
    bag.setResolvePolicy(KRHDiffResolveLocalIsTruth);
    bag.notifyThatDistantResource(S("x"), KRHDiffStateAdded);
    EXPECT_EQ(states(bag, "x"), std::make_pair(NSInteger(8), NSInteger(0)));
    EXPECT_EQ(enumerate(bag.syncTasks()), (Pairs{{3, "x"}, {9, "true"}, {11, "true"}, {13, "true"}}));
}

struct RecordingDelegate : KRHDiffBagDelegate {
    std::vector<std::string> dropped;
    std::vector<std::string> asked;
    Ref<NSString> localIDForDistantID(const Ref<NSString> &d) override {
        return d->hasPrefix("D-"_ns) ? d->substringFromIndex(2) : nullptr;
    }
    Ref<NSString> distantIDForLocalID(const Ref<NSString> &l) override { return "D-"_ns->stringByAppendingString(l); }
    NSInteger newDistantStateForLocalID(const Ref<NSString> &l, const Ref<NSString> &d) override {
        asked.push_back(l->UTF8String() + std::string("/") + d->UTF8String());
        return l->isEqualToString("b"_ns) ? KRHDiffStateModifiedProperties : 0;
    }
    NSInteger newLocalStateForLocalID(const Ref<NSString> &l, const Ref<NSString> &d) override {
        asked.push_back(l->UTF8String() + std::string("/") + d->UTF8String());
        return l->isEqualToString("c"_ns) ? KRHDiffStateModifiedContent : 0;
    }
    void locaIDISNoLongerRelevant(const Ref<NSString> &l) override { dropped.push_back(l->UTF8String()); }
};

TEST(KRHDiffBagTest, PhotoDeletedOnBothSidesIsDroppedAtOnce) {
    KRHDiffBag bag;
    RecordingDelegate delegate;
    bag.setDelegate(&delegate);
    bag.setResolvePolicy(KRHDiffResolveTwoWay);
    std::vector<std::pair<KRHDiffLinksChange, NSUInteger>> changes;
    NSUInteger token = bag.addLinksObserver([&](KRHDiffLinksChange c, NSUInteger i) { changes.emplace_back(c, i); });
    bag.notifyThatLocalResource(S("k"), KRHDiffStateModifiedProperties);
    bag.notifyThatLocalResource(S("a"), KRHDiffStateDeleted);
    bag.notifyThatDistantResource(S("a"), KRHDiffStateDeleted);
    EXPECT_EQ(bag.links()->count(), 1u);
    EXPECT_EQ(delegate.dropped, std::vector<std::string>{"a"});
    EXPECT_EQ(changes, (std::vector<std::pair<KRHDiffLinksChange, NSUInteger>>{{KRHDiffLinksChange::Inserted, 0},
                                                                               {KRHDiffLinksChange::Inserted, 1},
                                                                               {KRHDiffLinksChange::Removed, 1}}));
    EXPECT_EQ(list(bag.syncTasks(), KRHDiffDistantIDsToDelete), std::vector<std::string>{});
    bag.removeLinksObserver(token);
    EXPECT_TRUE(bag.removeLinkForResouce(S("k")));
    EXPECT_FALSE(bag.removeLinkForResouce(S("k")));
    EXPECT_EQ(changes.size(), 3u);
}

// Links a (locally Added), b, c, e (synced) and f (synced, then gone on the service).
void seedSynced(KRHDiffBag &bag) {
    bag.notifyThatLocalResource(S("a"), KRHDiffStateAdded);
    for (const char *id : {"b", "c", "e", "f"}) {
        bag.notifyThatLocalResource(S(id), KRHDiffStateModifiedProperties);
        bag.setResourceIsSynced(S(id));
    }
    bag.notifyThatDistantResource(S("f"), KRHDiffStateDeleted);
}

TEST(KRHDiffBagTest, ServiceListingReportsNewChangedReappearedAndGonePhotos) {
    KRHDiffBag bag;
    RecordingDelegate delegate;
    bag.setResolvePolicy(KRHDiffResolveTwoWay);
    seedSynced(bag);
    bag.setDelegate(&delegate);
    bag.updateWithDistantIDs(NSArray::arrayWithObjects(S("D-b"), S("D-d"), S("D-f"), S("c")));
    EXPECT_EQ(states(bag, "a"), std::make_pair(NSInteger(1), NSInteger(0)));  // not on the service yet
    EXPECT_EQ(states(bag, "b"), std::make_pair(NSInteger(0), NSInteger(5)));
    EXPECT_EQ(states(bag, "c"), std::make_pair(NSInteger(0), NSInteger(0)));  // listed under its own ID
    EXPECT_EQ(states(bag, "d"), std::make_pair(NSInteger(0), NSInteger(1)));
    EXPECT_EQ(states(bag, "e"), std::make_pair(NSInteger(0), NSInteger(8)));
    EXPECT_EQ(states(bag, "f"), std::make_pair(NSInteger(0), NSInteger(4)));  // reappeared
    EXPECT_EQ(delegate.asked, (std::vector<std::string>{"b/D-b", "c/c"}));
    auto tasks = bag.syncTasks();
    EXPECT_EQ(list(tasks, KRHDiffIDsToUpdate), (std::vector<std::string>{"b", "d", "f"}));
    EXPECT_EQ(list(tasks, KRHDiffIDsToDownloadPreview), (std::vector<std::string>{"d", "f"}));
    EXPECT_EQ(list(tasks, KRHDiffLocalIDsToDelete), std::vector<std::string>{"e"});
    EXPECT_EQ(list(tasks, KRHDiffDistantIDsToCreate), std::vector<std::string>{"a"});
    EXPECT_EQ(list(tasks, KRHDiffIDsToDownloadOriginal), std::vector<std::string>{});
}

TEST(KRHDiffBagTest, LocalListingIsTheMirrorImage) {
    KRHDiffBag bag;
    RecordingDelegate delegate;
    bag.setResolvePolicy(KRHDiffResolveTwoWay);
    seedSynced(bag);
    bag.notifyThatLocalResource(S("e"), KRHDiffStateDeleted);
    bag.notifyThatDistantResource(S("g"), KRHDiffStateAdded);
    bag.setDelegate(&delegate);
    bag.updateWithLocalIDs(NSArray::arrayWithObjects(S("c"), S("e"), S("n")));
    EXPECT_EQ(states(bag, "c"), std::make_pair(NSInteger(4), NSInteger(0)));
    EXPECT_EQ(states(bag, "e"), std::make_pair(NSInteger(4), NSInteger(0)));  // reappeared
    EXPECT_EQ(states(bag, "n"), std::make_pair(NSInteger(1), NSInteger(0)));
    EXPECT_EQ(states(bag, "b"), std::make_pair(NSInteger(8), NSInteger(0)));
    EXPECT_EQ(states(bag, "g"), std::make_pair(NSInteger(0), NSInteger(1)));  // new on the service: kept
    EXPECT_EQ(states(bag, "a"), std::make_pair(NSInteger(8), NSInteger(0)));
    // f was gone on the service already: deleted on both sides, the link goes.
    EXPECT_EQ(states(bag, "f"), std::make_pair(NSInteger(0), NSInteger(0)));
    EXPECT_EQ(delegate.dropped, std::vector<std::string>{"f"});
    EXPECT_EQ(bag.links()->count(), 6u);
    EXPECT_EQ(delegate.asked, (std::vector<std::string>{"c/D-c"}));
}

// The photos a listing names count for that listing alone: the local one
// right after the service's finds photos gone that the service still listed.
TEST(KRHDiffBagTest, EachListingFindsTheLinksItDoesNotName) {
    KRHDiffBag bag;
    RecordingDelegate delegate;
    bag.setResolvePolicy(KRHDiffResolveTwoWay);
    for (const char *id : {"b", "c", "e"}) {
        bag.notifyThatLocalResource(S(id), KRHDiffStateModifiedProperties);
        bag.setResourceIsSynced(S(id));
    }
    bag.setDelegate(&delegate);
    bag.updateWithDistantIDs(NSArray::arrayWithObjects(S("D-b"), S("D-c"), S("D-e")));
    EXPECT_EQ(states(bag, "b"), std::make_pair(NSInteger(0), NSInteger(5)));
    EXPECT_EQ(states(bag, "e"), std::make_pair(NSInteger(0), NSInteger(0)));
    bag.updateWithLocalIDs(NSArray::arrayWithObjects(S("c")));
    // Gone from the library: a local deletion beats the service's new
    // properties in a two-way sync.
    EXPECT_EQ(states(bag, "b"), std::make_pair(NSInteger(8), NSInteger(0)));
    EXPECT_EQ(states(bag, "c"), std::make_pair(NSInteger(4), NSInteger(0)));
    EXPECT_EQ(states(bag, "e"), std::make_pair(NSInteger(8), NSInteger(0)));
    // Gone from the service too: deleted on both sides, the links go.
    bag.updateWithDistantIDs(NSArray::arrayWithObjects(S("D-c")));
    EXPECT_EQ(delegate.dropped, (std::vector<std::string>{"b", "e"}));
    EXPECT_EQ(states(bag, "c"), std::make_pair(NSInteger(4), NSInteger(0)));
    EXPECT_EQ(bag.links()->count(), 1u);
}

TEST(KRHDiffBagTest, TaskListsFollowTheSortedKeysAndEachLocalState) {
    KRHDiffBag bag;
    bag.setResolvePolicy(KRHDiffResolveTwoWayLocalWins);
    const char *ids[] = {"h", "g", "f", "e", "d", "c", "b", "a"};
    for (NSInteger state = 1; state <= 8; ++state) bag.notifyThatLocalResource(S(ids[state - 1]), state);
    EXPECT_EQ(enumerate(bag.syncTasks()), (Pairs{{3, "a"},
                                                 {4, "h"},
                                                 {5, "d"},
                                                 {6, "e"},
                                                 {7, "c"},
                                                 {8, "b"},
                                                 {9, "true"},
                                                 {11, "true"},
                                                 {13, "true"},
                                                 {14, "e"},
                                                 {14, "g"},
                                                 {14, "h"},
                                                 {15, "e"},
                                                 {15, "f"},
                                                 {15, "g"},
                                                 {15, "h"}}));
    EXPECT_EQ(bag.links()->count(), 8u);  // syncTasks leaves the bag as it is
}

TEST(KRHDiffBagTest, TaskListsSortByTheBagsComparison) {
    KRHDiffBag bag;
    bag.setResolvePolicy(KRHDiffResolveTwoWay);
    for (const char *id : {"b", "B", "10", "a", "9"}) bag.notifyThatLocalResource(S(id), KRHDiffStateModifiedOriginal);
    // Code units: digits, then capitals, then small letters.
    EXPECT_EQ(list(bag.syncTasks(), KRHDiffIDsToUploadOriginal), (std::vector<std::string>{"10", "9", "B", "a", "b"}));
    bag.setSortCompareSelector(SEL("caseInsensitiveCompare:"));
    // "b" and "B" compare the same: they keep the order they were added in.
    EXPECT_EQ(list(bag.syncTasks(), KRHDiffIDsToUploadOriginal), (std::vector<std::string>{"10", "9", "a", "b", "B"}));
}

TEST(KRHDiffBagTest, TaskListsSortLongASCIIIDsByEveryUnit) {
    KRHDiffBag bag;
    bag.setResolvePolicy(KRHDiffResolveTwoWay);
    // IDs that differ only at the 8th, 9th, 16th, 17th or 27th unit, or
    // where one is the other's start; the order is Python's sorted() over
    // their UTF-16 code units.
    for (const char *id : {"abcdefgh", "abcdefg", "abcdefghi", "abcdefghijklmnop", "abcdefghijklmnopq",
                           "abcdefghijklmnopA", "abcdefghijklmnoq", "abcdefghijklmnop0", "abcdefgH",
                           "abcdefghijklmnopqrstuvwxyz1", "abcdefghijklmnopqrstuvwxyz0", "\x7f", "!",
                           "abcdefghijklmnoP"})
        bag.notifyThatLocalResource(S(id), KRHDiffStateModifiedOriginal);
    EXPECT_EQ(list(bag.syncTasks(), KRHDiffIDsToUploadOriginal),
              (std::vector<std::string>{"!", "abcdefg", "abcdefgH", "abcdefgh", "abcdefghi", "abcdefghijklmnoP",
                                        "abcdefghijklmnop", "abcdefghijklmnop0", "abcdefghijklmnopA",
                                        "abcdefghijklmnopq", "abcdefghijklmnopqrstuvwxyz0",
                                        "abcdefghijklmnopqrstuvwxyz1", "abcdefghijklmnoq", "\x7f"}));
}

struct AddedOrderCase {
    std::vector<const char *> added, sorted;
};

// Links added in a few ascending runs, as a sync appends new ones after those
// it loaded, and in more runs than that (every ID below the one before).
const AddedOrderCase kAddedOrderCases[] = {
    {{"u-3", "u-4", "u-7", "p-2", "p-5", "p-6", "u-1", "u-9"}, {"p-2", "p-5", "p-6", "u-1", "u-3", "u-4", "u-7", "u-9"}},
    {{"s", "r", "q", "p", "o", "n", "m", "l", "k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a", "t"},
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"}},
    {{"e\u0301", "f", "\u00e9", "g", "a"}, {"a", "e\u0301", "\u00e9", "f", "g"}},
};

TEST(KRHDiffBagTest, TaskListsSortWhateverOrderTheLinksWereAddedIn) {
    for (const auto &c : kAddedOrderCases) {
        KRHDiffBag bag;
        bag.setResolvePolicy(KRHDiffResolveTwoWay);
        for (const char *id : c.added) bag.notifyThatLocalResource(S(id), KRHDiffStateModifiedOriginal);
        EXPECT_EQ(list(bag.syncTasks(), KRHDiffIDsToUploadOriginal), std::vector<std::string>(c.sorted.begin(), c.sorted.end()))
            << c.added.front();
    }
}

TEST(KRHDiffBagTest, TaskListsSortNonASCIIIDsByCanonicalEquivalence) {
    KRHDiffBag bag;
    bag.setResolvePolicy(KRHDiffResolveTwoWay);
    // U+00E9 and "e" with U+0301 are one character: both sort as "e" and an
    // accent, before "f" (by code units U+00E9 would come last), in the
    // order they were added.
    for (const char *id : {"f", "\u00e9", "e\u0301", "a", "F"}) bag.notifyThatLocalResource(S(id), KRHDiffStateModifiedOriginal);
    EXPECT_EQ(list(bag.syncTasks(), KRHDiffIDsToUploadOriginal),
              (std::vector<std::string>{"F", "a", "\u00e9", "e\u0301", "f"}));
}

// A link given another ID while in the bag sorts by the ID it has, and the
// bag, which holds it under the ID it had, finds it only by that one: a
// listing that names neither leaves it as it is.
TEST(KRHDiffBagTest, ARenamedLinkSortsByItsNewIDAndIsFoundOnlyByItsOldOne) {
    KRHDiffBag bag;
    bag.setResolvePolicy(KRHDiffResolveTwoWay);
    for (const char *id : {"a", "b", "c"}) bag.notifyThatLocalResource(S(id), KRHDiffStateModifiedOriginal);
    kr_cast<KRHDiffLink>(bag.links()->objectAtIndex(0))->setLocalID(S("z"));
    EXPECT_EQ(list(bag.syncTasks(), KRHDiffIDsToUploadOriginal), (std::vector<std::string>{"b", "c", "z"}));
    bag.updateWithLocalIDs(NSArray::arrayWithObjects(S("b"), S("c")));
    EXPECT_EQ(list(bag.syncTasks(), KRHDiffIDsToUploadOriginal), (std::vector<std::string>{"b", "c", "z"}));
    EXPECT_EQ(list(bag.syncTasks(), KRHDiffDistantIDsToDelete), std::vector<std::string>{});
    EXPECT_EQ(states(bag, "z"), std::make_pair(NSInteger(0), NSInteger(0)));
    EXPECT_EQ(states(bag, "a"), std::make_pair(NSInteger(3), NSInteger(0)));
    // Listed under its old ID it is found; left out of the next listing, it
    // is looked for under the ID it has, which finds nothing to mark.
    bag.updateWithLocalIDs(NSArray::arrayWithObjects(S("a"), S("b"), S("c")));
    bag.updateWithLocalIDs(NSArray::arrayWithObjects(S("b"), S("c")));
    EXPECT_EQ(list(bag.syncTasks(), KRHDiffDistantIDsToDelete), std::vector<std::string>{});
    EXPECT_EQ(list(bag.syncTasks(), KRHDiffIDsToUploadOriginal), (std::vector<std::string>{"b", "c", "z"}));
}

TEST(KRHDiffBagTest, MarkingSyncedClearsOrDropsTheLink) {
    KRHDiffBag bag;
    RecordingDelegate delegate;
    bag.setDelegate(&delegate);
    bag.setResolvePolicy(KRHDiffResolveTwoWay);
    bag.notifyThatLocalResource(S("a"), KRHDiffStateModifiedFull);
    bag.notifyThatLocalResource(S("b"), KRHDiffStateDeleted);
    bag.setResourceIsSynced(S("a"));
    bag.setResourceIsSynced(S("b"));
    bag.setResourceIsSynced(S("nobody"));
    EXPECT_EQ(states(bag, "a"), std::make_pair(NSInteger(0), NSInteger(0)));
    EXPECT_EQ(bag.links()->count(), 1u);
    EXPECT_EQ(delegate.dropped, std::vector<std::string>{"b"});
    EXPECT_EQ(states(bag, "nobody"), std::make_pair(NSInteger(0), NSInteger(0)));
}

TEST(KRHDiffBagTest, PersistedListLoadsAsStoredAndSkipsMistypedEntries) {
    auto two = [](long a, long b) {
        return NSArray::arrayWithObjects(NSNumber::numberWithLong(a), NSNumber::numberWithLong(b));
    };
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(two(1, 0), S("a"));
    stored->setObject(NSArray::arrayWithObject(NSNumber::numberWithInt(2)), S("short"));
    stored->setObject(S("x"), S("string"));
    stored->setObject(two(1, 1), NSNumber::numberWithInt(5));
    stored->setObject(NSArray::arrayWithObjects(NSNumber::numberWithInt(1), S("x")), S("half"));
    stored->setObject(NSArray::arrayWithObjects(NSNumber::numberWithInt(1), NSNumber::numberWithInt(0),
                                                NSNumber::numberWithInt(0)),
                      S("long"));
    stored->setObject(two(12, 0), S("odd"));
    stored->setObject(two(0, 8), S("z"));

    KRHDiffBag bag;
    bag.notifyThatLocalResource(S("old"), KRHDiffStateAdded);
    std::vector<KRHDiffLinksChange> changes;
    bag.addLinksObserver([&](KRHDiffLinksChange c, NSUInteger) { changes.push_back(c); });
    bag.loadWithPersistencePropertyList(stored);
    EXPECT_EQ(changes, (std::vector<KRHDiffLinksChange>{KRHDiffLinksChange::WillReload, KRHDiffLinksChange::DidReload}));
    EXPECT_EQ(bag.links()->count(), 3u);
    EXPECT_EQ(states(bag, "old"), std::make_pair(NSInteger(0), NSInteger(0)));
    EXPECT_EQ(states(bag, "odd"), std::make_pair(NSInteger(12), NSInteger(0)));
    EXPECT_EQ(states(bag, "z"), std::make_pair(NSInteger(0), NSInteger(8)));  // not normalised on loading
    // The odd state produces no task; the others do.
    EXPECT_EQ(enumerate(bag.syncTasks()),
              (Pairs{{2, "z"}, {4, "a"}, {9, "true"}, {11, "true"}, {13, "true"}, {14, "a"}, {15, "a"}}));
    NSInteger l = 12, d = 0;
    bag.normalizeLocalState(&l, &d);
    EXPECT_EQ(std::make_pair(l, d), std::make_pair(NSInteger(12), NSInteger(0)));

    auto written = bag.persistencePropertyList();
    ASSERT_EQ(written->count(), 3u);
    EXPECT_TRUE(kr_cast<NSArray>(written->objectForKey(S("odd")))->isEqual(two(12, 0)));
    EXPECT_TRUE(kr_cast<NSArray>(written->objectForKey(S("a")))->isEqual(two(1, 0)));
    bag.loadWithPersistencePropertyList(nullptr);
    EXPECT_EQ(bag.links()->count(), 0u);
}

TEST(KRHDiffBagTest, StatesHaveNames) {
    EXPECT_EQ(KRHDiffBag::_stateDescription(0)->UTF8String(), "None");
    EXPECT_EQ(KRHDiffBag::_stateDescription(4)->UTF8String(), "ModifiedContent");
    EXPECT_EQ(KRHDiffBag::_stateDescription(8)->UTF8String(), "Deleted");
    EXPECT_EQ(KRHDiffBag::_stateDescription(12)->UTF8String(), "12");
    EXPECT_EQ(KRHDiffBag::_stateDescription(-1)->UTF8String(), "-1");
}

}  // namespace
