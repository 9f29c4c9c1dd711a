// A subscribed album over a web album and services of the test's own: the
// class-wide poll schedule and its timer, the album's identity, the name the
// feed brings (the event follows), the sign-in it asks for (keychain first,
// then the password prompt, the retry prompt after typed credentials), the
// prompt's answers, and the errors of a subscription that never worked.
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Publish/Albums/PublishFakes.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "SqDB/SqDB.h"
#include "Utils/KeychainURLItem.h"
#include "Utils/URLExtensions.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Security/Keychain.h"
#include "tests/fixtures/AlertWindow.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <chrono>

namespace {

// The settings sheets' prompts as the album sees them: which one began, and
// the fields the test fills before answering.
class FakePrompt : public AlbumSubscriptionPrompt {
public:
    void beginPasswordPromptForAlbum(Album &, NSWindow *, std::function<void(NSInteger)> end) override {
        begun.push_back("password");
        retry = false;
        didEnd = std::move(end);
    }
    void beginRetryPromptForAlbum(Album &, NSWindow *, std::function<void(NSInteger)> end) override {
        begun.push_back("retry");
        retry = true;
        didEnd = std::move(end);
    }
    bool showedRetry() const override { return retry; }
    Ref<NSString> passwordUsername() const override { return retry ? nullptr : user; }
    Ref<NSString> passwordPassword() const override { return retry ? nullptr : password; }
    bool passwordRememberInKeychain() const override { return !retry && remember; }
    Ref<NSString> retryUsername() const override { return retry ? user : nullptr; }
    Ref<NSString> retryPassword() const override { return retry ? password : nullptr; }
    bool retryRememberInKeychain() const override { return retry && remember; }
    void orderOut() override { ++orderedOut; }
    // The sheet ends with the code.
    void answer(NSInteger code) {
        auto end = std::move(didEnd);
        didEnd = nullptr;
        ASSERT_TRUE(end) << "no prompt is showing";
        end(code);
    }

    std::vector<std::string> begun;
    Ref<NSString> user, password;
    bool remember = false, retry = false;
    int orderedOut = 0;
    std::function<void(NSInteger)> didEnd;
};

constexpr const char *kFeed = "http://photos.example.org/feeds/harbour.xml";

Ref<NSError> authenticationRequired() {
    return NSError::errorWithDomain("NSURLErrorDomain"_ns, -1013, nullptr);
}

class SubscribedAlbumTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        screen = fixtures::startVirtualScreen(NSMakeSize(1024, 768));
        PublishedAlbum::setProtectionKeychain(&keychain);
        openLibrary(3);
        services.prompt = prompt;
        album = makeRef<SubscribedAlbum>();
        db->beginWriteTransaction();
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        album->setName("Harbour"_ns);
        SqPublishedAlbumSetRollKey(album->sqPublishedAlbum(), db->photoForKey(photos[0])->roll()->key());
        album->setSubscriptionURL(ns(kFeed));
        SqSubscribedAlbumSetUrlValid(album->sqSubscribedAlbum(), false);
        db->endTransaction();
        web = services.web;
        ASSERT_TRUE(web);
        web->forget();
        cancelObserver = center()->addObserverForName("SASubscribeCanceled"_ns, nullptr, [this](NSNotification *n) {
            canceled.push_back(n->object().get());
        });
    }
    void TearDown() override {
        center()->removeObserver(cancelObserver.get());
        settle();
        album->prepareForRelease();
        for (const Ref<SubscribedAlbum> &other : earlier) other->prepareForRelease();
        if (publishedKept) publishedKept->prepareForRelease();
        AlbumSampleLibraryTest::TearDown();
        PublishedAlbum::setProtectionKeychain(nullptr);
        fixtures::stopVirtualScreen();
    }
    static Ref<NSNotificationCenter> center() { return NSNotificationCenter::defaultCenter(); }
    bool runUntil(const std::function<bool()> &done) { return AlbumRunMainLoopUntil(done); }
    bool heard(const std::string &call) {
        return runUntil([&] {
            auto calls = web->heard();
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    }
    void settle() {
        for (int i = 0; i < 20; ++i)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, KRClock::current().now() + 0.005);
    }
    // The web album's update ends with the error (nil: it worked).
    void endUpdate(const Ref<NSError> &error) {
        auto properties = NSMutableDictionary::dictionary();
        properties->setObject("TBPhotoAlbumUpdateStatusUpdateOperation"_ns, "TBPhotoAlbumUpdateStatusOperationType"_ns);
        if (error) properties->setObject(error, "TBPhotoAlbumUpdateStatusError"_ns);
        web->updating = false;
        album->statusUpdated(4, properties);
    }
    // The keychain's password of the feed's address with the user.
    std::optional<std::string> keychainPassword(const char *user) {
        auto item = KRKeychainItemForURL(URLWithUsername(NSURL::URLWithString(ns(kFeed)), ns(user)));
        auto found = keychain.findPasswordItem(item, false);
        return found ? std::optional<std::string>(found->password) : std::nullopt;
    }
    Ref<NSString> user() const { return album->sqPublishedAlbum()->publishUsername; }

    KRVirtualScreen *screen = nullptr;
    MemoryPasswordItemKeychain keychain;
    FakeServices services;
    std::shared_ptr<FakePrompt> prompt = std::make_shared<FakePrompt>();
    Ref<SubscribedAlbum> album;
    std::vector<Ref<SubscribedAlbum>> earlier;
    Ref<PublishedAlbum> publishedKept;
    std::shared_ptr<FakeWebAlbum> web;
    std::vector<NSObject *> canceled;
    id cancelObserver;
};

