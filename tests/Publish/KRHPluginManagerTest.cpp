#include "Publish/KRHPluginManager.h"
#include "Publish/KRHUnpublishOperation.h"
#include "tests/Publish/PublisherFixtures.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

using namespace pubfixtures;

// Test plug-ins of this program.
class AlphaPublisher : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(AlphaPublisher, NSObject)
public:
    static Ref<NSString> classServiceKey() { return "KRHTestAlpha"_ns; }
    static int servicePriority() { return 5; }
    static Ref<NSString> sectionLabel() { return "beta"_ns; }
    Ref<NSString> serviceKey() override { return classServiceKey(); }
    Ref<NSString> defaultUsername() override { return "alpha-owner"_ns; }
};
KR_DEFINE_CLASS(AlphaPublisher, NSObject)
KRH_PUBLISH_SERVICE_CLASS(AlphaPublisher)

class BetaPublisher : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(BetaPublisher, NSObject)
public:
    static Ref<NSString> classServiceKey() { return "KRHTestBeta"_ns; }
    static int servicePriority() { return 5; }
    static Ref<NSString> sectionLabel() { return "Alpha"_ns; }
    Ref<NSString> serviceKey() override { return classServiceKey(); }
};
KR_DEFINE_CLASS(BetaPublisher, NSObject)
KRH_PUBLISH_SERVICE_CLASS(BetaPublisher)

class GammaPublisher : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(GammaPublisher, NSObject)
public:
    static Ref<NSString> classServiceKey() { return "KRHTestGamma"_ns; }
    static int servicePriority() { return 9; }
    static Ref<NSString> sectionLabel() { return "zeta"_ns; }
    Ref<NSString> serviceKey() override { return classServiceKey(); }
};
KR_DEFINE_CLASS(GammaPublisher, NSObject)
KRH_PUBLISH_SERVICE_CLASS(GammaPublisher)

// Another class for Alpha's key.
class AlphaTwinPublisher : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(AlphaTwinPublisher, NSObject)
public:
    static Ref<NSString> classServiceKey() { return "KRHTestAlpha"_ns; }
    Ref<NSString> serviceKey() override { return classServiceKey(); }
};
KR_DEFINE_CLASS(AlphaTwinPublisher, NSObject)
KRH_PUBLISH_SERVICE_CLASS(AlphaTwinPublisher)

class KeylessPublisher : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(KeylessPublisher, NSObject)
public:
    static Ref<NSString> classServiceKey() { return ""_ns; }
};
KR_DEFINE_CLASS(KeylessPublisher, NSObject)
KRH_PUBLISH_SERVICE_CLASS(KeylessPublisher)

class ThrowingPublisher : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(ThrowingPublisher, NSObject)
public:
    static Ref<NSString> classServiceKey() { return "KRHTestThrowing"_ns; }
    void initWithManager(KRHPluginManagerProtocol *) override {
        NSException::raise("TestPluginFailure"_ns, "cannot start");
    }
};
KR_DEFINE_CLASS(ThrowingPublisher, NSObject)
KRH_PUBLISH_SERVICE_CLASS(ThrowingPublisher)

// A class without the class side: it does not conform.
class PlainObjectPlugin : public NSObject {
    KR_DECLARE_CLASS(PlainObjectPlugin, NSObject)
};
KR_DEFINE_CLASS(PlainObjectPlugin, NSObject)

