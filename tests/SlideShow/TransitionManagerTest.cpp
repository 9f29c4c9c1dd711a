// The transition plug-in registry over bundles written into a private HOME.
#include "SlideShow/KRSlideshowSettings.h"
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"

#include "SlideShowGLSupport.h"

#include "platform/Foundation/NSException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class FakePluginClass : public TXPluginClass {
public:
    FakePluginClass(int type, const char *identifier, bool runs = true) : mType(type), mID(identifier), mRuns(runs) {}
    bool canRunWithControllerClass(NSClass *cls) const override {
        mAskedWith = cls;
        return mRuns;
    }
    int pluginType() const override { return mType; }
    Ref<NSString> pluginID() const override { return mID ? NSString::stringWithUTF8String(mID) : nullptr; }
    Ref<NSDictionary> pluginInfo() const override { return NSDictionary::dictionary(); }
    Ref<TXKRPlugin> initWithController(NSObject *controller) const override { return makeRef<TXKRPlugin>(controller); }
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
        RegisterFakes();
    }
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
    TransitionManager manager;
    manager.scanForPluginsInDirectory(ns(folder));
    ASSERT_EQ(manager.plugins().size(), 3u);
    EXPECT_EQ(text(manager.pluginNamesOfType(0)->componentsJoinedByString(","_ns)), "Cube,Glow,Sepia");
    EXPECT_EQ(gRefuses.mAskedWith, TransitionController::classObject());
    EXPECT_EQ(text(manager.bundleNameForPlugin(&gCube)), "Cube");
    EXPECT_EQ(text(manager.bundleVersionForPlugin(&gCube)), "1.0");
}

TEST_F(TransitionManagerTest, TheFirstFolderToBringADisplayNameWins) {
    const std::string builtIn = bundle("builtin", "Cube", "Transition", "Cube", "CubeClass");
    const std::string user = bundle("user", "Cube", "Transition", "Cube", "OtherCubeClass");
    bundle("user", "Twin", "Transition", "Twin", "SameIDClass");
    TransitionManager manager;
    manager.scanForPluginsInDirectory(ns(builtIn));
    manager.scanForPluginsInDirectory(ns(user));
    ASSERT_EQ(manager.plugins().size(), 2u);
    EXPECT_EQ(manager.pluginWithName("Cube"_ns), &gCube);
    // Identifiers are not compared: the earlier class answers the lookup.
    EXPECT_EQ(manager.pluginWithIdentifier("id.Cube"_ns), &gCube);
    EXPECT_EQ(manager.pluginWithName("Twin"_ns), &gSameID);
}

TEST_F(TransitionManagerTest, LookupsByTypeNameAndIdentifier) {
    const std::string folder = bundle("a", "Cube", "Transition", "Cube", "CubeClass");
    bundle("a", "Push", "Transition", "Push", "PushClass");
    bundle("a", "Sepia", "Effect", "Sepia", "SepiaClass");
    bundle("a", "Nameless", "Transition", nullptr, "NoIDClass");
    TransitionManager manager;
    manager.scanForPluginsInDirectory(ns(folder));
    EXPECT_EQ(manager.pluginsOfType(0).size(), 4u);
    EXPECT_EQ(manager.pluginsOfType(1).size(), 3u);
    EXPECT_TRUE(manager.pluginsOfType(7).empty());
    EXPECT_EQ(manager.pluginWithName("Sepia"_ns, 1), nullptr);
    EXPECT_EQ(manager.pluginWithName("Sepia"_ns, 2), &gSepia);
    EXPECT_EQ(text(manager.pluginName(&gNoID)), "(Missing String)");
    EXPECT_EQ(text(manager.pluginIdentifier(&gNoID)), "None");
    EXPECT_EQ(text(manager.pluginIdentifier(nullptr)), "None");
    EXPECT_EQ(text(manager.pluginIdentifierForName("Push"_ns)), "id.Push");
    EXPECT_EQ(text(manager.pluginIdentifierForName("Random"_ns)), "Random");
    EXPECT_EQ(text(manager.pluginIdentifierForName("Nobody"_ns)), "(nil)");
    EXPECT_EQ(text(manager.pluginNameForIdentifier(nullptr)), "None");
    EXPECT_EQ(text(manager.pluginNameForIdentifier("Random"_ns)), "Random");
    EXPECT_EQ(text(manager.pluginNameForIdentifier("id.Sepia"_ns)), "Sepia");
    EXPECT_EQ(text(manager.pluginNameForIdentifier("id.Nobody"_ns)), "(nil)");
    EXPECT_EQ(manager.pluginWithIdentifier("Random"_ns), TransitionManager::_randomTransitionClass());
    EXPECT_EQ(manager.pluginWithIdentifier("id.Sepia"_ns, 1), nullptr);
    EXPECT_FALSE(TransitionManager::pluginIDIsNone(nullptr));
    EXPECT_FALSE(TransitionManager::pluginIDIsRandom(nullptr));
    EXPECT_EQ(text(manager.localizedString("NoSuchKey"_ns)), " ");
}

TEST_F(TransitionManagerTest, RandomPicksScaleTheDrawAndAnswerNoneWithoutPlugins) {
    // r / 2147483642 rounded to a float, times n in float, truncated; capped
    // at n - 1 (expected values worked out with IEEE single precision).
    struct Case { long r; int n; int index; } cases[] = {
        {0, 3, 0}, {715827800, 3, 0}, {715827880, 3, 1}, {2147483647, 3, 2}, {2147483641, 1, 0}, {1073741800, 2, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(TXRandomPluginIndex(c.r, c.n), c.index) << c.r << " of " << c.n;
    TransitionManager manager;
    EXPECT_EQ(text(manager.randomIdentifierOfType(1)), "None");
    const std::string folder = bundle("a", "Cube", "Transition", "Cube", "CubeClass");
    bundle("a", "Sepia", "Effect", "Sepia", "SepiaClass");
    manager.scanForPluginsInDirectory(ns(folder));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(text(manager.randomIdentifierOfType(1)), "id.Cube");
}

TEST_F(TransitionManagerTest, TheSharedManagerScansTheHomeFolderAndNamesTheSettingsTransitions) {
    bundle("Library/Kestro/PlugIns", "Push", "Transition", "Push", "PushClass");
    TransitionManager &shared = TransitionManager::sharedInstance();
    EXPECT_EQ(&TransitionManager::sharedInstance(), &shared);
    EXPECT_EQ(text(kr_cast<NSString>(shared.pluginSearchPaths()->objectAtIndex(1))), "/Library/Tamix Plug-Ins");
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

}  // namespace