// The next poll date by hand: the last poll plus the interval in hours, now
// once that has passed; no date (and no timer) for 0, -1 or no interval.
TEST_F(SubscribedAlbumTest, TheNextPollFollowsTheLastByTheIntervalInHours) {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    struct Case {
        const char *what;
        id interval;          // nil: not set
        double lastAgo;       // seconds before now; < 0: never polled
        double expectedIn;    // seconds from now; NAN: no poll
    } cases[] = {
        {"interval 0", NSNumber::numberWithInt(0), 3600, NAN},
        {"interval -1", NSNumber::numberWithInt(-1), 3600, NAN},
        {"no interval", nullptr, 3600, NAN},
        {"6 h, last 7 h ago", NSNumber::numberWithInt(6), 7 * 3600, 0},
        {"6 h, last 1 h ago", NSNumber::numberWithInt(6), 3600, 5 * 3600},
        {"1 h, never polled (2001)", NSNumber::numberWithInt(1), -1, 0},
        {"24 h, last 30 min ago", NSNumber::numberWithInt(24), 1800, 23.5 * 3600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.interval) defaults->setObject(c.interval, "PublishPollingInterval2"_ns);
        else defaults->removeObjectForKey("PublishPollingInterval2"_ns);
        if (c.lastAgo < 0) defaults->removeObjectForKey("PublishLastPollTime"_ns);
        else defaults->setObject(NSDate::dateWithTimeIntervalSinceNow(-c.lastAgo), "PublishLastPollTime"_ns);
        SubscribedAlbum::_resetNextPollTimer();
        Ref<NSDate> next = SubscribedAlbum::nextPollDate();
        if (std::isnan(c.expectedIn)) {
            EXPECT_FALSE(next);
            EXPECT_FALSE(SubscribedAlbum::pollTimer()) << "no timer without a poll date";
            continue;
        }
        ASSERT_TRUE(next);
        EXPECT_NEAR(next->timeIntervalSinceNow(), c.expectedIn, 5.0);
        ASSERT_TRUE(SubscribedAlbum::pollTimer());
        EXPECT_TRUE(SubscribedAlbum::pollTimer()->isValid());
        EXPECT_FALSE(SubscribedAlbum::pollTimer()->timeInterval() > 0) << "one-shot";
        EXPECT_NEAR(SubscribedAlbum::pollTimer()->fireDate()->timeIntervalSinceNow(), c.expectedIn, 5.0);
    }
    defaults->removeObjectForKey("PublishPollingInterval2"_ns);
    defaults->removeObjectForKey("PublishLastPollTime"_ns);
    SubscribedAlbum::_resetNextPollTimer();
}