namespace {

constexpr NSTimeInterval kDeadline = 10;

std::vector<std::string> classNames(const std::vector<NSClass *> &classes) {
    std::vector<std::string> names;
    for (NSClass *c : classes) names.push_back(c->name());
    return names;
}

TEST(KRHPluginManagerTest, OnlyTheFirstFoldersBundleOfAnIdentifierLoads) {
    std::string first = makeFolder("same-1"), second = makeFolder("same-2");
    writeBundle(first, "One.publisher", "test.same", "AlphaPublisher");
    writeBundle(second, "Two.publisher", "test.same", "BetaPublisher");
    auto manager = scannedManager({first, second});
    EXPECT_EQ(classNames(manager->allPluginClasses()), (std::vector<std::string>{"AlphaPublisher"}));
    EXPECT_EQ(manager->pluginClassForServiceKey("KRHTestBeta"_ns), nullptr);
    EXPECT_EQ(manager->pluginForServiceKey("KRHTestBeta"_ns), nullptr);
}

TEST(KRHPluginManagerTest, RefusedBundlesAreSkippedAndDoNotClaimTheirIdentifier) {
    std::string first = makeFolder("refused-1"), second = makeFolder("refused-2");
    writeBundle(first, "Plain.publisher", "test.claimed", "PlainObjectPlugin");
    writeBundle(first, "Keyless.publisher", "test.keyless", "KeylessPublisher");
    writeBundle(first, "Throwing.publisher", "test.throwing", "ThrowingPublisher");
    writeBundle(first, "Unknown.publisher", "test.unknown", "NoSuchPublisherClass");
    writeBundle(first, "NoIdentifier.publisher", "", "GammaPublisher");
    writeBundle(first, "Gamma.bundle", "test.gamma", "GammaPublisher");
    std::string broken = kr::fs::joinPath(first, "Broken.publisher/Contents");
    kr::fs::createDirectory(broken, true);
    kr::fs::writeFile(kr::fs::joinPath(broken, "Info.plist"), "<plist><dict>", 13);
    writeBundle(second, "Beta.publisher", "test.claimed", "BetaPublisher");
    auto manager = scannedManager({first, second, makeFolder("refused-missing") + "/nothing"});
    EXPECT_EQ(classNames(manager->allPluginClasses()), (std::vector<std::string>{"BetaPublisher"}));
    EXPECT_EQ(manager->newPluginForServiceKey("KRHTestThrowing"_ns), nullptr);
}

TEST(KRHPluginManagerTest, ClassesSortByPriorityThenSectionLabelIgnoringCase) {
    std::string folder = makeFolder("order");
    writeBundle(folder, "A.publisher", "test.a", "AlphaPublisher");
    writeBundle(folder, "B.publisher", "test.b", "BetaPublisher");
    writeBundle(folder, "G.publisher", "test.g", "GammaPublisher");
    auto manager = scannedManager({folder});
    EXPECT_EQ(classNames(manager->allPluginClasses()),
              (std::vector<std::string>{"GammaPublisher", "BetaPublisher", "AlphaPublisher"}));
}

TEST(KRHPluginManagerTest, ALaterBundleWithAnotherIdentifierReplacesTheKeysClass) {
    std::string first = makeFolder("replace-1"), second = makeFolder("replace-2");
    writeBundle(first, "A.publisher", "test.alpha", "AlphaPublisher");
    writeBundle(second, "Twin.publisher", "test.twin", "AlphaTwinPublisher");
    auto manager = scannedManager({first, second});
    EXPECT_EQ(manager->pluginClassForServiceKey("KRHTestAlpha"_ns), AlphaTwinPublisher::classObject());
    EXPECT_TRUE(manager->pluginForServiceKey("KRHTestAlpha"_ns)->isKindOfClass(AlphaTwinPublisher::classObject()));
}

TEST(KRHPluginManagerTest, PluginsAreMadeWithTheManagerAndActForTheirAccount) {
    std::string folder = makeFolder("accounts");
    writeBundle(folder, "A.publisher", "test.alpha", "AlphaPublisher");
    auto manager = scannedManager({folder});
    id registry = manager->pluginForServiceKey("KRHTestAlpha"_ns);
    ASSERT_TRUE(registry);
    auto *plugin = KRHPublishService(registry);
    EXPECT_EQ(plugin->manager(), static_cast<KRHPluginManagerProtocol *>(manager.get()));
    plugin->setServiceUsername("someone"_ns);
    EXPECT_EQ(manager->pluginForServiceKey("KRHTestAlpha"_ns), registry);
    EXPECT_EQ(str(plugin->serviceUsername()), "alpha-owner");

    id fresh = manager->newPluginForServiceKey("KRHTestAlpha"_ns, "bob"_ns);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, registry);
    EXPECT_EQ(str(KRHPublishService(fresh)->serviceUsername()), "bob");
    EXPECT_EQ(str(KRHPublishService(manager->newPluginForServiceKey("KRHTestAlpha"_ns))->serviceUsername()),
              "alpha-owner");
    EXPECT_EQ(calls(fresh), (std::vector<std::string>{"initWithManager"}));
    EXPECT_EQ(manager->initialized.size(), 3u);  // the registry's and two fresh ones
    EXPECT_EQ(manager->newPluginForServiceKey("KRHTestNone"_ns, "bob"_ns), nullptr);
    EXPECT_EQ(manager->nimboUtils(), nullptr);
}

