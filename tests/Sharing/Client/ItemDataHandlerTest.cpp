// Thumbnails and full images of a loaded remote library through the item-data
// handlers, against the python server of the client tests: loading makes the
// photos, the preload's groups are served newest first and topped up, single
// requests, photos on their way, cancelling, failures, short disk space and
// an unload while a fetch waits.
#include "RemoteLibraryFixture.h"

#include "Utils/StringUtil.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNotification.h"

namespace {

using namespace remote;

std::string Raised(const std::function<void()>& work) {
    try {
        work();
    } catch (const NSExceptionError& error) {
        return error.name()->UTF8String();
    }
    return "";
}

std::string Path(KRPhotoInfo* photo, int32_t kind) {
    KRNetworkImage* image = photo->networkImage(kind);
    Ref<NSString> path = image ? image->fileInfo().path(kKRPathRaw) : nullptr;
    return path ? path->UTF8String() : "";
}

// Ids in the order they were asked for, e.g. "41..45,21..35" spelled out.
std::string Ids(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    std::string text;
    for (auto [first, last] : ranges) {
        if (first <= last) {
            text += (text.empty() ? "" : ",") + Range(first, last);
        } else {
            for (uint32_t i = first; i + 1 > last; --i) text += (text.empty() ? "" : ",") + std::to_string(i);
        }
    }
    return text;
}

class ItemDataHandlerTest : public RemoteLibraryTest {
protected:
    void noPreload() {
        NSUserDefaults::standardUserDefaults()->setBool(false, "DPAPDatabaseAlbum.shouldPreloadThumbs"_ns);
    }
    void request(uint32_t key) { photo(key)->networkImage(kKRImageThumbnail)->request(false); }
    KRPhotoList* list(uint32_t first, uint32_t last) {
        KRPhotoList* photos = KRPhotoListNew();
        for (uint32_t key = first; key <= last; ++key) photos->insertPhoto(photo(key), false, photos->count(), false, false);
        return photos;
    }
    Queue queue;
};

TEST_F(ItemDataHandlerTest, LoadingMakesTheRemotePhotosInATemporaryDocument) {
    noPreload();
    ASSERT_TRUE(startPython("open"));
    ASSERT_TRUE(load());
    DBDocument* document = album->dbDocument();
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isDPAP());
    EXPECT_TRUE(document->isMounted());
    auto database = service->dpapDatabase();
    EXPECT_EQ(std::string(document->rootNoPackaging()->UTF8String()), database->tempPath() + "/Library");
    EXPECT_EQ(database->tempPath(), service->tempPath() + "/1");
    EXPECT_EQ(album->imageDB(), document->db());
    // The temporary document's own library album holds 999000: the first temporary key.
    EXPECT_EQ(album->key(), 2147483646u);
    EXPECT_EQ(album->visibleCount(), 6);
    std::unique_ptr<KRPhotoList> shown(album->visiblePhotos());
    EXPECT_EQ(shown->count(), 6);

    KRPhotoInfo* third = photo(3);
    ASSERT_TRUE(third);
    EXPECT_EQ(std::string(third->caption(true)->UTF8String()), "Photo 3");
    EXPECT_EQ(Path(third, kKRImageThumbnail), database->thumbPath() + "/3.jpg");
    EXPECT_EQ(Path(third, kKRImageCurrent), database->hiResPath() + "/3/IMG_0003.JPG");
    EXPECT_EQ(state(3), KRNetworkImage::kNotRequested);
    EXPECT_TRUE(exchanges().empty());  // no preload asked for
    EXPECT_EQ(window.loading, (std::vector<std::string>{StringUtil::localizedString("LoadingLibrary"_ns)->UTF8String(), "(nil)"}));

    album->photoViewerLoadHook();  // loaded once
    std::ifstream in(log());
    int listings = 0;
    for (std::string line; std::getline(in, line);) listings += line == "/databases/1/containers/10/items";
    EXPECT_EQ(listings, 1);
}

