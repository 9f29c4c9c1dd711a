// Sending albums to the disc-authoring application from the library window,
// over the sample library's four photos in "Garden": what reaches the
// script's handlers (a recording runner stands in for the script, loaded from
// a resources folder that carries its file), the one-photo warning answered
// with injected clicks, and the sends that end with nothing passed on.
#include "tests/Archive/ArchiveWindowFixture.h"
#include "tests/Album/AlbumTestSupport.h"

#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSZentaScript.h"
#include "Utils/StringUtil.h"
#include "ui/controls/ProgressController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <cstdlib>
#include <unistd.h>

namespace {

using namespace archive_test;
namespace fs = std::filesystem;

// Records every handler call; a handler may be told to fail.
class RecordingRunner : public NSZentaScriptRunner {
public:
    struct Call {
        std::string path, handler;
        Ref<NSArray> arguments;
    };
    bool canLoad(const Ref<NSString> &path) override
    {
        loaded.push_back(path->UTF8String());
        return fs::exists(path->UTF8String());
    }
    id executeHandler(const Ref<NSString> &path, const Ref<NSString> &handler, const Ref<NSArray> &arguments,
                      Ref<NSDictionary> *error) override
    {
        calls.push_back({path->UTF8String(), handler->UTF8String(), arguments});
        if (failWith != 0 && error) {
            auto failure = makeRef<NSMutableDictionary>();
            failure->setObject(NSNumber::numberWithInt(failWith), NSSTR(NSZentaScriptErrorNumber));
            failure->setObject("failed"_ns, NSSTR(NSZentaScriptErrorMessage));
            *error = failure;
        }
        return nullptr;
    }
    std::vector<std::string> loaded;
    std::vector<Call> calls;
    int failWith = 0;
};

std::string text(const id &object)
{
    auto *string = kr_cast<NSString>(object.get());
    return string ? string->UTF8String() : "(not a string)";
}

std::vector<std::string> texts(const id &object)
{
    std::vector<std::string> out;
    if (auto *array = kr_cast<NSArray>(object.get()))
        for (const id &item : *array)
            out.push_back(text(item));
    return out;
}

class DiscSendTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The program's resources, with the script's file beside them.
        resources = fs::path(root.path) / "resources";
        fs::create_directories(resources);
        for (const auto &entry : fs::directory_iterator(fs::path(KR_SOURCE_DIR) / "resources"))
            fs::create_directory_symlink(entry.path(), resources / entry.path().filename());
        for (const char *script : {"SendToDiscora.scpt", "SendToSiteva.scpt", "SendToSitevaBlog.scpt"})
            std::ofstream(resources / script) << "";
        NSBundle::setMainResourcesPath(NSSTR(resources.string()));
        NSZentaScript::setRunner(&runner);
        garden = showWithPhotos("Garden");
        ASSERT_TRUE(garden);
    }
    void TearDown() override
    {
        NSZentaScript::setRunner(nullptr);
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
        ArchiveWindowTest::TearDown();
    }
    // The key strings of the photos at the rows, as the shown album orders them.
    std::vector<std::string> keysAtRows(std::initializer_list<NSUInteger> rows)
    {
        std::vector<std::string> keys;
        db->beginTransaction();
        const std::vector<Key> order = garden->photoKeys();
        db->endTransaction();
        for (NSUInteger row : rows)
            keys.push_back("KestroKey:" + std::to_string(order.at(row)));
        return keys;
    }
    // What the command sent to "send_images": name, song, playlist, image count, paths, keys.
    void expectImagesCall(const RecordingRunner::Call &call, const std::string &name,
                          const std::vector<std::string> &keys)
    {
        EXPECT_EQ(call.handler, "send_images");
        EXPECT_EQ(call.path, (resources / "SendToDiscora.scpt").string());
        ASSERT_EQ(call.arguments->count(), 9u);
        EXPECT_EQ(text(call.arguments->objectAtIndex(0)), name);
        EXPECT_EQ(text(call.arguments->objectAtIndex(1)), "");
        EXPECT_EQ(text(call.arguments->objectAtIndex(2)), "");
        auto *count = kr_cast<NSNumber>(call.arguments->objectAtIndex(6).get());
        ASSERT_TRUE(count);
        EXPECT_EQ(count->intValue(), int(keys.size()));
        const std::vector<std::string> paths = texts(call.arguments->objectAtIndex(7));
        EXPECT_EQ(texts(call.arguments->objectAtIndex(8)), keys);
        ASSERT_EQ(paths.size(), keys.size());
        // Each path is the photo's own file in the library, parallel to its key.
        db->beginTransaction();
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_TRUE(fs::is_regular_file(paths[i])) << paths[i];
            EXPECT_EQ(paths[i].rfind(root.path, 0), 0u) << paths[i];
            const Key key = Key(std::stoul(keys[i].substr(std::string("KestroKey:").size())));
            KRPhotoInfo *photo = db->photoForKey(key);
            ASSERT_TRUE(photo);
            EXPECT_EQ(fs::path(paths[i]).filename(), fs::path(photo->imagePath(2)->UTF8String()).filename());
        }
        db->endTransaction();
    }

    fs::path resources;
    RecordingRunner runner;
    Album *garden = nullptr;
};