TEST(KRHPluginManagerTest, ABundlesModuleRegistersItsPrincipalClassWhenLoaded) {
    std::string folder = makeFolder("module");
    writeBundle(folder, "Module.publisher", "test.module", "ScriptedPublisher", KR_TEST_PLUGIN_MODULE);
    std::string junk = kr::fs::joinPath(folder, "junk.so");
    kr::fs::writeFile(junk, "not a module", 12);
    writeBundle(folder, "Junk.publisher", "test.junk", "JunkPublisher", junk);
    writeBundle(folder, "Escape.publisher", "test.escape", "ScriptedPublisher", KR_TEST_PLUGIN_MODULE);
    // An executable named outside the bundle is never opened.
    auto info = NSMutableDictionary::dictionaryWithDictionary(NSDictionary::dictionaryWithContentsOfFile(
        S(folder + "/Escape.publisher/Contents/Info.plist")));
    info->setObject(id("../../junk.so"_ns), "CFBundleExecutable"_ns);
    info->writeToFile(S(folder + "/Escape.publisher/Contents/Info.plist"), true);
    auto escape = NSBundle::bundleWithPath(S(folder + "/Escape.publisher"));
    EXPECT_FALSE(escape->load());

    auto manager = scannedManager({folder});
    NSClass *cls = manager->pluginClassForServiceKey("KRHTestModuleService"_ns);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->name(), "ScriptedPublisher");
    EXPECT_EQ(KRHPublishServiceClassOf(cls)->servicePriority(), 7);
    EXPECT_EQ(calls(manager->pluginForServiceKey("KRHTestModuleService"_ns)),
              (std::vector<std::string>{"initWithManager"}));
    EXPECT_EQ(manager->allPluginClasses().size(), 1u);
    EXPECT_FALSE(NSBundle::bundleWithPath(S(folder + "/Junk.publisher"))->load());
}

struct IdentificationCase {
    const char *name, *version;
    std::optional<KRHSystemVersion> system;
    const char *agent, *client;
};

TEST(KRHPluginManagerTest, IdentificationStringsFollowTheProgramAndSystemVersions) {
    const IdentificationCase cases[] = {
        {"App", "8.1.2", KRHSystemVersion{10, 5, 8}, "App/8.1.2 (Macintosh; U; Intel Mac OS X 10.5.8; en)",
         "App-8-1.2-Macintosh;Intel Mac OS X-10.5-8-"},
        {"App", "8", KRHSystemVersion{6, 1, 0}, "App/8 (Macintosh; U; Intel Mac OS X 6.1.0; en)",
         "App-Macintosh;Intel Mac OS X-6.1-0-"},
        {"App", "8.01.x", std::nullopt, "App/8.01.x", "App-8-1.0-"},
    };
    for (const auto &c : cases) {
        auto s = KRHMakeIdentificationStrings(S(c.name), S(c.version), c.system, "en"_ns);
        EXPECT_EQ(str(s.userAgent), c.agent) << c.version;
        EXPECT_EQ(str(s.authoringClient), c.client) << c.version;
    }
}

