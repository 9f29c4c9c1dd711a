// The desktop search: LIKE comparisons with and without case and diacritics,
// and a query that walks a folder tree for the items of a registered kind,
// reporting them on the main run loop.
#include "platform/Foundation/NSMetadataQuery.h"

#include "TempFolderTest.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

using krtest::ns;

namespace {

TEST(ComparisonPredicateTest, LikeHonoursWildcardsCaseAndDiacritics)
{
    constexpr NSUInteger kCD = NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption;
    struct Case {
        const char *value, *pattern;
        NSPredicateOperatorType type;
        NSUInteger options;
        bool matches;
    } cases[] = {
        {"Kestro Library", "Kestro Library", NSLikePredicateOperatorType, 0, true},
        {"kestro library", "Kestro Library", NSLikePredicateOperatorType, 0, false},
        {"kestro library", "Kestro Library", NSLikePredicateOperatorType, kCD, true},
        {"Késtro Librâry", "Kestro Library", NSLikePredicateOperatorType, NSCaseInsensitivePredicateOption, false},
        {"Késtro Librâry", "kestro library", NSLikePredicateOperatorType, kCD, true},
        {"Kestro Library", "Kestro*", NSLikePredicateOperatorType, 0, true},
        {"Kestro Library", "*Lib?ary", NSLikePredicateOperatorType, 0, true},
        {"Kestro Library", "K?stro", NSLikePredicateOperatorType, 0, false},
        {"Kestro Libraries", "Kestro Library", NSLikePredicateOperatorType, 0, false},
        {"", "*", NSLikePredicateOperatorType, 0, true},
        {"", "?", NSLikePredicateOperatorType, 0, false},
        {"a*b", "a*b", NSEqualToPredicateOperatorType, 0, true},
        {"axxb", "a*b", NSEqualToPredicateOperatorType, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.pattern);
        auto p = NSComparisonPredicate::predicateWithLeftKey("kMDItemKind"_ns, ns(c.pattern), c.type, c.options);
        EXPECT_EQ(p->matches(ns(c.value)), c.matches);
    }
}

TEST(ComparisonPredicateTest, ObjectsWithoutTheKeyFail)
{
    auto p = NSComparisonPredicate::predicateWithLeftKey(NSMetadataItemKindKey, "*"_ns, NSLikePredicateOperatorType, 0);
    EXPECT_TRUE(p->evaluateWithObject(makeRef<NSMetadataItem>("/a"_ns, "Kind"_ns)));
    EXPECT_FALSE(p->evaluateWithObject(makeRef<NSMetadataItem>("/a"_ns, nullptr)));
    EXPECT_FALSE(p->evaluateWithObject("not an item"_ns));
}

class MetadataQueryThreadTest : public krtest::TempFolderTest {
protected:
    MetadataQueryThreadTest() : TempFolderTest("metadata-query") {}
    void SetUp() override
    {
        TempFolderTest::SetUp();
        NSThread::setMainThread();
        NSMetadataQuery::registerItemKind("Test Library"_ns, [](const Ref<NSString> &path, bool isFolder) {
            struct stat st;
            return isFolder && ::stat((std::string(path->UTF8String()) + "/Marker.db").c_str(), &st) == 0;
        });
        for (const char *library : {"one", "a/b/two", ".hidden/three", "one/inside/four"})
            makeLibrary(library);
        ASSERT_EQ(::mkdir(path("plain").c_str(), 0755), 0);
        ASSERT_EQ(::symlink(path("one").c_str(), path("link").c_str()), 0);
        ASSERT_EQ(::symlink(path("a").c_str(), path("plain/folder-link").c_str()), 0);
    }
    void TearDown() override
    {
        NSMetadataQuery::unregisterItemKind("Test Library"_ns);
        TempFolderTest::TearDown();
    }
    void makeLibrary(const std::string &relative)
    {
        std::string folder = path(relative);
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        int fd = ::open((folder + "/Marker.db").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    Ref<NSMetadataQuery> query()
    {
        auto q = makeRef<NSMetadataQuery>();
        q->setPredicate(NSComparisonPredicate::predicateWithLeftKey(
            NSMetadataItemKindKey, "test library"_ns, NSLikePredicateOperatorType,
            NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption));
        q->setSearchScopes(NSArray::arrayWithObject(ns(mDir)));
        return q;
    }
    std::set<std::string> paths(NSMetadataQuery *q)
    {
        std::set<std::string> found;
        Ref<NSArray> results = q->results();
        for (NSUInteger i = 0; i < results->count(); ++i) {
            auto *item = kr_cast<NSMetadataItem>(results->objectAtIndex(i).get());
            found.insert(kr_cast<NSString>(item->valueForAttribute(NSMetadataItemPathKey))->UTF8String());
        }
        return found;
    }
};

TEST_F(MetadataQueryThreadTest, FindsLibrariesWithoutLinksHiddenFoldersOrWhatLibrariesHold)
{
    Ref<NSMetadataQuery> q = query();
    int started = 0, finished = 0;
    auto center = NSNotificationCenter::defaultCenter();
    id a = center->addObserverForName(NSMetadataQueryDidStartGatheringNotification, q.get(),
                                      [&](NSNotification *) { ++started; });
    id b = center->addObserverForName(NSMetadataQueryDidFinishGatheringNotification, q.get(),
                                      [&](NSNotification *) { ++finished; });
    ASSERT_TRUE(q->startQuery());
    EXPECT_FALSE(q->startQuery());
    EXPECT_EQ(started, 1);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return finished > 0; }, 10)) << "the search did not end in time";
    EXPECT_FALSE(q->isGathering());
    EXPECT_EQ(paths(q.get()), (std::set<std::string>{path("one"), path("a/b/two")}));
    center->removeObserver(a.get());
    center->removeObserver(b.get());
}

TEST_F(MetadataQueryThreadTest, DepthLimitAndStopEndTheWalk)
{
    Ref<NSMetadataQuery> shallow = query();
    shallow->setWalkLimits(1, 1000);
    ASSERT_TRUE(shallow->startQuery());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !shallow->isGathering(); }, 10));
    EXPECT_EQ(paths(shallow.get()), (std::set<std::string>{path("one")}));

    Ref<NSMetadataQuery> stopped = query();
    int finished = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSMetadataQueryDidFinishGatheringNotification, stopped.get(), [&](NSNotification *) { ++finished; });
    ASSERT_TRUE(stopped->startQuery());
    stopped->stopQuery();
    NSRunLoop::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(stopped->isStopped());
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(MetadataQueryThreadTest, KindsAreAskedOfFoldersOnly)
{
    EXPECT_TRUE(NSMetadataQuery::kindOfItemAtPath(ns(path("one")), true)->isEqualToString("Test Library"_ns));
    EXPECT_EQ(NSMetadataQuery::kindOfItemAtPath(ns(path("one/Marker.db")), false), nullptr);
    EXPECT_EQ(NSMetadataQuery::kindOfItemAtPath(ns(path("plain")), true), nullptr);
    EXPECT_TRUE(NSMetadataQuery::isItemKindRegistered("Test Library"_ns));
    EXPECT_FALSE(NSMetadataQuery::isItemKindRegistered("Other"_ns));
}

}  // namespace