// The timer fires at the poll date: the poll time is stored, every
// subscription is asked with the timer's show-errors value, and the next
// poll is an interval later; a changed default remakes the schedule.
TEST_F(SubscribedAlbumTest, ThePollTimerPollsAllSubscriptionsAndSchedulesTheNext) {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    std::vector<bool> fired;
    id observer = center()->addObserverForName("SubscriptionTimerFired"_ns, nullptr, [&](NSNotification *n) {
        auto show = n->userInfo() ? kr_cast<NSNumber>(n->userInfo()->objectForKey("showErrors"_ns)) : nullptr;
        fired.push_back(show && show->boolValue());
    });
    defaults->setInteger(1, "PublishPollingInterval2"_ns);
    defaults->setObject(NSDate::dateWithTimeIntervalSinceNow(-3600 + 0.2), "PublishLastPollTime"_ns);
    center()->postNotificationName("UserDefaultsChanged"_ns, nullptr);
    ASSERT_TRUE(SubscribedAlbum::pollTimer());
    EXPECT_LT(SubscribedAlbum::pollTimer()->fireDate()->timeIntervalSinceNow(), 1.0);
    ASSERT_TRUE(runUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, std::vector<bool>{true}) << "the class's own timer shows errors";
    auto last = kr_cast<NSDate>(defaults->objectForKey("PublishLastPollTime"_ns));
    ASSERT_TRUE(last);
    EXPECT_LT(-last->timeIntervalSinceNow(), 5.0);
    ASSERT_TRUE(SubscribedAlbum::nextPollDate());
    EXPECT_NEAR(SubscribedAlbum::nextPollDate()->timeIntervalSinceNow(), 3600, 5.0);
    ASSERT_TRUE(SubscribedAlbum::pollTimer());

    // A poll without showing errors keeps that for its next timer, which says so.
    SubscribedAlbum::updateAllSubscriptions(false);
    EXPECT_EQ(fired.back(), false);
    ASSERT_TRUE(SubscribedAlbum::pollTimer());
    auto info = kr_cast<NSNumber>(SubscribedAlbum::pollTimer()->userInfo());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->boolValue());
    SubscribedAlbum::updateAllSubscriptionsFromTimer(SubscribedAlbum::pollTimer());
    EXPECT_EQ(fired.back(), false);
    SubscribedAlbum::updateAllSubscriptionsFromTimer(nullptr);
    EXPECT_EQ(fired.back(), true) << "without user information errors show";

    // Polling switched off: the poll still runs, no timer remains.
    defaults->setInteger(0, "PublishPollingInterval2"_ns);
    SubscribedAlbum::updateAllSubscriptions(true);
    EXPECT_FALSE(SubscribedAlbum::nextPollDate());
    EXPECT_FALSE(SubscribedAlbum::pollTimer());
    center()->removeObserver(observer.get());
    defaults->removeObjectForKey("PublishPollingInterval2"_ns);
    defaults->removeObjectForKey("PublishLastPollTime"_ns);
}