TEST(KRHPluginManagerTest, HostServicesAnswerForTheLibraryNeutralHost) {
    auto manager = scannedManager({});
    EXPECT_EQ(str(manager->applicationID()), "Lensor");
    EXPECT_EQ(manager->supportedPhotoSizes(), nullptr);
    EXPECT_FALSE(manager->uidsAreCaseInsensitive());
    EXPECT_EQ(manager->generateUUID()->length(), 36u);
    EXPECT_EQ(str(manager->incrementTrailingCount("Album 2"_ns, " "_ns, false)), "Album 3");
    manager->setDefaultUserAgent("Agent/1"_ns);
    EXPECT_EQ(str(manager->defaultUserAgent()), "Agent/1");
    auto op = manager->unpublishOperationForDB(nullptr, NSURL::URLWithString("http://h/a/b"_ns), nullptr);
    ASSERT_TRUE(op);
    EXPECT_EQ(str(op->operationType()), "KRHUpdateOperationUnpublishType");
    EXPECT_EQ(KRHPluginManager::messageCategory(),
              DVMessage::registerMessageCategoryForName("KRHPluginManager"_ns));
}

// Plug-ins get a shortener that measures with the attributes they give: the
// widths expected are pango's, unit by unit, as drawn with those attributes.
TEST(KRHPluginManagerTest, PluginsGetAnEllipsizerForTheirAttributes) {
    auto manager = scannedManager({});
    auto attributes = NSDictionary::dictionary();
    id made = manager->ellipsizerWithAttributes(attributes);
    auto *ellipsizer = dynamic_cast<KRHPluginEllipsizerProtocol *>(made.get());
    ASSERT_TRUE(ellipsizer);
    auto width = [&](const char *text) {
        return float(NSAttributedString::attributedStringWithString(S(text), attributes)->size().width);
    };
    float whole = width("H") + width("e") + width("l") * 2 + width("o"), actual = -1;
    EXPECT_EQ(str(ellipsizer->ellipsizedString("Hello"_ns, whole, &actual)), "Hello");
    EXPECT_FLOAT_EQ(actual, whole);
    EXPECT_EQ(str(ellipsizer->ellipsizedString("Hello"_ns, width("H") + width("e") + width("...") + 0.25f, &actual)),
              "He...");
    EXPECT_EQ(str(ellipsizer->ellipsizedString("Hello"_ns, 1, &actual)), "");
    EXPECT_FLOAT_EQ(actual, width("..."));
}

// What the main thread hears of listings.
class ListingListener : public NSObject {
public:
    std::vector<Ref<NSDictionary>> lists, contents;
    Ref<DVMessage> lastList;
    bool answer = true;
    Ref<TestPluginManager> manager;
    std::string location;  // asked for before answering, when set

    ListingListener() {
        auto main = DVThread::mainThread();
        main->addSubscriber(
            this, [this](const Ref<DVMessage> &m) { onList(m); }, KRHPluginManager::messageCategory(),
            KRHPluginTaskAlbumListReady);
        main->addSubscriber(
            this, [this](const Ref<DVMessage> &m) { contents.push_back(m->payload()->copy()); },
            KRHPluginManager::messageCategory(), KRHPluginTaskAlbumContentsReady);
    }
    ~ListingListener() override { DVThread::mainThread()->removeSubscriber(this); }

    void onList(const Ref<DVMessage> &m) {
        lists.push_back(kr_cast<NSDictionary>(m->payload()->copy()));
        lastList = m;
        if (!location.empty()) manager->listContentsOfAlbum(S(location), "KRHTestAlpha"_ns, m, "ctx-2"_ns);
        if (answer) m->reply();
    }
};

struct KRHPluginManagerListingTest : ::testing::Test {
    Ref<TestPluginManager> manager;
    Ref<ListingListener> listener = makeRef<ListingListener>();

