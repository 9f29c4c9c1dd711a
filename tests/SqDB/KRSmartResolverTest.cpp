#include "SqDB/KRSmartResolver.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s); }

struct FakeFile : KRResolvableFile {
    std::string rootPath, alias = "Aliases/1.alias", relative;
    bool movie = false;
    std::vector<std::string> relinked, written;
    Ref<NSString> root() const override { return ns(rootPath); }
    Ref<NSString> aliasPath() const override { return alias.empty() ? nullptr : ns(alias); }
    Ref<NSString> relativePath() const override { return ns(relative); }
    bool isMovieFormat() const override { return movie; }
    Ref<NSString> formatExtension() const override { return "jpg"_ns; }
    bool relinkToResolvedFile(const Ref<NSString> &path) override
    {
        relinked.push_back(path->UTF8String());
        return true;
    }
    void setRelativePathInTransaction(const Ref<NSString> &path) override { written.push_back(path->UTF8String()); }
};

struct FakeAliases : KRAliasFileResolver {
    std::deque<KRAliasResolution> answers;  // the last one repeats
    int calls = 0;
    KRAliasResolution resolveAliasFile(const Ref<NSString> &, bool) override
    {
        ++calls;
        KRAliasResolution r = answers.front();
        if (answers.size() > 1)
            answers.pop_front();
        return r;
    }
};

struct ScriptedUI : KRResolverUserInterface {
    std::deque<int> alertAnswers;
    std::deque<std::string> panelAnswers;  // "" cancels
    int alerts = 0, panels = 0;
    Ref<NSString> lastExtension;
    Ref<KRFileValidator> lastValidator;
    int runAlert(const Ref<NSString> &, const Ref<NSString> &, const Ref<NSString> &, const Ref<NSString> &,
                 const Ref<NSString> &) override
    {
        ++alerts;
        if (alertAnswers.empty())
            return kKRAlertAlternateReturn;
        int a = alertAnswers.front();
        alertAnswers.pop_front();
        return a;
    }
    Ref<NSString> runOpenPanel(const Ref<NSString> &, const Ref<NSString> &extension,
                               const Ref<KRFileValidator> &validator) override
    {
        ++panels;
        lastExtension = extension;
        lastValidator = validator;
        if (panelAnswers.empty())
            return nullptr;
        std::string p = panelAnswers.front();
        panelAnswers.pop_front();
        return p.empty() ? nullptr : ns(p);
    }
};

class KRSmartResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kr-resolver-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        mBase = tmpl;
        fs::create_directories(mBase + "/Lib/Aliases");
        std::ofstream(mBase + "/Lib/Aliases/1.alias") << "locator";
        mFile.rootPath = mBase + "/Lib";
        mFile.relative = mBase + "/A/Pictures/2006/y.jpg";
        mAliases = std::make_shared<FakeAliases>();
        mUI = std::make_shared<ScriptedUI>();
        KRSmartResolver::setAliasResolver(mAliases);
        KRSmartResolver::setUserInterface(mUI);
        KRSmartResolver::clearResolutionHistory();
    }
    void TearDown() override
    {
        KRSmartResolver::setAliasResolver(nullptr);
        KRSmartResolver::setUserInterface(nullptr);
        KRSmartResolver::clearResolutionHistory();
        fs::remove_all(mBase);
    }
    std::string make(const std::string &relative)
    {
        std::string p = mBase + "/" + relative;
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p) << "image";
        return p;
    }
    Ref<NSString> resolve(bool withUI) { return KRSmartResolver::resolvePath(ns(mFile.relative), &mFile, withUI); }

    std::string mBase;
    FakeFile mFile;
    std::shared_ptr<FakeAliases> mAliases;
    std::shared_ptr<ScriptedUI> mUI;
};

}  // namespace

TEST_F(KRSmartResolverTest, HistoryPairs)
{
    struct Case {
        const char *newPath, *oldPath, *oldPrefix, *newPrefix;
    } cases[] = {
        {"/Volumes/B/Pictures/2005/x.jpg", "/Volumes/A/Pictures/2005/x.jpg", "/Volumes/A", "/Volumes/B"},
        {"/Volumes/B/Pictures/z.jpg", "/Volumes/A/Pictures/x.jpg", "/Volumes/A/Pictures/x.jpg", "/Volumes/B/Pictures/z.jpg"},
        {"/Other/Pictures/x.jpg", "/Pictures/x.jpg", "/Pictures/x.jpg", "/Other/Pictures/x.jpg"},
    };
    for (const auto &c : cases) {
        KRSmartResolver::clearResolutionHistory();
        KRSmartResolver::addResolution(ns(c.newPath), ns(c.oldPath));
        auto h = KRSmartResolver::resolutionHistory();
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(h[0].first->UTF8String(), c.oldPrefix) << c.oldPath;
        EXPECT_EQ(h[0].second->UTF8String(), c.newPrefix) << c.oldPath;
    }
}

// After the user found one file of a moved folder, the others are found
// without asking.
TEST_F(KRSmartResolverTest, MissingFileFoundThroughHistory)
{
    KRSmartResolver::addResolution(ns(mBase + "/B/Pictures/2005/x.jpg"), ns(mBase + "/A/Pictures/2005/x.jpg"));
    std::string moved = make("B/Pictures/2006/y.jpg");
    make("BB/Pictures/2006/y.jpg");
    mAliases->answers = {{kKRFileNotFoundErr, nullptr}};

    Ref<NSString> found = resolve(false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->UTF8String(), moved);
    EXPECT_EQ(mFile.written, std::vector<std::string>{moved});
    EXPECT_EQ(mUI->alerts, 0);

    // A remembered prefix only stands for whole path components.
    // (A -> B must not turn "AB/..." into "BB/...", which exists.)
    mFile.relative = mBase + "/AB/Pictures/2006/y.jpg";
    EXPECT_FALSE(resolve(false));
}