TEST_F(DiscSendTest, NothingChosenSendsTheChosenAlbumWithItsVisiblePhotos)
{
    c->sendToDiscora(nullptr);
    ASSERT_EQ(runner.calls.size(), 1u);
    expectImagesCall(runner.calls[0], "Garden", keysAtRows({0, 1, 2, 3}));
}

TEST_F(DiscSendTest, SeveralChosenPhotosGoAsTheCurrentAlbumOnly)
{
    chooseRows({1, 3});
    c->sendToDiscora(nullptr);
    ASSERT_EQ(runner.calls.size(), 1u);
    expectImagesCall(runner.calls[0], "Garden", keysAtRows({1, 3}));
}

TEST_F(DiscSendTest, OneChosenPhotoAsksWhetherToSendItAloneOrTheWholeAlbum)
{
    const struct {
        const char *press;
        std::vector<NSUInteger> sentRows;  // empty: nothing sent
    } cases[] = {
        {"Send Photo", {2}},
        {"Send Album", {0, 1, 2, 3}},
        {"Cancel", {}},
    };
    for (const auto &k : cases) {
        runner.calls.clear();
        chooseRows({2});
        mScreen->scriptClick([&] { return static_cast<NSView *>(buttonTitled(k.press)); }, k.press);
        c->sendToDiscora(nullptr);
        EXPECT_TRUE(mScreen->scriptFinished()) << k.press << ": " << mScreen->scriptFailure();
        if (k.sentRows.empty()) {
            EXPECT_TRUE(runner.calls.empty()) << k.press;
            continue;
        }
        ASSERT_EQ(runner.calls.size(), 1u) << k.press;
        std::vector<std::string> keys;
        for (NSUInteger row : k.sentRows)
            keys.push_back(keysAtRows({row}).at(0));
        expectImagesCall(runner.calls[0], "Garden", keys);
    }
}

TEST_F(DiscSendTest, AScriptThatDoesNotLoadSendsNothing)
{
    // No runner installed: nothing runs.
    NSZentaScript::setRunner(nullptr);
    c->sendToDiscora(nullptr);
    EXPECT_TRUE(runner.calls.empty());
    // A runner, but no script file among the resources.
    NSZentaScript::setRunner(&runner);
    fs::remove(resources / "SendToDiscora.scpt");
    c->sendToDiscora(nullptr);
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(DiscSendTest, ScriptErrorsAreReportedExceptACancel)
{
    auto error = [](int number) {
        auto d = makeRef<NSMutableDictionary>();
        d->setObject(NSNumber::numberWithInt(number), NSSTR(NSZentaScriptErrorNumber));
        d->setObject("message"_ns, NSSTR(NSZentaScriptErrorMessage));
        return Ref<NSDictionary>(d);
    };
    EXPECT_FALSE(c->_sendToDiscoraHandler(nullptr));
    EXPECT_FALSE(c->_sendToDiscoraHandler(error(-128)));
    EXPECT_TRUE(c->_sendToDiscoraHandler(error(-1708)));
    // The failing call's error is what the run answers.
    runner.failWith = -1708;
    auto albums = makeRef<NSMutableArray>();
    albums->addObject(garden);
    auto entries = makeRef<NSMutableDictionary>();
    entries->setObject(NSArray::arrayWithObject(NSArray::arrayWithObject("/nowhere/a.jpg"_ns)), "Garden"_ns);
    entries->setObject(NSArray::arrayWithObject(NSArray::arrayWithObject("KestroKey:7"_ns)), "Garden___KEYS"_ns);
    Ref<NSZentaScript> script =
        NSZentaScript::initWithContentsOfURL(NSURL::fileURLWithPath(NSSTR((resources / "SendToDiscora.scpt").string())),
                                             nullptr);
    ASSERT_TRUE(script);
    auto progress = makeRef<ProgressController>(layout.window.get());
    Ref<NSDictionary> answered = c->_sendToDiscoraDuring(albums, entries, script.get(), progress.get());
    ASSERT_TRUE(answered);
    auto *number = kr_cast<NSNumber>(answered->objectForKey(NSSTR(NSZentaScriptErrorNumber)).get());
    ASSERT_TRUE(number);
    EXPECT_EQ(number->intValue(), -1708);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(texts(runner.calls[0].arguments->objectAtIndex(8)), std::vector<std::string>{"KestroKey:7"});
    // "send_slideshow" takes the name and the path.
    runner.failWith = 0;
    EXPECT_FALSE(c->_sendSlideshowToDiscoraDuring("Show"_ns, "/tmp/show"_ns, script.get()));
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[1].handler, "send_slideshow");
    EXPECT_EQ(texts(runner.calls[1].arguments), (std::vector<std::string>{"Show", "/tmp/show"}));
}