    void scan(Ref<NSDictionary> script) {
        std::string folder = makeFolder("listing");
        writeBundle(folder, "A.publisher", "test.alpha", "AlphaPublisher");
        manager = scannedManager({folder}, std::move(script));
        listener->manager = manager;
    }
    Ref<DVThread> listThread() { return kr_cast<DVThread>(listener->lastList->toBeReturned()); }
    bool threadStops() {
        return NSRunLoop::runUntil([&] { return !listThread()->isRunning(); }, kDeadline);
    }
};

TEST_F(KRHPluginManagerListingTest, AnAlbumListArrivesOnTheMainThreadAndItsThreadEndsWithTheAnswer) {
    auto albums = NSArray::arrayWithObjects(id("one"_ns), id("two"_ns));
    scan(NSDictionary::dictionaryWithObjectsAndKeys(albums, "albums"_ns));
    listener->location = "/user/one";
    listener->answer = false;
    manager->listAlbumsForServiceKey("KRHTestAlpha"_ns, "ctx-1"_ns);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return listener->contents.size() == 1; }, kDeadline));
    auto list = listener->lists.at(0);
    EXPECT_EQ(strings(list->objectForKey(KRHPayloadResults.str())), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(str(list->objectForKey(KRHPayloadContextInfo.str())), "ctx-1");
    EXPECT_EQ(str(list->objectForKey(KRHPayloadServiceKey.str())), "KRHTestAlpha");
    id plugin = list->objectForKey(KRHPayloadPlugin.str());
    EXPECT_EQ(calls(plugin), (std::vector<std::string>{"initWithManager", "listPublishedAlbums"}));
    EXPECT_EQ(list->objectForKey(KRHPayloadError.str()), nullptr);
    auto contents = listener->contents.at(0);
    EXPECT_EQ(str(contents->objectForKey(KRHPayloadLocation.str())), "/user/one");
    EXPECT_EQ(str(contents->objectForKey(KRHPayloadContextInfo.str())), "ctx-2");
    EXPECT_EQ(contents->objectForKey(KRHListPayloadMessage.str()), id(listener->lastList));
    EXPECT_EQ(strings(contents->objectForKey(KRHPayloadResults.str())), (std::vector<std::string>{"one", "two"}));
    // The thread lives until the list is answered.
    EXPECT_TRUE(listThread()->isRunning());
    EXPECT_EQ(str(listThread()->name()), "KRHListAlbums");
    listener->lastList->reply();
    EXPECT_TRUE(threadStops());
}

struct FailureCase {
    const char *mode;
    int error;  // 0: none
};

TEST_F(KRHPluginManagerListingTest, APluginThatThrowsNeverAnswersOrAnswersTwiceGivesOneAnswer) {
    const FailureCase cases[] = {{"throw", EIO}, {"never", ETIMEDOUT}, {"twice", 0}};
    for (const auto &c : cases) {
        scan(NSDictionary::dictionaryWithObjectsAndKeys(S(c.mode), "listing"_ns));
        manager->setListingTimeout(0.2);
        listener->lists.clear();
        manager->listAlbumsForServiceKey("KRHTestAlpha"_ns, nullptr);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return listener->lists.size() == 1; }, kDeadline)) << c.mode;
        auto error = kr_cast<NSError>(listener->lists[0]->objectForKey(KRHPayloadError.str()));
        EXPECT_EQ(error ? error->code() : 0, c.error) << c.mode;
        EXPECT_TRUE(threadStops()) << c.mode;
        EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(kDeadline));
        EXPECT_EQ(listener->lists.size(), 1u) << c.mode;
    }
}

TEST_F(KRHPluginManagerListingTest, AKeyWithoutPluginIsAnsweredAtOnceWithoutResults) {
    scan(nullptr);
    manager->listAlbumsForServiceKey("KRHTestNone"_ns, "ctx"_ns);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return listener->lists.size() == 1; }, kDeadline));
    EXPECT_EQ(listener->lists[0]->objectForKey(KRHPayloadPlugin.str()), nullptr);
    EXPECT_EQ(listener->lists[0]->objectForKey(KRHPayloadResults.str()), nullptr);
    EXPECT_TRUE(threadStops());
}

}  // namespace
