// What scripts read of an album (children, keywords, script type) and the
// commands they send it (select, remove, duplicate, import), through a
// recording front window.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKeywords.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSValue.h"

namespace {

using Keys = std::vector<Key>;

std::string fourCC(uint32_t code) {
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

class ScriptHost : public AlbumAppHost {
public:
    ScriptHost() { AlbumSetAppHost(this); }
    ~ScriptHost() override { AlbumSetAppHost(nullptr); }
    void selectAlbum(NSObject *album) override { log.push_back("select " + name(album)); }
    void selectPhotos(const std::vector<KRPhotoInfo *> &photos) override {
        std::string keys;
        for (KRPhotoInfo *p : photos) keys += (keys.empty() ? "" : ",") + std::to_string(p->key());
        log.push_back("photos " + keys);
    }
    void removeAlbum(NSObject *album) override { log.push_back("remove " + name(album)); }
    Ref<NSObject> doDuplicateAlbum(NSObject *album, bool select) override {
        log.push_back("duplicate " + name(album) + (select ? " select" : ""));
        return duplicate;
    }
    void setCurrentAlbum(NSObject *album) override { log.push_back("current " + name(album)); }
    void doImportScriptCommand(const Ref<NSArray> &paths, NSObject *album, bool forceCopy) override {
        std::string text;
        for (const id &p : *paths) text += (text.empty() ? "" : ",") + std::string(kr_cast<NSString>(p)->UTF8String());
        log.push_back("import " + text + " to " + name(album) + (forceCopy ? " copy" : " reference"));
    }
    static std::string name(NSObject *album) {
        auto *a = dynamic_cast<Album *>(album);
        return a && a->name() ? a->name()->UTF8String() : "?";
    }
    std::vector<std::string> log;
    Ref<Album> duplicate;
};

class AlbumScriptingTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(6);
        ASSERT_GE(photos.size(), 4u);
    }
    void TearDown() override {
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        AlbumSampleLibraryTest::TearDown();
    }
    template <class Kind = Album>
    Ref<Kind> album(const char *name, uint64_t group = 0, const Keys &held = {}) {
        auto a = makeRef<Kind>();
        db->beginWriteTransaction();
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->setName(ns(name));
        if (group) a->setGroup(group);
        for (Key k : held) a->addPhoto(k, false);
        db->endTransaction();
        made.push_back(a);
        return a;
    }
    Ref<NSObject> proxy(Key k) { return Ref<NSObject>(db->photoForKey(k)->objcProxy()); }

    ScriptHost host;
    std::vector<Ref<Album>> made;
};

TEST_F(AlbumScriptingTest, ScriptTypeOfEveryKind) {
    struct Case {
        Ref<Album> album;
        const char *type;
    } cases[] = {
        {makeRef<Album>(), "albm"},
        {makeRef<FolderAlbum>(), "fldr"},
        {makeRef<TrashAlbum>(), "tral"},
        {makeRef<FilterAlbum>(), "smrt"},
        {makeRef<BookAlbum>(), "book"},
        {makeRef<ArchiveAlbum>(), "aral"},
        {makeRef<SlideshowAlbum>(), "slds"},
        {makeRef<PublishedAlbum>(), "pubs"},
        {makeRef<SubscribedAlbum>(), "subs"},
        {makeRef<KeywordAlbum>(), "aluk"},  // a kind without a code of its own
    };
    for (const Case &c : cases) EXPECT_EQ(fourCC(c.album->aeAlbumType()), c.type) << c.album->className()->UTF8String();
    auto lastImport = makeRef<FilterAlbum>(), lastMonths = makeRef<FilterAlbum>();
    lastImport->setKey(kLastImportAlbumKey);
    lastMonths->setKey(kLastMonthsAlbumKey);
    EXPECT_EQ(fourCC(lastImport->aeAlbumType()), "lstR");
    EXPECT_EQ(fourCC(lastMonths->aeAlbumType()), "lstM");
    EXPECT_TRUE(makeRef<Album>()->aeAlbumURL()->isEqualToString(""_ns));
    EXPECT_FALSE(makeRef<Album>()->objectSpecifier());
}

// Two photos with the same keywords give each text once, in order of first use.
TEST_F(AlbumScriptingTest, KeywordsOfTheVisiblePhotosOnce) {
    auto *keywords = dynamic_cast<AlbumKeywordManager *>(db->keywordMgr())->manager();
    db->beginWriteTransaction();
    auto beach = keywords->findOrAddKeywordByString(ns("Beach")), sun = keywords->findOrAddKeywordByString(ns("Sun")),
         dog = keywords->findOrAddKeywordByString(ns("Dog"));
    auto set = [&](Key photo, std::vector<Ref<Keyword>> words) {
        auto keys = KeyMgr::keyMgr();
        for (auto &w : words) keys->add(w->key());
        db->photoForKey(photo)->setKeywords(keys, false, true);
    };
    set(photos[0], {sun, beach});
    set(photos[1], {sun, beach});
    set(photos[2], {dog});
    set(photos[3], {dog});
    db->endTransaction();
    auto trip = album("Trip", 0, {photos[0], photos[1], photos[2]});
    std::vector<std::string> texts;
    Ref<NSArray> answered = trip->aeKeywords();
    for (const id &t : *answered) texts.push_back(kr_cast<NSString>(t)->UTF8String());
    // The texts follow the keyword manager's order within a photo.
    std::vector<std::string> own;
    Ref<NSArray> first = keywords->stringArrayFromKeywords(db->photoForKey(photos[0])->keywords());
    for (const id &k : *first) own.push_back(kr_cast<Keyword>(k)->stringValue()->UTF8String());
    own.push_back("Dog");
    EXPECT_EQ(texts, own);
    EXPECT_EQ(texts.size(), 3u);
    EXPECT_EQ(album("Empty")->aeKeywords()->count(), 0u);
}

