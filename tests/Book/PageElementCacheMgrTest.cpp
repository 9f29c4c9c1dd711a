// The cache manager: an element waiting for a photo drops its cached drawing
// and its page hears "BookPageContentsChanged" once the photo's image
// arrives; one element per photo; a report without an entry posts with no
// object; registrations from one thread while another reports.
#include "BookElementFakes.h"

#include "Book/Elements/KRPageElementCacheMgr.h"

#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"
#include "tests/fixtures/model/FakeLibraryStore.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct CountingElement : KRPageElement {
    int cleared = 0;
    void clearElementCache(bool all) override {
        if (!all) ++cleared;
    }
};

struct NoticedPage : FakePage, NSObject {};

struct Listener {
    std::vector<id> objects;
    Ref<NSObject> token;
    Listener() {
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            "BookPageContentsChanged"_ns, nullptr, [this](NSNotification *n) { objects.push_back(n->object()); });
    }
    ~Listener() { NSNotificationCenter::defaultCenter()->removeObserver(token.get()); }
};

class CacheMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = book_test::scratchFolder() + "/cache-mgr";
        std::filesystem::create_directories(folder);
        store = makeRef<fixtures::FakeLibraryStore>(folder);
    }
    KRPhotoInfo *photo(uint32_t key) {
        auto *p = new KRPhotoInfo(store.get(), nullptr);
        p->setKey(key, false);
        store->adoptPhoto(p);
        return p;
    }
    std::string folder;
    Ref<fixtures::FakeLibraryStore> store;
};

TEST_F(CacheMgrTest, ArrivedImageClearsTheWaitingElementOnce) {
    KRPageElementCacheMgr mgr;
    Ref<NoticedPage> held = makeRef<NoticedPage>();
    NoticedPage &page = *held;
    KRPhotoInfo *p = photo(71), *other = photo(72);
    auto first = makeRef<CountingElement>(), second = makeRef<CountingElement>();
    first->setParent(&page);
    second->setParent(&page);
    mgr.registerElement(first.get(), p);
    mgr.registerElement(second.get(), p);  // replaces the first
    EXPECT_EQ(mgr.elementForKey(71), second.get());
    Listener listener;
    mgr.loadedImage(nullptr, p);
    EXPECT_EQ(second->cleared, 1);
    EXPECT_EQ(first->cleared, 0);
    ASSERT_EQ(listener.objects.size(), 1u);
    EXPECT_EQ(listener.objects[0].get(), static_cast<NSObject *>(&page));
    EXPECT_FALSE(mgr.elementForKey(71));
    // Gone after the first report; a photo without an entry posts with no object.
    mgr.loadedFullResImage(nullptr, p);
    mgr.loadedImage(nullptr, other);
    EXPECT_EQ(second->cleared, 1);
    ASSERT_EQ(listener.objects.size(), 3u);
    EXPECT_FALSE(listener.objects[1]);
    EXPECT_FALSE(listener.objects[2]);
}

TEST_F(CacheMgrTest, ReportsFromAnotherThreadWhileRegistering) {
    KRPageElementCacheMgr mgr;
    std::vector<KRPhotoInfo *> photos;
    for (uint32_t k = 1; k <= 200; ++k) photos.push_back(photo(1000 + k));
    std::vector<Ref<CountingElement>> elements(photos.size());
    for (auto &e : elements) e = makeRef<CountingElement>();
    std::thread loader([&] {
        for (int round = 0; round < 20; ++round)
            for (KRPhotoInfo *p : photos) mgr.loadedImage(nullptr, p);
    });
    for (int round = 0; round < 20; ++round)
        for (size_t i = 0; i < photos.size(); ++i) mgr.registerElement(elements[i].get(), photos[i]);
    loader.join();
    for (KRPhotoInfo *p : photos) mgr.loadedImage(nullptr, p);
    for (KRPhotoInfo *p : photos) EXPECT_FALSE(mgr.elementForKey(p->key()));
}

TEST_F(CacheMgrTest, SharedManagerIsOne) {
    EXPECT_EQ(KRPageElementCacheMgr::sharedManager(), KRPageElementCacheMgr::sharedManager());
}

}  // namespace