// A poll, by the timer or asked for, updates every subscription through its
// own web album (an update only when the feed may have changed); a
// subscription without an address has nothing to update.
TEST_F(SubscribedAlbumTest, APollUpdatesEverySubscriptionThroughItsWebAlbum) {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    Ref<SubscribedAlbum> second = makeRef<SubscribedAlbum>();
    earlier.push_back(second);
    db->beginWriteTransaction();
    second->setKey(db->nextKeyAndIncrement());
    second->setDB(db);
    second->setSubscriptionURL("http://photos.example.org/feeds/quay.xml"_ns);
    db->endTransaction();
    std::shared_ptr<FakeWebAlbum> secondWeb = services.web;
    ASSERT_NE(secondWeb, web);
    secondWeb->forget();
    Ref<SubscribedAlbum> empty = makeRef<SubscribedAlbum>();
    earlier.push_back(empty);
    empty->setDB(db);
    auto count = [](const std::shared_ptr<FakeWebAlbum> &w) {
        auto calls = w->heard();
        return std::count(calls.begin(), calls.end(), std::string("update if needed"));
    };

    SubscribedAlbum::updateAllSubscriptions(true);
    ASSERT_TRUE(runUntil([&] { return count(web) == 1 && count(secondWeb) == 1; }));
    EXPECT_EQ(album->queuedOperationCount() + second->queuedOperationCount(), 0u);

    // The timer's poll reaches them the same way, once each.
    defaults->setInteger(1, "PublishPollingInterval2"_ns);
    defaults->setObject(NSDate::dateWithTimeIntervalSinceNow(-3600 + 0.2), "PublishLastPollTime"_ns);
    center()->postNotificationName("UserDefaultsChanged"_ns, nullptr);
    ASSERT_TRUE(runUntil([&] { return count(web) == 2 && count(secondWeb) == 2; }));
    settle();
    EXPECT_EQ(count(web), 2);
    EXPECT_EQ(count(secondWeb), 2);
    EXPECT_FALSE(empty->publishedAlbum());
    defaults->removeObjectForKey("PublishPollingInterval2"_ns);
    defaults->removeObjectForKey("PublishLastPollTime"_ns);
    SubscribedAlbum::_resetNextPollTimer();
}