TEST_F(AlbumScriptingTest, ChildrenAndParent) {
    auto folder = album<FolderAlbum>("Trips");
    auto a = album("Paris"), b = album("Rome");
    b->setVisible(false);
    folder->addChild(a);
    folder->addChild(b);
    folder->setShowsChildren(true);
    auto children = folder->aeChildren();
    ASSERT_EQ(children->count(), 1u);
    EXPECT_EQ(kr_cast<Album>(children->objectAtIndex(0)).get(), a.get());
    EXPECT_EQ(a->aeParent(), folder.get());
    EXPECT_EQ(folder->aeParent(), nullptr);
    EXPECT_EQ(a->aeVisibleImageRecs()->count(), 0u);
}

TEST_F(AlbumScriptingTest, SelectTheAlbumAndThePhotos) {
    auto trip = album("Trip", 0, {photos[0], photos[1]});
    struct Case {
        const char *what;
        id objects;
        int32_t error;
        std::vector<std::string> log;
    } cases[] = {
        {"photo proxies", NSArray::arrayWithObjects(proxy(photos[1]), proxy(photos[0])), 0,
         {"select Trip", "photos " + std::to_string(photos[1]) + "," + std::to_string(photos[0])}},
        {"one photo proxy", proxy(photos[1]), 0, {"select Trip", "photos " + std::to_string(photos[1])}},
        {"other objects select only the album", id("text"_ns), 0, {"select Trip"}},
        {"an array with another object", NSArray::arrayWithObjects(proxy(photos[0]), "x"_ns), 0, {"select Trip"}},
        {"a failed evaluation selects nothing", proxy(photos[0]), -1728, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.log.clear();
        EXPECT_EQ(trip->handleSelectScriptCommand(c.objects, c.error).get(), c.objects.get());
        EXPECT_EQ(host.log, c.log);
    }
}

// Removal by group: the library album and the trash refuse with a beep.
TEST_F(AlbumScriptingTest, RemoveAndDuplicateByGroup) {
    struct Case {
        uint64_t group;
        bool removable, duplicable;
    } cases[] = {
        {kUserCreatedGroup, true, true}, {kFolderGroup, true, true},     {kSmartGroup, true, true},
        {kBookGroup, true, true},        {kSlideshowGroup, true, true},  {kEventGroup, true, false},
        {kArchiveAlbumGroup, false, false}, {kTrashGroup, false, false}, {kSubscriptionGroup, false, false},
    };
    host.duplicate = album("Copy");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        auto a = album("A", c.group);
        host.log.clear();
        NSUInteger beeps = KRBeepCount();
        a->handleRemoveScriptCommand();
        EXPECT_EQ(host.log, c.removable ? std::vector<std::string>(1, "remove A") : std::vector<std::string>());
        EXPECT_EQ(KRBeepCount() - beeps, c.removable ? 0u : 1u);
        host.log.clear();
        beeps = KRBeepCount();
        Ref<Album> copy = a->handleDuplicateScriptCommand();
        EXPECT_EQ(copy.get(), c.duplicable ? host.duplicate.get() : nullptr);
        const std::vector<std::string> duplicated = {"select A", "duplicate A select", "current Copy"};
        EXPECT_EQ(host.log, c.duplicable ? duplicated : std::vector<std::string>());
        EXPECT_EQ(KRBeepCount() - beeps, c.duplicable ? 0u : 1u);
    }
    // A window that made no copy: nothing becomes current.
    host.duplicate = nullptr;
    host.log.clear();
    EXPECT_FALSE(album("B")->handleDuplicateScriptCommand());
    EXPECT_EQ(host.log, (std::vector<std::string>{"select B", "duplicate B select"}));
}

TEST_F(AlbumScriptingTest, ImportArguments) {
    auto trip = album("Trip");
    auto args = [](id from, id force) {
        auto d = NSMutableDictionary::dictionary();
        if (from) d->setObject(from, "FromContainer"_ns);
        if (force) d->setObject(force, "ForceCopy"_ns);
        return Ref<NSDictionary>(d);
    };
    struct Case {
        const char *what;
        Ref<NSDictionary> arguments;
        std::vector<std::string> log;
    } cases[] = {
        {"paths, no force flag", args(NSArray::arrayWithObjects("/a.jpg"_ns, "/b.jpg"_ns), nullptr),
         {"import /a.jpg,/b.jpg to Trip copy"}},
        {"one path is wrapped", args("/c.jpg"_ns, NSNumber::numberWithBool(true)), {"import /c.jpg to Trip copy"}},
        {"force flag NO", args("/c.jpg"_ns, NSNumber::numberWithBool(false)), {"import /c.jpg to Trip reference"}},
        {"a force flag that is no number counts as YES", args("/c.jpg"_ns, "NO"_ns), {"import /c.jpg to Trip copy"}},
        {"anything else is not imported", args(NSNumber::numberWithInt(3), nullptr), {}},
        {"no source", args(nullptr, nullptr), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.log.clear();
        trip->handleImportScriptCommand(c.arguments);
        EXPECT_EQ(host.log, c.log);
    }
}

}  // namespace