TEST_F(KRSmartResolverTest, ResolutionCases)
{
    struct Case {
        const char *name;
        std::deque<KRAliasResolution> aliasAnswers;
        std::deque<int> alertAnswers;
        std::deque<std::string> panelAnswers;  // "picked" stands for an existing file
        bool withUI;
        bool found;
        int alerts, panels;
    } cases[] = {
        {"alias resolves", {{0, "RESOLVED"_ns}}, {}, {}, false, true, 0, 0},
        {"missing file without UI: nil, no alert", {{kKRFileNotFoundErr, nullptr}}, {}, {}, false, false, 0, 0},
        {"missing volume without UI: nil", {{kKRVolumeNotFoundErr, nullptr}}, {}, {}, false, false, 0, 0},
        {"other error: nil at once", {{-36, nullptr}}, {}, {}, true, false, 0, 0},
        {"missing file: cancelled panel brings the alert back, Cancel gives nil",
         {{kKRFileNotFoundErr, nullptr}}, {kKRAlertDefaultReturn, kKRAlertAlternateReturn}, {""}, true, false, 2, 1},
        {"missing file: the user picks the file",
         {{kKRFileNotFoundErr, nullptr}}, {kKRAlertDefaultReturn}, {"picked"}, true, true, 1, 1},
        {"missing file: a picked path that does not exist gives nil",
         {{kKRFileNotFoundErr, nullptr}}, {kKRAlertDefaultReturn}, {"/nonexistent/y.jpg"}, true, false, 1, 1},
        {"missing volume: OK after mounting resolves",
         {{kKRVolumeNotFoundErr, nullptr}, {0, "RESOLVED"_ns}}, {kKRAlertDefaultReturn}, {}, true, true, 1, 0},
        {"missing volume: find, cancel, find, pick",
         {{kKRVolumeNotFoundErr, nullptr}}, {kKRAlertOtherReturn, kKRAlertOtherReturn}, {"", "picked"}, true, true, 2, 2},
        {"missing volume, then missing file after OK",
         {{kKRVolumeNotFoundErr, nullptr}, {kKRFileNotFoundErr, nullptr}}, {kKRAlertDefaultReturn, kKRAlertAlternateReturn},
         {}, true, false, 2, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        KRSmartResolver::clearResolutionHistory();
        mFile.relinked.clear();
        mFile.written.clear();
        const std::string picked = make("Found/y.jpg");
        for (auto &a : c.aliasAnswers)
            if (a.path)
                a.path = ns(picked);
        for (auto &p : c.panelAnswers)
            if (p == "picked")
                p = picked;
        mAliases->answers = c.aliasAnswers;
        mUI->alertAnswers = c.alertAnswers;
        mUI->panelAnswers = c.panelAnswers;
        mUI->alerts = mUI->panels = 0;

        Ref<NSString> found = resolve(c.withUI);
        EXPECT_EQ(bool(found), c.found);
        EXPECT_EQ(mUI->alerts, c.alerts);
        EXPECT_EQ(mUI->panels, c.panels);
        if (found) {
            EXPECT_EQ(found->UTF8String(), picked);
            EXPECT_EQ(mFile.written, std::vector<std::string>{picked});
        } else {
            EXPECT_TRUE(mFile.written.empty());
        }
        if (c.panels) {
            EXPECT_TRUE(mUI->lastExtension->isEqualToString("jpg"_ns));
            EXPECT_TRUE(mUI->lastValidator->panel(nullptr, ns(picked)));
        }
        // A file the user picked is relinked and remembered.
        const bool userPicked = c.found && !c.panelAnswers.empty();
        EXPECT_EQ(mFile.relinked.size(), userPicked ? 1u : 0u);
        EXPECT_EQ(KRSmartResolver::resolutionHistory().size(), userPicked ? 1u : 0u);
    }
}

TEST_F(KRSmartResolverTest, NothingWithoutAnAlias)
{
    mFile.alias = "";
    EXPECT_FALSE(resolve(true));
    mFile.alias = "Aliases/missing.alias";
    EXPECT_FALSE(resolve(true));
    EXPECT_EQ(mAliases->calls, 0);
    EXPECT_EQ(mUI->alerts, 0);
}

TEST_F(KRSmartResolverTest, DefaultInterfaceAnswersCancel)
{
    KRSmartResolver::setUserInterface(nullptr);
    mAliases->answers = {{kKRVolumeNotFoundErr, nullptr}};
    EXPECT_FALSE(resolve(true));
    mAliases->answers = {{kKRFileNotFoundErr, nullptr}};
    EXPECT_FALSE(resolve(true));
}

TEST_F(KRSmartResolverTest, FileValidator)
{
    const std::string same = make("dir/y.jpg"), other = make("dir/z.jpg");
    auto v = KRFileValidator::fileValidatorForFilename("y.jpg"_ns);
    struct Case {
        std::string path;
        bool shown;
    } cases[] = {
        {same, true}, {other, false}, {mBase + "/dir", true}, {mBase + "/missing.jpg", true}, {make("dir/Y.jpg"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(v->panel(nullptr, ns(c.path)), c.shown) << c.path;
    EXPECT_TRUE(KRFileValidator::fileValidatorForFilename(nullptr)->panel(nullptr, ns(other)));
}