TEST_F(SubscribedAlbumTest, StrippingASchemeIgnoresCaseAndLeavesOtherTexts) {
    struct Case {
        const char *scheme, *in, *out;
    } cases[] = {
        {"feed://", "feed://example.org/a", "example.org/a"},
        {"feed://", "FEED://example.org/a", "example.org/a"},
        {"feed://", "http://example.org/a", "http://example.org/a"},
        {"photo://", "photo:/", "photo:/"},
        {"http://", "http://", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::string(SubscribedAlbum::_stripScheme(ns(c.scheme), ns(c.in))->UTF8String()), c.out) << c.in;
    EXPECT_FALSE(SubscribedAlbum::_stripScheme("feed://"_ns, nullptr));
    // Spaces around a typed "feed://" address go, the scheme becomes http; https stays.
    EXPECT_EQ(std::string(SubscribedAlbum::cleanSubscriptionURL(" feed://example.org/f.xml \n"_ns)->UTF8String()),
              "http://example.org/f.xml");
    EXPECT_EQ(std::string(SubscribedAlbum::cleanSubscriptionURL("https://example.org/f"_ns)->UTF8String()),
              "https://example.org/f");
}

// The subscription's source-list identity and its web album of the feed service.
TEST_F(SubscribedAlbumTest, ASubscriptionIsItsOwnKindOfAlbum) {
    EXPECT_EQ(album->defaultGroup(), kSubscriptionGroup);
    EXPECT_EQ(std::string(album->iconNameUsingLargeAppearance(false)->UTF8String()), "sl-icon-small_subscribedAlbum");
    EXPECT_EQ(std::string(album->iconNameUsingLargeAppearance(true)->UTF8String()), "sl-icon_subscribedAlbum");
    EXPECT_EQ(album->ejectAction(), 4);
    EXPECT_EQ(album->acceptsInternalDrop() | album->acceptsExternalDrop() | album->acceptsAlbumDrop(), 0u);
    EXPECT_FALSE(album->isPublished());
    EXPECT_FALSE(album->trashPhotosOnRemove());
    EXPECT_EQ(std::string(album->aeAlbumURL()->UTF8String()), kFeed);
    ASSERT_FALSE(services.webServices.empty());
    EXPECT_EQ(services.webServices.back(), "KRHRSSServiceKey");
    EXPECT_TRUE(album->isEjectable());

    // A new address: a new web album that knows it, full images; nil: none.
    db->beginWriteTransaction();
    album->setSubscriptionURL("http://photos.example.org/other.xml"_ns);
    db->endTransaction();
    ASSERT_NE(services.web, web);
    EXPECT_EQ(services.web->heard(), (std::vector<std::string>{
                                         "property TBPhotoAlbumRemoteURL=http://photos.example.org/other.xml",
                                         "full images"}));
    db->beginWriteTransaction();
    album->setSubscriptionURL(nullptr);
    db->endTransaction();
    EXPECT_FALSE(album->publishedAlbum());
    EXPECT_FALSE(album->isEjectable()) << "nothing to refresh";
    EXPECT_EQ(std::string(album->aeAlbumURL()->UTF8String()), "");
}

// Eject, the poll's request, a retry and one photo's image go through the
// album's queue to the web album; without a web album nothing is asked.
TEST_F(SubscribedAlbumTest, UpdatesGoThroughTheQueueToTheWebAlbum) {
    album->eject();
    EXPECT_TRUE(heard("update"));
    endUpdate(nullptr);
    settle();
    web->forget();
    center()->postNotificationName("SubscriptionUpdateRequested"_ns, nullptr);
    EXPECT_TRUE(heard("update if needed"));
    Ref<NSString> uid = db->photoForKey(photos[1])->uid();
    album->updatePhotoWithUID(uid, true);
    EXPECT_TRUE(heard(std::string("preview ") + uid->UTF8String()));
    album->_retryUpdate();
    EXPECT_EQ(album->queuedOperationCount(), 1u) << "queued ahead, run by the queue";
    album->_processPubSubQueue();
    EXPECT_TRUE(heard("update"));

    db->beginWriteTransaction();
    album->setSubscriptionURL(nullptr);
    db->endTransaction();
    album->updateNowIfNeeded();
    album->_retryUpdate();
    album->updatePhotoWithUID(uid, false);
    EXPECT_EQ(album->queuedOperationCount(), 0u);
}

// Progress brings the feed's name: album and event are renamed and the
// address counts as working.
TEST_F(SubscribedAlbumTest, TheFeedsNameRenamesTheAlbumAndItsEvent) {
    KRRoll *event = db->photoForKey(photos[0])->roll();
    web->remoteName = "Harbour at Dawn"_ns;
    album->statusUpdated(2, NSDictionary::dictionary());
    EXPECT_EQ(std::string(album->name()->UTF8String()), "Harbour at Dawn");
    db->beginTransaction();
    EXPECT_EQ(std::string(event->name(true, false)->UTF8String()), "Harbour at Dawn");
    db->endTransaction();
    EXPECT_TRUE(album->urlIsValid());

    // While photos are being made the event keeps its name.
    album->setImagesArePending(true);
    db->beginWriteTransaction();
    album->setName("Quay"_ns);
    db->endTransaction();
    db->beginTransaction();
    EXPECT_EQ(std::string(event->name(true, false)->UTF8String()), "Harbour at Dawn");
    db->endTransaction();
}

// An update that worked renames with the album's own name (marking the
// address valid); one that brought no photos leaves the empty error.
TEST_F(SubscribedAlbumTest, AnEmptySubscriptionLeavesItsError) {
    endUpdate(nullptr);
    EXPECT_TRUE(album->urlIsValid());
    ASSERT_TRUE(album->publishError());
    EXPECT_EQ(album->publishError()->code(), -1);
    EXPECT_EQ(std::string(album->publishError()->domain()->UTF8String()), "Kestro");
    EXPECT_EQ(std::string(album->publishError()->localizedDescription()->UTF8String()),
              "The subscription \"Harbour\" has no photos.");
    EXPECT_FALSE(album->imagesArePending());

    db->beginWriteTransaction();
    album->addWithArray({photos[0]});
    album->setPublishError(nullptr);
    db->endTransaction();
    endUpdate(nullptr);
    EXPECT_FALSE(album->publishError()) << "photos: no error";
}

// No credentials: the keychain is searched once along the address; an
// account found there signs in (cut at "@" on the online service) and the
// update runs again; without one the password prompt shows.
TEST_F(SubscribedAlbumTest, AProtectedFeedTriesTheKeychainOnceThenPrompts) {
    struct Case {
        const char *feed, *found, *password, *user;  // user: stored; nullptr: prompt
    } cases[] = {
        {kFeed, "ann", "pw-1", "ann"},
        {"http://me.online.example/m/ann/feed", "ann@mail.example", "pw-2", "ann"},
        {kFeed, nullptr, nullptr, nullptr},
        {kFeed, "ann", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.feed) + " " + (c.found ? c.found : "-"));
        album->_clearPubSubQueue();
        earlier.push_back(album);  // the library knows it until it closes
        album = makeRef<SubscribedAlbum>();
        db->beginWriteTransaction();
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        album->setName("Locked"_ns);
        album->setSubscriptionURL(ns(c.feed));
        db->endTransaction();
        web = services.web;
        services.guessedFor.clear();
        services.guessedLogin = c.found ? ns(c.found) : nullptr;
        services.guessedPassword = c.password ? ns(c.password) : nullptr;
        prompt->begun.clear();
        web->updating = true;
        endUpdate(authenticationRequired());
        EXPECT_EQ(services.guessedFor, std::vector<std::string>{c.feed});
        EXPECT_TRUE(album->triedKeychain());
        EXPECT_TRUE(album->failedAuthentication()) << "the update failed on sign-in";
        EXPECT_FALSE(album->publishError()) << "the sign-in error is not the album's";
        if (c.user) {
            ASSERT_TRUE(user());
            EXPECT_EQ(std::string(user()->UTF8String()), c.user);
            EXPECT_EQ(std::string(album->passwordForAlbum()->UTF8String()), c.password);
            EXPECT_TRUE(prompt->begun.empty());
            EXPECT_EQ(album->queuedOperationCount(), 1u) << "the update again, first in line";
        } else {
            EXPECT_EQ(prompt->begun, std::vector<std::string>{"password"});
            EXPECT_EQ(album->queuedOperationCount(), 0u);
            prompt->didEnd = nullptr;
        }
        // The next sign-in failure does not search again: the retry prompt.
        services.guessedFor.clear();
        prompt->begun.clear();
        endUpdate(authenticationRequired());
        EXPECT_TRUE(services.guessedFor.empty());
        EXPECT_EQ(prompt->begun, std::vector<std::string>{"retry"});
        prompt->didEnd = nullptr;
    }
}

