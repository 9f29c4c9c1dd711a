// The transition plug-in registry over bundles written into a private HOME.
#include "SlideShow/KRSlideshowSettings.h"
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"

#include "SlideShowGLSupport.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class FakePluginClass : public TXPluginProtocol {
public:
    FakePluginClass(int type, const char *identifier, bool runs = true) : mType(type), mID(identifier), mRuns(runs) {}
    bool canRunWithControllerClass(NSClass *cls) const override {
        mAskedWith = cls;
        return mRuns;
    }
    int pluginType() const override { return mType; }
    Ref<NSString> pluginID() const override { return mID ? NSString::stringWithUTF8String(mID) : nullptr; }
    Ref<NSDictionary> pluginInfo() const override { return mInfo ? mInfo : NSDictionary::dictionary(); }
    Ref<NSDictionary> mInfo;
    Ref<TXKRPlugin> initWithController(TXKRPluginControllerProtocol *controller) const override { return makeRef<TXKRPlugin>(controller); }
    mutable NSClass *mAskedWith = nullptr;

private:
    int mType;
    const char *mID;
    bool mRuns;
};

// Principal classes the bundles below name; registered once for the process.
FakePluginClass gCube(1, "id.Cube"), gPush(1, "id.Push"), gSepia(2, "id.Sepia"), gGlow(3, "id.Glow"),
    gRefuses(1, "id.Refuses", false), gNoID(1, nullptr), gOtherCube(1, "id.OtherCube"), gSameID(1, "id.Cube");

void RegisterFakes() {
    static const bool done = [] {
        const std::pair<const char *, FakePluginClass *> fakes[] = {
            {"CubeClass", &gCube},   {"PushClass", &gPush},       {"SepiaClass", &gSepia},
            {"GlowClass", &gGlow},   {"RefusesClass", &gRefuses}, {"NoIDClass", &gNoID},
            {"OtherCubeClass", &gOtherCube}, {"SameIDClass", &gSameID},
        };
        for (const auto &[name, cls] : fakes) TXRegisterPluginClass(NSString::stringWithUTF8String(name), cls);
        return true;
    }();
    (void)done;
}

void Write(const std::filesystem::path &file, const std::string &contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << contents;
}

class TransitionManagerTest : public slidetest::PrivateHomeTest {
protected:
    void SetUp() override {
        PrivateHomeTest::SetUp();
        mResources = std::make_unique<slidetest::ResourcesWithoutBuiltInPlugIns>(mHome);
        RegisterFakes();
        // The one manager, emptied: the folders it was made with hold nothing here.
        TransitionManager::sharedInstance().scanForPlugins();
    }
    void TearDown() override {
        mResources.reset();
        PrivateHomeTest::TearDown();
    }
    std::unique_ptr<slidetest::ResourcesWithoutBuiltInPlugIns> mResources;
    static TransitionManager &manager() { return TransitionManager::sharedInstance(); }
    // A bundle "<name>.TXPlugin" in the folder: its kind (nullptr: no
    // "TXPlugin" table), display name (nullptr: none) and principal class.
    std::string bundle(const std::string &folder, const std::string &name, const char *kind, const char *displayName,
                       const char *principal, const std::string &version = "1.0") {
        const std::filesystem::path root = std::filesystem::path(mHome) / folder / (name + ".TXPlugin");
        Write(root / "Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleName</key><string>" + name + "</string><key>CFBundleVersion</key><string>" + version +
                  "</string><key>NSPrincipalClass</key><string>" + principal + "</string></dict></plist>\n");
        if (kind) Write(root / "Contents/Resources/en.lproj/TXPlugin.strings", std::string("\"PluginType\" = \"") + kind + "\";\n");
        if (displayName)
            Write(root / "Contents/Resources/en.lproj/Localizable.strings",
                  std::string("\"PluginName\" = \"") + displayName + "\";\n");
        return (std::filesystem::path(mHome) / folder).string();
    }
    static Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s); }
};