TEST_F(ItemDataHandlerTest, PreloadServesTheNewestGroupFirstToppedUp) {
    NSUserDefaults::standardUserDefaults()->setInteger(45, "DPAPDatabaseAlbum.thumbPreloadLimit"_ns);
    ASSERT_TRUE(startPython("many"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(waitIdle(thumbs()));
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"dpap.thumb " + Ids({{41, 45}, {21, 35}}),
                                                     "dpap.thumb " + Ids({{36, 40}, {1, 15}}),
                                                     "dpap.thumb " + Ids({{16, 20}})}));
    for (uint32_t key : {1u, 20u, 45u}) {
        EXPECT_EQ(state(key), KRNetworkImage::kArrived) << key;
        EXPECT_EQ(Contents(thumbFile(key)), FileData(int(key), 300 + key)) << key;
    }
    EXPECT_EQ(state(46), KRNetworkImage::kNotRequested);
}

TEST_F(ItemDataHandlerTest, GroupSizeSettingCutsTheBatch) {
    noPreload();
    NSUserDefaults::standardUserDefaults()->setInteger(5, "DPAPClientItemDataRequestHandler.itemsPerGroup"_ns);
    ASSERT_TRUE(startPython("many"));
    ASSERT_TRUE(load());
    queue.install();
    std::unique_ptr<KRPhotoList> twelve(list(1, 12));
    controller->willRequireDataForDPAPPhotos(twelve.get(), "dpap.thumb");
    EXPECT_EQ(thumbs()->pendingGroupCount(), 2u);  // the third (11, 12) is being fetched
    while (queue.runOne()) {
    }
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"dpap.thumb 11,12,6,7,8", "dpap.thumb 9,10,1,2,3",
                                                     "dpap.thumb 4,5"}));
}

TEST_F(ItemDataHandlerTest, ProgrammingErrorsRaise) {
    noPreload();
    ASSERT_TRUE(startPython("many"));
    ASSERT_TRUE(load());
    auto handler = thumbs();
    EXPECT_EQ(Raised([&] { handler->closeGroup(); }), "NSInternalInconsistencyException");
    handler->openGroupWithCapacity(3);
    EXPECT_EQ(Raised([&] { handler->openGroupWithCapacity(3); }), "NSInternalInconsistencyException");
    handler->closeGroup();
    std::unique_ptr<KRPhotoList> many(list(1, 21));
    EXPECT_EQ(Raised([&] { handler->_addRequestForDPAPPhotos(many.get(), false, false); }), "ImplementationHoleException");
    NSUserDefaults::standardUserDefaults()->setInteger(2, "DPAPClientItemDataRequestHandler.maxProcessorsPerService"_ns);
    EXPECT_EQ(Raised([&] { DPAPClientItemDataRequestHandler(service->dpapDatabase(), "dpap.thumb"); }),
              "NSInvalidArgumentException");
}

TEST_F(ItemDataHandlerTest, SingleRequestsWhileAFetchRunsAreCollectedNewestFirst) {
    noPreload();
    ASSERT_TRUE(startPython("many"));
    ASSERT_TRUE(load());
    queue.install();
    for (uint32_t key = 1; key <= 30; ++key) request(key);
    EXPECT_EQ(queue.size(), 1u);  // one processor
    while (queue.runOne()) {
    }
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"dpap.thumb 1", "dpap.thumb " + Ids({{30, 11}}),
                                                     "dpap.thumb " + Ids({{10, 2}})}));
    EXPECT_TRUE(thumbs()->isIdle());
    // The retired processor asked the server to close its connection.
    auto closed = [this] {
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);)
            if (line == "/this_request_is_simply_to_send_a_close_connection_header/") return true;
        return false;
    };
    EXPECT_TRUE(NSRunLoop::runUntil(closed, 10));
}