// The prompt's OK: the user goes to the row and the web album, the password
// to the keychain (remembered) or to this session only, and the update runs.
TEST_F(SubscribedAlbumTest, TypedCredentialsSignInAndUpdate) {
    for (bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "remembered" : "this session");
        keychain.removePasswordItem(
            KRKeychainItemForURL(URLWithUsername(NSURL::URLWithString(ns(kFeed)), "bo"_ns)));
        prompt->begun.clear();
        album->_showAuthentication();
        ASSERT_EQ(prompt->begun.size(), 1u);
        const std::string shown = prompt->begun[0];
        prompt->user = "bo"_ns;
        prompt->password = "harbour-9"_ns;
        prompt->remember = remember;
        web->forget();
        prompt->answer(1);
        EXPECT_GE(prompt->orderedOut, 1);
        ASSERT_TRUE(user());
        EXPECT_EQ(std::string(user()->UTF8String()), "bo");
        EXPECT_TRUE(heard("property KRHPublishServerUsernameKey=bo"));
        EXPECT_EQ(keychainPassword("bo"), remember ? std::optional<std::string>("harbour-9") : std::nullopt);
        EXPECT_EQ(std::string(album->passwordForAlbum()->UTF8String()), "harbour-9");
        EXPECT_TRUE(album->failedAuthentication()) << "the next prompt is the retry prompt";
        EXPECT_FALSE(album->triedKeychain());
        EXPECT_TRUE(heard("update"));
        endUpdate(nullptr);
        settle();
        // The plug-in signs in with the stored user and password before each update.
        services.plugin.signedIn.clear();
        auto answer = NSMutableDictionary::dictionary();
        album->_validateCredentialsMainThread(answer);
        EXPECT_EQ(services.plugin.signedIn, std::vector<std::string>{"bo:harbour-9"});
        EXPECT_TRUE(kr_cast<NSNumber>(answer->objectForKey("validated"_ns))->boolValue());
        if (remember) {
            EXPECT_EQ(shown, "password");
        }
    }
    // Removing the album forgets its keychain item.
    prompt->begun.clear();
    album->_showAuthentication();
    prompt->remember = true;
    prompt->answer(1);
    ASSERT_TRUE(keychainPassword("bo"));
    db->beginWriteTransaction();
    album->willBeRemoved();
    db->endTransaction();
    EXPECT_FALSE(keychainPassword("bo"));
}