TEST_F(DiscSendTest, EveryTextOfTheSendHasAString)
{
    for (const char *key :
         {"DiscoraProgressFormat", "DiscoraPrepareProgress", "DiscoraSendProgress", "SSExportProgress",
          "DiscoraGenericSlideshowName", "DiscoraWarnOnePhotoTitle", "DiscoraWarnOnePhotoMessage",
          "DiscoraWarnSendSingleImage", "DiscoraWarnSendWholeSlideshow", "DiscoraWarnSendWholeEvent",
          "DiscoraWarnSendWholeBook", "DiscoraWarnSendWholeCard", "DiscoraWarnSendWholeCalendar",
          "DiscoraWarnSendWholeAlbum", "SabrixSendProgress", "SabrixBlogImageCountMax",
          "SabrixBlogImageCountWarning", "GenericWarnTitle"})
        EXPECT_NE(StringUtil::localizedString(NSSTR(key))->UTF8String(), std::string(" ")) << key;
}

// ---- The web-site authoring application

// The command lines of this process's living children, each with its
// arguments joined by spaces.
std::map<pid_t, std::string> childCommands()
{
    std::map<pid_t, std::string> out;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 1));
        std::string state;
        long parent = 0;
        fields >> state >> parent;
        if (parent != long(getpid()) || state == "Z")
            continue;
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(cmdline)), {});
        std::replace(text.begin(), text.end(), '\0', ' ');
        out[pid_t(std::stol(name))] = text;
    }
    return out;
}