TEST_F(ItemDataHandlerTest, PhotosOnTheirWay) {
    noPreload();
    ASSERT_TRUE(startPython("many"));
    ASSERT_TRUE(load());
    queue.install();
    auto handler = thumbs();
    request(1);  // being fetched from now on
    request(2);
    handler->addRequestForDPAPPhoto(photo(1), false);  // others pending: nothing more
    while (queue.runOne()) {
    }
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"dpap.thumb 1", "dpap.thumb 2"}));

    request(3);
    handler->addRequestForDPAPPhoto(photo(3), true);  // blocking: at once, though on its way
    EXPECT_EQ(exchanges().back(), "dpap.thumb 3");
    handler->addRequestForDPAPPhoto(photo(3), false);  // nothing pending: asked for again
    while (queue.runOne()) {
    }
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"dpap.thumb 1", "dpap.thumb 2", "dpap.thumb 3", "dpap.thumb 3",
                                                     "dpap.thumb 3"}));
    EXPECT_EQ(state(3), KRNetworkImage::kArrived);
}

TEST_F(ItemDataHandlerTest, CancelResetsThePendingPhotosOnly) {
    noPreload();
    ASSERT_TRUE(startPython("many"));
    ASSERT_TRUE(load());
    queue.install();
    for (uint32_t key = 1; key <= 4; ++key) request(key);
    album->albumDeselected();  // cancels the session's pending requests
    for (uint32_t key = 2; key <= 4; ++key) EXPECT_EQ(state(key), KRNetworkImage::kNotRequested) << key;
    EXPECT_EQ(state(1), KRNetworkImage::kRequested);
    while (queue.runOne()) {
    }
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"dpap.thumb 1"}));
    EXPECT_EQ(state(1), KRNetworkImage::kArrived);
    request(2);  // may be asked for again
    while (queue.runOne()) {
    }
    EXPECT_EQ(state(2), KRNetworkImage::kArrived);
}

TEST_F(ItemDataHandlerTest, NoConnectionFailsTheGroupWithoutTheBeginNotice) {
    noPreload();
    ASSERT_TRUE(startPython("many"));
    ASSERT_TRUE(load());
    std::vector<std::string> notices;
    auto center = NSNotificationCenter::defaultCenter();
    id began = center->addObserverForName(kDPAPItemDataUpdateWillBeginNotification, nullptr,
                                          [&](NSNotification*) { notices.push_back("begin"); });
    id ended = center->addObserverForName(kDPAPItemDataUpdateDidEndNotification, nullptr,
                                          [&](NSNotification*) { notices.push_back("end"); });
    stopServer();
    queue.install();
    request(1);
    request(2);
    while (queue.runOne()) {
    }
    NSRunLoop::runUntil([&] { return notices.size() >= 2; }, 5);
    center->removeObserver(began.get());
    center->removeObserver(ended.get());
    EXPECT_EQ(notices, (std::vector<std::string>{"end", "end"}));  // groups (1) and (2), no begin
    EXPECT_EQ(state(1), KRNetworkImage::kStateOne);
    EXPECT_EQ(state(2), KRNetworkImage::kStateOne);
}

TEST_F(ItemDataHandlerTest, ShortDiskSpaceFailsThePhotosAndAlertsOnce) {
    noPreload();
    ASSERT_TRUE(startPython("many"));
    ASSERT_TRUE(load());
    stores.freeSpace = 100;  // each thumbnail has more than 300 bytes
    std::unique_ptr<KRPhotoList> three(list(1, 3));
    controller->willRequireDataForDPAPPhotos(three.get(), "dpap.thumb");
    ASSERT_TRUE(waitIdle(thumbs()));
    NSRunLoop::runUntil([&] { return owner.diskSpaceErrors > 0; }, 5);
    EXPECT_EQ(owner.diskSpaceErrors, 1);
    for (uint32_t key = 1; key <= 3; ++key) {
        EXPECT_EQ(state(key), KRNetworkImage::kStateOne) << key;
        EXPECT_FALSE(fs::exists(thumbFile(key))) << key;
    }
}