// Cancelling the prompt: a subscription that never worked is given up (its
// address cleared, "SASubscribeCanceled" posted); one that worked keeps an error.
TEST_F(SubscribedAlbumTest, CancellingThePromptGivesUpANewSubscriptionOnly) {
    album->_showAuthentication();
    prompt->answer(0);
    EXPECT_EQ(canceled, std::vector<NSObject *>{album.get()});
    EXPECT_FALSE(album->subscriptionURL());
    EXPECT_FALSE(album->publishedAlbum());
    EXPECT_FALSE(album->publishError());

    canceled.clear();
    db->beginWriteTransaction();
    album->setSubscriptionURL(ns(kFeed));
    SqSubscribedAlbumSetUrlValid(album->sqSubscribedAlbum(), true);
    db->endTransaction();
    album->_showAuthentication();
    prompt->answer(0);
    EXPECT_TRUE(canceled.empty());
    EXPECT_EQ(std::string(album->subscriptionURL()->UTF8String()), kFeed);
    ASSERT_TRUE(album->publishError());
    EXPECT_EQ(album->publishError()->code(), -2);
    EXPECT_EQ(std::string(album->publishError()->localizedDescription()->UTF8String()),
              "The subscription \"Harbour\" could not be brought up to date.");
    ASSERT_TRUE(album->publishError()->localizedFailureReason());
    EXPECT_EQ(std::string(album->publishError()->localizedFailureReason()->UTF8String()), "Sign in again.");
}

// A failing subscription: one that worked keeps the error in the album; a
// new one shows the alert, is given up and loses its address.
TEST_F(SubscribedAlbumTest, AFailingNewSubscriptionIsGivenUpAfterItsAlert) {
    Ref<NSError> failure = NSError::errorWithDomain(
        "NSURLErrorDomain"_ns, -1003,
        NSDictionary::dictionaryWithObjectsAndKeys("The server could not be found."_ns,
                                                   Ref<NSString>(NSLocalizedDescriptionKey)));
    db->beginWriteTransaction();
    SqSubscribedAlbumSetUrlValid(album->sqSubscribedAlbum(), true);
    db->endTransaction();
    endUpdate(failure);
    ASSERT_TRUE(album->publishError());
    EXPECT_EQ(std::string(album->publishError()->localizedDescription()->UTF8String()),
              "The subscription \"Harbour\" could not be brought up to date.");
    EXPECT_TRUE(canceled.empty());
    EXPECT_TRUE(album->subscriptionURL());

    db->beginWriteTransaction();
    SqSubscribedAlbumSetUrlValid(album->sqSubscribedAlbum(), false);
    album->setPublishError(nullptr);
    db->endTransaction();
    std::vector<std::string> seen;
    screen->script([&] {
        seen = fixtures::textsOf(NSApp->modalWindow());
        return !seen.empty();
    });
    screen->scriptClick([] { return fixtures::buttonOf(NSApp->modalWindow(), "OK"); }, "OK");
    endUpdate(failure);
    EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Could not subscribe to \"Harbour\"."), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "The server could not be found."), seen.end());
    EXPECT_EQ(canceled, std::vector<NSObject *>{album.get()});
    EXPECT_FALSE(album->subscriptionURL());
}

}  // namespace