// The web-authoring application is found by its identifier, the newer one
// first, and started; with neither there is nothing to start.
TEST(WebAuthoringLaunchTest, TheNewerApplicationStartsElseTheOlderElseNone)
{
    char pattern[] = "/tmp/kr-authoring-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path root(pattern);
    auto bundle = [&](const std::string &name, const std::string &identifier) {
        const auto contents = root / (name + ".app") / "Contents";
        std::filesystem::create_directories(contents / "Linux");
        std::ofstream(contents / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>CFBundleIdentifier</key>\n<string>"
            << identifier << "</string>\n</dict>\n</plist>\n";
        const auto program = contents / "Linux" / name;
        // Started, it stays a while, so that the launch's children can be read.
        std::ofstream(program) << "#!/bin/sh\ntouch '" << (root / (name + ".started")).string() << "'\nsleep 5\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    };
    auto started = [&](const std::string &name) {
        for (int i = 0; i < 500; ++i) {  // 5 s
            if (std::filesystem::exists(root / (name + ".started"))) return true;
            usleep(10000);
        }
        return false;
    };
    setenv("KR_APPLICATIONS_PATH", root.c_str(), 1);
    EXPECT_FALSE(LaunchSitevaApplication());
    bundle("Sabrix", "vnd.zenta.Sabrix");
    EXPECT_TRUE(LaunchSitevaApplication());
    EXPECT_TRUE(started("Sabrix"));
    std::filesystem::remove(root / "Sabrix.started");
    bundle("Siteva", "vnd.zenta.Siteva");
    // The launch spawns its program before it returns: the children it
    // added are the programs it started, read at once.
    const std::map<pid_t, std::string> earlier = childCommands();
    EXPECT_TRUE(LaunchSitevaApplication());
    std::vector<std::string> spawned;
    for (const auto &[pid, command] : childCommands())
        if (!earlier.count(pid)) spawned.push_back(command);
    ASSERT_EQ(spawned.size(), 1u) << "only the newer one starts";
    EXPECT_NE(spawned[0].find((root / "Siteva.app/Contents/Linux/Siteva").string()), std::string::npos) << spawned[0];
    EXPECT_TRUE(started("Siteva"));
    EXPECT_FALSE(std::filesystem::exists(root / "Sabrix.started")) << "only the newer one starts";
    unsetenv("KR_APPLICATIONS_PATH");
    std::filesystem::remove_all(root);
}

TEST_F(DiscSendTest, APageSendsTheChosenAlbumsFilesThumbnailsAndCaptions)
{
    c->sendToSabrix(nullptr);
    ASSERT_EQ(runner.calls.size(), 1u);
    const RecordingRunner::Call &call = runner.calls[0];
    EXPECT_EQ(call.handler, "send_images");
    EXPECT_EQ(call.path, (resources / "SendToSiteva.scpt").string());
    ASSERT_EQ(call.arguments->count(), 6u);
    EXPECT_EQ(text(call.arguments->objectAtIndex(0)), "Garden");
    EXPECT_EQ(text(call.arguments->objectAtIndex(1)), std::to_string(garden->key()));
    auto *count = kr_cast<NSNumber>(call.arguments->objectAtIndex(2).get());
    ASSERT_TRUE(count);
    EXPECT_EQ(count->intValue(), 4);
    const std::vector<std::string> paths = texts(call.arguments->objectAtIndex(3));
    const std::vector<std::string> thumbs = texts(call.arguments->objectAtIndex(4));
    ASSERT_EQ(paths.size(), 4u);
    ASSERT_EQ(thumbs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(paths[i].rfind(root.path, 0), 0u) << paths[i];
        EXPECT_EQ(thumbs[i].rfind(root.path, 0), 0u) << thumbs[i];
        EXPECT_NE(paths[i], thumbs[i]);
    }
    EXPECT_EQ(texts(call.arguments->objectAtIndex(5)).size(), 4u);
}

TEST_F(DiscSendTest, APageFromTheMenuItemOfTag100SendsNothing)
{
    auto item = makeRef<NSMenuItem>("Send"_ns, SEL("sendToSabrix:"), ""_ns);
    item->setTag(100);
    c->sendToSabrix(item);
    EXPECT_TRUE(runner.calls.empty());
    item->setTag(0);
    c->sendToSabrix(item);
    EXPECT_EQ(runner.calls.size(), 1u);
}

TEST_F(DiscSendTest, ABlogEntryOfMoreThanThreePhotosAsksFirst)
{
    const struct {
        std::vector<NSUInteger> rows;
        const char *press;  // nullptr: nothing is asked
        bool sent;
    } cases[] = {
        {{0, 1, 2}, nullptr, true},
        {{0, 1, 2, 3}, "Cancel", false},
        {{0, 1, 2, 3}, "OK", true},
    };
    for (const auto &k : cases) {
        runner.calls.clear();
        auto set = NSMutableIndexSet::indexSet();
        for (NSUInteger row : k.rows)
            set->addIndex(row);
        c->photoView()->selectRowIndexes(set.get(), false);
        KRVirtualScreen::drain();
        if (k.press)
            mScreen->scriptClick([&] { return static_cast<NSView *>(buttonTitled(k.press)); }, k.press);
        c->sendToSabrixBlog(nullptr);
        EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
        ASSERT_EQ(runner.calls.size(), k.sent ? 1u : 0u) << k.rows.size() << " " << (k.press ? k.press : "");
        if (!k.sent)
            continue;
        const RecordingRunner::Call &call = runner.calls[0];
        EXPECT_EQ(call.path, (resources / "SendToSitevaBlog.scpt").string());
        // Name, count, paths, thumbnails, captions, comments: no album key.
        ASSERT_EQ(call.arguments->count(), 6u);
        auto *count = kr_cast<NSNumber>(call.arguments->objectAtIndex(1).get());
        ASSERT_TRUE(count);
        EXPECT_EQ(count->intValue(), int(k.rows.size()));
        EXPECT_EQ(texts(call.arguments->objectAtIndex(5)).size(), k.rows.size());
    }
}

// A library of 501 photos, all of them in "Garden".
class LargeWebSendTest : public DiscSendTest {
protected:
    int photoCount() const override { return 501; }
};

TEST_F(LargeWebSendTest, FiveHundredPhotosAreSentAndOneMoreIsRefused)
{
    const struct {
        size_t inAlbum;
        bool sent;
    } cases[] = {{500, true}, {501, false}};
    for (const auto &k : cases) {
        runner.calls.clear();
        db->beginWriteTransaction();
        garden->removeAll();
        garden->addUniqueWithArray(std::vector<Key>(photos.begin(), photos.begin() + long(k.inAlbum)), false);
        db->endTransaction();
        if (!k.sent)
            mScreen->scriptClick([] { return static_cast<NSView *>(buttonTitled("OK")); }, "OK");
        c->sendToSabrix(nullptr);
        EXPECT_TRUE(mScreen->scriptFinished()) << k.inAlbum << ": " << mScreen->scriptFailure();
        ASSERT_EQ(runner.calls.size(), k.sent ? 1u : 0u) << k.inAlbum;
        if (k.sent) {
            auto *count = kr_cast<NSNumber>(runner.calls[0].arguments->objectAtIndex(2).get());
            ASSERT_TRUE(count);
            EXPECT_EQ(count->intValue(), 500);
        }
    }
}

}  // namespace