TEST_F(ItemDataHandlerTest, BlockingFullImageIsOnDiskWhenTheCallReturns) {
    noPreload();
    ASSERT_TRUE(startPython("open"));
    ASSERT_TRUE(load());
    KRNetworkImage* image = photo(5)->networkImage(kKRImageCurrent);
    ASSERT_TRUE(image);
    image->requestData();
    EXPECT_EQ(image->state(), KRNetworkImage::kArrived);
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"dpap.hires 5"}));
    EXPECT_EQ(Contents(service->dpapDatabase()->hiResPath() + "/5/IMG_0005.JPG"), FileData(5, 2005));
}

TEST_F(ItemDataHandlerTest, BlockingHintsFetchEachPhotoAtOnce) {
    noPreload();
    ASSERT_TRUE(startPython("open"));
    ASSERT_TRUE(load());
    std::unique_ptr<KRPhotoList> three(list(1, 3));
    controller->willRequireDataForDPAPPhotos(three.get(), "dpap.hires", true);
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"dpap.hires 1", "dpap.hires 2", "dpap.hires 3"}));
    for (uint32_t key = 1; key <= 3; ++key) EXPECT_EQ(state(key, kKRImageCurrent), KRNetworkImage::kArrived) << key;
    // Only photos with a full network image have an id text.
    auto store = makeRef<ImageDB>();
    KRPhotoInfo* plain = KRPhotoInfo::KRPhotoInfo_new(0, store.get(), 0);
    plain->setKey(2, false);
    three->insertPhoto(plain, false, 1, false, false);
    EXPECT_EQ(DPAPClientItemDataRequestHandler::_dmapIdStringsForPhotos(three.get()),
              (std::vector<std::string>{"1", "2", "3"}));
    three.reset();
    plain->release();
    store->prepareForRelease();
}

TEST_F(ItemDataHandlerTest, HintsForPhotosOfTwoLibrariesRaiseAndCloseTheBatch) {
    noPreload();
    ASSERT_TRUE(startPython("open"));
    ASSERT_TRUE(load());
    auto other = std::make_shared<DMAPClientService>("dpap", "Other", &owner);
    other->setSocketAddress(client::FakeDiscovery::loopback(1));
    auto store = makeRef<ImageDB>();
    KRPhotoInfo* stranger = KRPhotoInfo::KRPhotoInfo_new(0, store.get(), 0);
    stranger->setKey(9, false);
    stranger->storeImage(kKRImageThumbnail,
                         new KRNetworkImage(other->dpapDatabase()->localItemWithId(9)->networkSource(), true, stranger));
    std::unique_ptr<KRPhotoList> mixed(list(1, 1));
    mixed->insertPhoto(stranger, false, 1, false, false);  // the last photo names the library
    EXPECT_EQ(Raised([&] { controller->willRequireDataForDPAPPhotos(mixed.get(), "dpap.thumb"); }),
              "NSInvalidArgumentException");
    auto handler = other->itemDataRequestHandlerForType("dpap.thumb");
    EXPECT_EQ(Raised([&] { handler->openGroupWithCapacity(1); }), "");  // the batch was closed
    handler->closeGroup();
    EXPECT_EQ(state(1), KRNetworkImage::kNotRequested);  // another library's photo is not asked for
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return handler->isIdle(); }, 20));
    mixed.reset();
    other->unload();
    stranger->release();
    store->prepareForRelease();
}

TEST_F(ItemDataHandlerTest, UnloadWhileAFetchWaitsStoresNothing) {
    noPreload();
    ASSERT_TRUE(startPython("many"));
    ASSERT_TRUE(load());
    queue.install();
    request(1);
    std::string folder = service->tempPath();
    service->unload();
    EXPECT_FALSE(fs::exists(folder));
    while (queue.runOne()) {
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(state(1), KRNetworkImage::kStateOne);
}

}  // namespace