namespace {

// Photos the service dropped: a subscription's photo goes back to the library
// (writable; to the trash when no other album holds it) and leaves the album;
// a published album's photo only leaves the album, without a pending deletion.
TEST_F(SubscribedAlbumTest, PhotosTheServiceDroppedLeaveTheAlbum) {
    Album *trash = mgr->trashAlbum();
    ASSERT_TRUE(trash);
    Album *holder = nullptr;
    for (Album *other : mgr->allAlbums())
        if (other->isInGroup(kUserCreatedGroup) && !other->computesPhotos()) holder = holder ? holder : other;
    ASSERT_TRUE(holder) << "the sample has an album of the user's";
    db->beginWriteTransaction();
    album->addWithArray({photos[0], photos[1]});
    for (Key key : {photos[0], photos[1]}) {
        db->photoForKey(key)->setShowInLibrary(false, true);
        db->photoForKey(key)->setReadOnly(true);
    }
    for (Album *other : mgr->allAlbums())
        if (other->isInGroup(kUserCreatedGroup) && !other->computesPhotos()) other->removeWithArray({photos[1]});
    holder->addWithArray({photos[0]});
    db->endTransaction();
    int movedToTrash = 0;
    id observer = center()->addObserverForName("ACMovedImagesToTrash"_ns, nullptr,
                                               [&](NSNotification *n) { movedToTrash += n->object().get() == album.get(); });

    album->_deleteSubscribedPhoto(db->photoForKey(photos[1])->uid());
    KRPhotoInfo *alone = db->photoForKey(photos[1]);
    EXPECT_TRUE(alone->showInLibrary());
    EXPECT_FALSE(alone->isReadOnly());
    EXPECT_TRUE(trash->hasPhoto(photos[1]));
    EXPECT_FALSE(album->hasPhoto(photos[1]));
    EXPECT_EQ(movedToTrash, 1);

    album->_deleteSubscribedPhoto(db->photoForKey(photos[0])->uid());
    EXPECT_TRUE(db->photoForKey(photos[0])->showInLibrary());
    EXPECT_FALSE(trash->hasPhoto(photos[0])) << "another album holds it";
    EXPECT_FALSE(album->hasPhoto(photos[0]));
    EXPECT_EQ(movedToTrash, 1);
    album->_deleteSubscribedPhoto("no-such-photo"_ns);
    center()->removeObserver(observer.get());

    // A published album: the photo leaves it, and no deletion waits for the next sync.
    db->beginWriteTransaction();
    Ref<PublishedAlbum> published = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
    published->setGroup(kPublishedGroup);
    published->createPublishedAlbumAtLocation("harbour"_ns);
    published->addWithArray({photos[2]});
    SqPublishedAlbumSetPendingPublish(published->sqPublishedAlbum(), NSSet::set());
    db->endTransaction();
    published->_deletePublishedPhoto(db->photoForKey(photos[2])->uid());
    EXPECT_FALSE(published->hasPhoto(photos[2]));
    EXPECT_FALSE(trash->hasPhoto(photos[2]));
    EXPECT_EQ(published->pendingUnpublish() ? published->pendingUnpublish()->count() : 0u, 0u)
        << "the sync's own change";
    publishedKept = published;  // the library knows it until it closes
}

}  // namespace