TEST_F(TransitionManagerTest, OpensOnlyBundlesOfAnAcceptedKindWhoseClassRunsWithTheController) {
    const std::string folder = bundle("a", "Cube", "Transition", "Cube", "CubeClass");
    bundle("a", "Sepia", "Effect", "Sepia", "SepiaClass");
    bundle("a", "Glow", "Animation", "Glow", "GlowClass");
    bundle("a", "Lower", "transition", "Lower", "PushClass");
    bundle("a", "Untyped", nullptr, "Untyped", "PushClass");
    bundle("a", "Refuses", "Transition", "Refuses", "RefusesClass");
    bundle("a", "Unknown", "Transition", "Unknown", "NoSuchClass");
    manager().scanForPluginsInDirectory(ns(folder));
    ASSERT_EQ(manager().plugins().size(), 3u);
    EXPECT_EQ(text(manager().pluginNamesOfType(0)->componentsJoinedByString(","_ns)), "Cube,Glow,Sepia");
    EXPECT_EQ(gRefuses.mAskedWith, TransitionController::classObject());
    EXPECT_EQ(text(manager().bundleNameForPlugin(&gCube)), "Cube");
    EXPECT_EQ(text(manager().bundleVersionForPlugin(&gCube)), "1.0");
}

TEST_F(TransitionManagerTest, TheFirstFolderToBringADisplayNameWins) {
    const std::string builtIn = bundle("builtin", "Cube", "Transition", "Cube", "CubeClass");
    const std::string user = bundle("user", "Cube", "Transition", "Cube", "OtherCubeClass");
    bundle("user", "Twin", "Transition", "Twin", "SameIDClass");
    manager().scanForPluginsInDirectory(ns(builtIn));
    manager().scanForPluginsInDirectory(ns(user));
    ASSERT_EQ(manager().plugins().size(), 2u);
    EXPECT_EQ(manager().pluginWithName("Cube"_ns), &gCube);
    // Identifiers are not compared: the earlier class answers the lookup.
    EXPECT_EQ(manager().pluginWithIdentifier("id.Cube"_ns), &gCube);
    EXPECT_EQ(manager().pluginWithName("Twin"_ns), &gSameID);
}

TEST_F(TransitionManagerTest, LookupsByTypeNameAndIdentifier) {
    const std::string folder = bundle("a", "Cube", "Transition", "Cube", "CubeClass");
    bundle("a", "Push", "Transition", "Push", "PushClass");
    bundle("a", "Sepia", "Effect", "Sepia", "SepiaClass");
    bundle("a", "Nameless", "Transition", nullptr, "NoIDClass");
    manager().scanForPluginsInDirectory(ns(folder));
    EXPECT_EQ(manager().pluginsOfType(0).size(), 4u);
    EXPECT_EQ(manager().pluginsOfType(1).size(), 3u);
    EXPECT_TRUE(manager().pluginsOfType(7).empty());
    EXPECT_EQ(manager().pluginWithName("Sepia"_ns, 1), nullptr);
    EXPECT_EQ(manager().pluginWithName("Sepia"_ns, 2), &gSepia);
    EXPECT_EQ(text(manager().pluginName(&gNoID)), "(Missing String)");
    EXPECT_EQ(text(manager().pluginIdentifier(&gNoID)), "None");
    EXPECT_EQ(text(manager().pluginIdentifier(nullptr)), "None");
    EXPECT_EQ(text(manager().pluginIdentifierForName("Push"_ns)), "id.Push");
    EXPECT_EQ(text(manager().pluginIdentifierForName("Random"_ns)), "Random");
    EXPECT_EQ(text(manager().pluginIdentifierForName("Nobody"_ns)), "(nil)");
    EXPECT_EQ(text(manager().pluginNameForIdentifier(nullptr)), "None");
    EXPECT_EQ(text(manager().pluginNameForIdentifier("Random"_ns)), "Random");
    EXPECT_EQ(text(manager().pluginNameForIdentifier("id.Sepia"_ns)), "Sepia");
    EXPECT_EQ(text(manager().pluginNameForIdentifier("id.Nobody"_ns)), "(nil)");
    EXPECT_EQ(manager().pluginWithIdentifier("Random"_ns), TransitionManager::_randomTransitionClass());
    EXPECT_EQ(manager().pluginWithIdentifier("id.Sepia"_ns, 1), nullptr);
    EXPECT_FALSE(TransitionManager::pluginIDIsNone(nullptr));
    EXPECT_FALSE(TransitionManager::pluginIDIsRandom(nullptr));
    EXPECT_EQ(text(manager().localizedString("NoSuchKey"_ns)), " ");
}

TEST_F(TransitionManagerTest, RandomPicksScaleTheDrawAndAnswerNoneWithoutPlugins) {
    // r / 2147483642 rounded to a float, times n in float, truncated; capped
    // at n - 1 (expected values worked out with IEEE single precision).
    struct Case { long r; int n; int index; } cases[] = {
        {0, 3, 0}, {715827800, 3, 0}, {715827880, 3, 1}, {2147483647, 3, 2}, {2147483641, 1, 0}, {1073741800, 2, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(TXRandomPluginIndex(c.r, c.n), c.index) << c.r << " of " << c.n;
    EXPECT_EQ(text(manager().randomIdentifierOfType(1)), "None");
    const std::string folder = bundle("a", "Cube", "Transition", "Cube", "CubeClass");
    bundle("a", "Sepia", "Effect", "Sepia", "SepiaClass");
    manager().scanForPluginsInDirectory(ns(folder));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(text(manager().randomIdentifierOfType(1)), "id.Cube");
}

TEST_F(TransitionManagerTest, TheRandomTransitionStandsForAPickAndIsNeverMade) {
    TXPluginProtocol *random = TransitionManager::_randomTransitionClass();
    ASSERT_TRUE(random);
    EXPECT_EQ(random, TransitionManager::_randomTransitionClass()) << "one class object for the process";
    EXPECT_TRUE(random->canRunWithControllerClass(nullptr));
    EXPECT_TRUE(random->canRunWithControllerClass(NSObject::classObject()));
    EXPECT_EQ(random->pluginType(), 1);
    EXPECT_EQ(text(random->pluginID()), "Random");
    EXPECT_EQ(text(random->protocolVersion()), "1.0");
    EXPECT_FALSE(random->pluginInfo());
    EXPECT_FALSE(random->initWithController(nullptr));

    const std::string folder = bundle("a", "Cube", "Transition", "Cube", "CubeClass");
    bundle("a", "Push", "Transition", "Push", "PushClass");
    bundle("a", "Sepia", "Effect", "Sepia", "SepiaClass");
    bundle("a", "Glow", "Animation", "Glow", "GlowClass");
    manager().scanForPluginsInDirectory(ns(folder));
    const auto transitions = manager().pluginsOfType(1);
    ASSERT_EQ(transitions.size(), 2u);
    for (TXPluginProtocol *cls : manager().pluginsOfType(0)) EXPECT_NE(cls, random) << "never listed";
    // The first draws of random() after srandom(1) are 1804289383,
    // 846930886, 1681692777, 1714636915, 1957747793: over 2147483642 and
    // times two they truncate to 1, 0, 1, 1, 1.
    srandom(1);
    const int expected[] = {1, 0, 1, 1, 1};
    for (int index : expected)
        EXPECT_EQ(text(manager().randomIdentifierOfType(1)), text(manager().pluginIdentifier(transitions[static_cast<size_t>(index)])));
    // Whatever the seed, a pick for transitions is one of the two
    // transitions, both come up, and neither the random entry nor an
    // effect ever does.
    for (unsigned seed : {2u, 77u, 4096u}) {
        srandom(seed);
        std::set<std::string> picked;
        for (int i = 0; i < 400; ++i) picked.insert(text(manager().randomIdentifierOfType(1)));
        EXPECT_EQ(picked, (std::set<std::string>{"id.Cube", "id.Push"})) << seed;
        std::set<std::string> effects;
        for (int i = 0; i < 50; ++i) effects.insert(text(manager().randomIdentifierOfType(2)));
        EXPECT_EQ(effects, std::set<std::string>{"id.Sepia"}) << seed;
        std::set<std::string> any;
        for (int i = 0; i < 400; ++i) any.insert(text(manager().randomIdentifierOfType(0)));
        EXPECT_EQ(any, (std::set<std::string>{"id.Cube", "id.Push", "id.Sepia", "id.Glow"})) << seed;
    }
    EXPECT_EQ(text(manager().randomIdentifierOfType(9)), "None");
}

TEST_F(TransitionManagerTest, TheSharedManagerScansTheHomeFolderAndNamesTheSettingsTransitions) {
    // The folders are fixed when the manager is made: the user's is this test's HOME's.
    TransitionManager &shared = TransitionManager::sharedInstance();
    EXPECT_EQ(&TransitionManager::sharedInstance(), &shared);
    Ref<NSArray> folders = shared.pluginSearchPaths();
    ASSERT_EQ(folders->count(), 3u);
    EXPECT_EQ(text(kr_cast<NSString>(folders->objectAtIndex(1))), "/Library/Tamix Plug-Ins");
    EXPECT_EQ(text(kr_cast<NSString>(folders->objectAtIndex(2))), mHome + "/Library/Kestro/PlugIns");
    bundle("Library/Kestro/PlugIns", "Push", "Transition", "Push", "PushClass");
    shared.scanForPlugins();
    EXPECT_EQ(shared.pluginWithName("Push"_ns), &gPush);
    EXPECT_THROW(TransitionManager(), NSExceptionError);

    TransitionManager::installSlideshowSettingsServices();
    auto settings = makeRef<KRSlideshowSettings>();
    settings->setTransitionName("Push"_ns, true);
    EXPECT_EQ(text(settings->transitionIdentifier()), "id.Push");
    settings->setTransitionName("Nobody"_ns, true);
    EXPECT_EQ(text(settings->transitionIdentifier()), "(nil)");
    KRSetSlideshowSettingsServices(nullptr);
}

struct Item {
    std::string title;
    NSInteger tag;
    TXPluginProtocol *cls;
    bool operator==(const Item &) const = default;
};
std::vector<Item> Items(const Ref<NSArray> &items) {
    std::vector<Item> result;
    for (NSUInteger i = 0; i < items->count(); ++i) {
        auto *item = kr_cast<NSMenuItem>(items->objectAtIndex(i).get());
        auto *reference = kr_cast<TXPluginClassReference>(item->representedObject().get());
        result.push_back({text(item->title()), item->tag(), reference ? reference->pluginClass() : nullptr});
    }
    return result;
}
std::ostream &operator<<(std::ostream &out, const Item &item) { return out << item.title << "/" << item.tag; }

TEST_F(TransitionManagerTest, PopUpsAndMenusListNoneRandomAndThePluginsOfTheType) {
    TransitionManager &shared = TransitionManager::sharedInstance();
    const std::string folder = bundle("menus", "Cube", "Transition", "Cube", "CubeClass");
    bundle("menus", "Push", "Transition", "Push", "PushClass");
    bundle("menus", "Twin", "Transition", "Twin", "SameIDClass");
    bundle("menus", "Sepia", "Effect", "Sepia", "SepiaClass");
    bundle("menus", "Glow", "Animation", "Glow", "GlowClass");
    shared.scanForPluginsInDirectory(ns(folder));
    TXPluginProtocol *random = TransitionManager::_randomTransitionClass();

    auto popup = makeRef<NSPopUpButton>(NSMakeRect(0, 0, 100, 20));
    shared.populatePopup(popup.get(), 1);
    const std::vector<Item> transitions = {{"None", 0, nullptr}, {"Random", 1, random}, {"Cube", 2, &gCube},
                                           {"Push", 3, &gPush},  {"Twin", 4, &gSameID}};
    EXPECT_EQ(Items(popup->itemArray()), transitions);
    EXPECT_EQ(popup->indexOfSelectedItem(), 0);
    EXPECT_TRUE(TransitionManager::selectPopupItem(popup.get(), "id.Push"_ns, 1));
    EXPECT_EQ(popup->indexOfSelectedItem(), 3);
    EXPECT_TRUE(TransitionManager::selectPopupItem(popup.get(), "Random"_ns, 1));
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    EXPECT_FALSE(TransitionManager::selectPopupItem(popup.get(), "id.Sepia"_ns, 1));
    EXPECT_FALSE(TransitionManager::selectPopupItem(popup.get(), "id.Nobody"_ns, 1));
    EXPECT_EQ(popup->indexOfSelectedItem(), 1) << "a failed selection changes nothing";
    EXPECT_TRUE(TransitionManager::selectPopupItem(popup.get(), nullptr, 1));
    EXPECT_EQ(popup->indexOfSelectedItem(), 0);

    shared.populatePopup(popup.get(), 2);
    EXPECT_EQ(Items(popup->itemArray()), (std::vector<Item>{{"None", 0, nullptr}, {"Sepia", 1, &gSepia}}));

    auto menu = makeRef<NSMenu>("Transitions"_ns);
    menu->addItemWithTitle("Stale"_ns, SEL(), ""_ns);
    auto target = makeRef<NSObject>();
    shared.populateMenu(menu.get(), 1, target.get(), SEL("chooseTransition:"));
    EXPECT_EQ(Items(menu->itemArray()), transitions);
    NSMenuItem *last = menu->itemAtIndex(4);
    EXPECT_EQ(last->action(), SEL("chooseTransition:"));
    EXPECT_EQ(last->target(), target.get());
    shared.scanForPlugins();
}

TEST_F(TransitionManagerTest, TheDirectionsPopUpFollowsThePluginsDeclaredDirections) {
    auto popup = makeRef<NSPopUpButton>(NSMakeRect(0, 0, 100, 20));
    FakePluginClass twoArrays(1, "id.Dir"), oneArray(1, "id.One");
    twoArrays.mInfo = NSDictionary::dictionaryWithObject(
        NSArray::arrayWithObjects(NSArray::arrayWithObjects(NSNumber::numberWithInt(4), NSNumber::numberWithInt(7)),
                                  NSArray::arrayWithObjects("Left"_ns, "Right"_ns)),
        "Directions"_ns);
    oneArray.mInfo = NSDictionary::dictionaryWithObject(
        NSArray::arrayWithObject(NSArray::arrayWithObjects(NSNumber::numberWithInt(4))), "Directions"_ns);
    manager().populateDirectionsPopup(popup.get(), &twoArrays);
    EXPECT_TRUE(popup->isEnabled());
    EXPECT_EQ(Items(popup->itemArray()), (std::vector<Item>{{"Left", 4, nullptr}, {"Right", 7, nullptr}}));
    EXPECT_EQ(popup->indexOfSelectedItem(), 0);
    for (const TXPluginProtocol *cls : {static_cast<const TXPluginProtocol *>(&oneArray), static_cast<const TXPluginProtocol *>(&gCube),
                                     static_cast<const TXPluginProtocol *>(nullptr)}) {
        manager().populateDirectionsPopup(popup.get(), cls);
        EXPECT_EQ(popup->numberOfItems(), 0);
        EXPECT_FALSE(popup->isEnabled());
        popup->setEnabled(true);
    }
}

}  // namespace
