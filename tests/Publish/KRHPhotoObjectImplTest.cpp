#include "Publish/KRHPhotoObjectImpl.h"
#include "Publish/KRHPublicationProperties.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

Ref<NSString> S(const char *s) { return NSString::stringWithUTF8String(s); }

struct FakeAlbum : KRHPhotoObjectAlbum, KRHAlbumContentsDelegate {
    bool previewsOnly = false;
    Ref<NSMutableDictionary> library = NSMutableDictionary::dictionary();
    std::vector<std::pair<std::string, Ref<NSDictionary>>> notices;
    KRHAlbumContentsDelegate *albumContentsDelegate() override { return this; }
    bool subscribeToPreviewsOnly() override { return previewsOnly; }
    Ref<NSDictionary> allPropertiesForPhotoWithUID(const Ref<NSString> &) override { return library; }
    void updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &p, const Ref<NSString> &uid) override {
        notices.emplace_back(uid ? uid->UTF8String() : "(nil)", p);
    }
    NSSize sizeOfPhotoWithUID(const Ref<NSString> &) override { return NSSize{640, 480}; }
};

Ref<KRHPhotoObjectImpl> record(FakeAlbum &album, const char *uid) {
    auto r = makeRef<KRHPhotoObjectImpl>();
    r->setInformation(S(uid), "KRHPhotoUIDKey"_ns, false);
    r->setPhotoAlbum(&album);
    return r;
}

bool noticeIs(const Ref<NSDictionary> &notice, std::vector<std::pair<const char *, id>> want) {
    if (notice->count() != want.size()) return false;
    for (auto &[k, v] : want)
        if (!notice->objectForKey(S(k)) || !notice->objectForKey(S(k))->isEqual(v)) return false;
    return true;
}

TEST(KRHPhotoObjectImplTest, FacadeKeysMapToRecordKeysBothWays) {
    FakeAlbum album;
    auto r = record(album, "u1");
    r->setInformation(S("Title"), "KRHPublishPhotoTitleKey"_ns);
    ASSERT_EQ(album.notices.size(), 1u);
    EXPECT_TRUE(noticeIs(album.notices[0].second, {{"TBPhotoComments", S("Title")}}));
    EXPECT_EQ(album.notices[0].first, "u1");
    EXPECT_TRUE(r->informationForKey("TBPhotoComments"_ns)->isEqual(S("Title")));

    // A facade key is stored as given; the delegate hears what its record key holds.
    r->setInformation(S("other"), "TBPhotoComments"_ns);
    EXPECT_TRUE(r->informationDictionary()->objectForKey("TBPhotoComments"_ns)->isEqual(S("other")));
    EXPECT_TRUE(noticeIs(album.notices.back().second, {{"TBPhotoComments", S("Title")}}));

    r->setInformation(S("Words"), "KRHPublishPhotoCommentsKey"_ns);
    EXPECT_TRUE(noticeIs(album.notices.back().second, {{"TBPhotoDescription", S("Words")}}));
    r->setInformation(S("x"), "KRHSomethingElse"_ns);
    EXPECT_TRUE(noticeIs(album.notices.back().second, {{"KRHSomethingElse", S("x")}}));
}

TEST(KRHPhotoObjectImplTest, DistantURLsAreToldUnderTheFacadesNames) {
    FakeAlbum album;
    auto r = record(album, "u1");
    r->setInformation(S("http://h/p.jpg"), "KRHPublishPhotoPreviewURLKey"_ns);
    EXPECT_TRUE(noticeIs(album.notices.back().second, {{"TBPhotoDistantPreviewIsAvailable", NSNumber::numberWithBool(true)},
                                                       {"TBPhotoDistantThumbnailURLKey", S("http://h/p.jpg")}}));
    r->setInformation(S("http://h/f.jpg"), "KRHPublishPhotoURLKey"_ns);
    EXPECT_TRUE(noticeIs(album.notices.back().second, {{"TBPhotoDistantImageURLKey", S("http://h/f.jpg")}}));
    r->setInformation(S("http://h/page"), "KRHPublishPhotoLinkURLKey"_ns);
    EXPECT_TRUE(noticeIs(album.notices.back().second, {{"TBPhotoDistantLinkURLKey", S("http://h/page")}}));
    r->setInformation(nullptr, "KRHPublishPhotoPreviewURLKey"_ns);
    EXPECT_FALSE(r->informationForKey("KRHPublishPhotoPreviewURLKey"_ns));
    EXPECT_EQ(album.notices.back().second->count(), 0u);
}

TEST(KRHPhotoObjectImplTest, SeveralPropertiesMakeOneMergedNotice) {
    FakeAlbum album;
    auto r = record(album, "u1");
    r->updateInformation(NSDictionary::dictionaryWithObjectsAndKeys(S("T"), "KRHPublishPhotoTitleKey"_ns, S("k"),
                                                                    "KRHPublishPhotoKeywordsKey"_ns));
    ASSERT_EQ(album.notices.size(), 1u);
    EXPECT_TRUE(noticeIs(album.notices[0].second, {{"TBPhotoComments", S("T")}, {"TBPhotoKeywords", S("k")}}));
    auto copy = makeRef<KRHPhotoObjectImpl>(r->dictionaryToSave());
    EXPECT_TRUE(copy->informationForKey("KRHPublishPhotoTitleKey"_ns)->isEqual(S("T")));
    EXPECT_EQ(makeRef<KRHPhotoObjectImpl>(S("not a dictionary"))->informationDictionary()->count(), 0u);
}

TEST(KRHPhotoObjectImplTest, PublicationUIDFallsBackToTheUIDAndIsStored) {
    FakeAlbum album;
    auto r = record(album, "u1");
    EXPECT_EQ(r->publicationUID()->UTF8String(), "u1");
    EXPECT_TRUE(r->informationDictionary()->objectForKey("KRHPublicationUIDKey"_ns)->isEqual(S("u1")));
    ASSERT_EQ(album.notices.size(), 1u);
    auto twin = record(album, "u1");
    twin->setPublicationUID(S("other"));
    EXPECT_TRUE(r->isEqual(twin));
    EXPECT_EQ(r->hash(), twin->hash());
    EXPECT_FALSE(r->isEqual(record(album, "u2")));
    EXPECT_NE(r->description()->UTF8String().find(" UID: u1 - PublicationUID: u1"), std::string::npos);
}

TEST(KRHPhotoObjectImplTest, VersionsStartAtOneAndReadOnlyBlocksOnlyContentBumps) {
    FakeAlbum album;
    auto r = record(album, "u1");
    EXPECT_EQ(r->contentVersion()->unsignedLongLongValue(), 1u);
    r->setContentVersion(nullptr);
    EXPECT_EQ(r->contentVersion()->unsignedLongLongValue(), 1u);
    r->bumpContentVersion();
    EXPECT_EQ(r->contentVersion()->unsignedLongLongValue(), 2u);
    r->setInformation(NSNumber::numberWithBool(true), "KRHPublishPhotoReadOnlyKey"_ns);
    r->bumpContentVersion();
    EXPECT_EQ(r->contentVersion()->unsignedLongLongValue(), 2u);
    r->bumpPropertiesVersion();
    EXPECT_EQ(r->propertiesVersion()->unsignedLongLongValue(), 1u);
    r->bumpPropertiesVersion();
    EXPECT_EQ(r->propertiesVersion()->unsignedLongLongValue(), 2u);
}

TEST(KRHPhotoObjectImplTest, VersionsAndSourceTogetherAnswerAsOneByOne) {
    FakeAlbum album;
    auto fresh = record(album, "u1");
    auto first = fresh->versionsAndSource();
    ASSERT_TRUE(first.content && first.properties);
    EXPECT_EQ(first.content->unsignedLongLongValue(), 1u);
    EXPECT_EQ(first.properties->unsignedLongLongValue(), 1u);
    EXPECT_FALSE(first.source);
    // The missing versions were stored, as asking for each one stores it.
    EXPECT_TRUE(fresh->informationDictionary()->objectForKey("KRHContentVersionKey"_ns));
    EXPECT_TRUE(fresh->informationDictionary()->objectForKey("KRHPropertiesVersionKey"_ns));
    auto kept = record(album, "u2");
    kept->setContentVersion(NSNumber::numberWithInt(7));
    kept->setPropertiesVersion(NSNumber::numberWithInt(3));
    kept->setInformation("s-1"_ns, "KRHPublicationSourceUIDKey"_ns);
    auto v = kept->versionsAndSource();
    EXPECT_EQ(v.content->unsignedLongLongValue(), 7u);
    EXPECT_EQ(v.properties->unsignedLongLongValue(), 3u);
    EXPECT_EQ(v.source->UTF8String(), std::string("s-1"));
}

// Stored dictionaries may hold mutable strings: they read as the strings
// they are; values of another class read as none.
TEST(KRHPhotoObjectImplTest, IdentityAndVersionsReadMutableStringsAndNotOtherClasses) {
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(S("u-7")->mutableCopy(), "KRHPhotoUIDKey"_ns);
    stored->setObject(S("p-7")->mutableCopy(), "KRHPublicationUIDKey"_ns);
    stored->setObject(S("s-7")->mutableCopy(), "KRHPublicationSourceUIDKey"_ns);
    stored->setObject(NSNumber::numberWithInt(4), "KRHContentVersionKey"_ns);
    stored->setObject(NSNumber::numberWithInt(2), "KRHPropertiesVersionKey"_ns);
    auto r = makeRef<KRHPhotoObjectImpl>(id(stored));
    ASSERT_TRUE(r->UID() && r->publicationUID());
    EXPECT_EQ(r->UID()->UTF8String(), "u-7");
    EXPECT_EQ(r->publicationUID()->UTF8String(), "p-7");
    auto v = r->versionsAndSource();
    ASSERT_TRUE(v.content && v.properties && v.source);
    EXPECT_EQ(v.content->unsignedLongLongValue(), 4u);
    EXPECT_EQ(v.properties->unsignedLongLongValue(), 2u);
    EXPECT_EQ(v.source->UTF8String(), std::string("s-7"));
    EXPECT_EQ(KRHPhotoObject(id(r)), static_cast<KRHPhotoObjectProtocol *>(r.get()));
    EXPECT_FALSE(KRHPhotoObject(id(S("u-7"))));
    EXPECT_FALSE(KRHPhotoObject(id()));

    auto odd = NSMutableDictionary::dictionary();
    odd->setObject(NSNumber::numberWithInt(7), "KRHPhotoUIDKey"_ns);
    odd->setObject(NSNumber::numberWithInt(8), "KRHPublicationSourceUIDKey"_ns);
    odd->setObject(S("4"), "KRHContentVersionKey"_ns);
    odd->setObject(NSNumber::numberWithInt(2), "KRHPropertiesVersionKey"_ns);
    auto o = makeRef<KRHPhotoObjectImpl>(id(odd));
    EXPECT_FALSE(o->UID());
    EXPECT_FALSE(o->publicationUID());
    // The content version that is no number is replaced by the first one.
    auto w = o->versionsAndSource();
    ASSERT_TRUE(w.content && w.properties);
    EXPECT_EQ(w.content->unsignedLongLongValue(), 1u);
    EXPECT_EQ(w.properties->unsignedLongLongValue(), 2u);
    EXPECT_FALSE(w.source);
}

// The numbers a sync compares are kept in the record between reads: every
// way the properties can change after a read shows in the next one.
TEST(KRHPhotoObjectImplTest, KeptVersionNumbersFollowEveryChange) {
    struct Case {
        const char *name;
        std::function<void(KRHPhotoObjectImpl &, FakeAlbum &)> change;
        uint64_t content, properties;
        const char *source;  // nullptr: none
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](KRHPhotoObjectImpl &, FakeAlbum &) {}, 3, 2, nullptr},
        {"content version set", [](KRHPhotoObjectImpl &r, FakeAlbum &) { r.setContentVersion(NSNumber::numberWithInt(4)); }, 4, 2, nullptr},
        {"properties version bumped", [](KRHPhotoObjectImpl &r, FakeAlbum &) { r.bumpPropertiesVersion(); }, 3, 3, nullptr},
        {"source stored", [](KRHPhotoObjectImpl &r, FakeAlbum &) { r.setInformation(S("s-9"), "KRHPublicationSourceUIDKey"_ns); }, 3, 2, "s-9"},
        {"merged update",
         [](KRHPhotoObjectImpl &r, FakeAlbum &) {
             r.updateInformation(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(8), S("KRHContentVersionKey"),
                                                                            NSNumber::numberWithInt(5), S("KRHPropertiesVersionKey")));
         },
         8, 5, nullptr},
        {"content version removed (stored again as 1)",
         [](KRHPhotoObjectImpl &r, FakeAlbum &) { r.setInformation(nullptr, "KRHContentVersionKey"_ns); }, 1, 2, nullptr},
        {"source from the library photo",
         [](KRHPhotoObjectImpl &r, FakeAlbum &album) {
             album.library->setObject(S("s-lib"), S("TBPhotoSourceUID"));
             r.remapTBPubSubKeysToKRHKeys();
         },
         3, 2, "s-lib"},
        {"live dictionary changed",
         [](KRHPhotoObjectImpl &r, FakeAlbum &) {
             r.informationDictionary()->setObject(NSNumber::numberWithInt(6), S("KRHContentVersionKey"));
         },
         6, 2, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAlbum album;
        auto r = record(album, "u1");
        r->setContentVersion(NSNumber::numberWithInt(3));
        r->setPropertiesVersion(NSNumber::numberWithInt(2));
        const KRHDiffPhotoVersions before = r->versionNumbers();
        EXPECT_EQ(before.content, 3u);
        EXPECT_EQ(before.properties, 2u);
        c.change(*r, album);
        for (int read = 0; read < 2; ++read) {  // read, then kept
            const KRHDiffPhotoVersions v = r->versionNumbers();
            EXPECT_EQ(v.content, c.content);
            EXPECT_EQ(v.properties, c.properties);
            EXPECT_EQ(v.source ? std::string(v.source->UTF8String()) : "(none)", c.source ? c.source : "(none)");
        }
    }
    // A dictionary handed out before the first read may change after it.
    FakeAlbum album;
    auto r = record(album, "u2");
    auto live = r->informationDictionary();
    r->setContentVersion(NSNumber::numberWithInt(3));
    r->setPropertiesVersion(NSNumber::numberWithInt(2));
    EXPECT_EQ(r->versionNumbers().content, 3u);
    live->setObject(NSNumber::numberWithInt(7), S("KRHContentVersionKey"));
    live->setObject(S("s-live"), S("KRHPublicationSourceUIDKey"));
    const KRHDiffPhotoVersions v = r->versionNumbers();
    EXPECT_EQ(v.content, 7u);
    ASSERT_TRUE(v.source);
    EXPECT_EQ(std::string(v.source->UTF8String()), "s-live");
}

// Both identifiers are kept in the record between reads as well.
TEST(KRHPhotoObjectImplTest, KeptIdentifiersFollowEveryChange) {
    struct Case {
        const char *name;
        std::function<void(KRHPhotoObjectImpl &)> change;
        const char *uid, *publicationUID;  // "(none)": nil
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](KRHPhotoObjectImpl &) {}, "u1", "p1"},
        {"UID set", [](KRHPhotoObjectImpl &r) { r.setUID(S("u2")); }, "u2", "p1"},
        {"publication UID set", [](KRHPhotoObjectImpl &r) { r.setPublicationUID(S("p2")); }, "u1", "p2"},
        {"UID removed", [](KRHPhotoObjectImpl &r) { r.setInformation(nullptr, "KRHPhotoUIDKey"_ns); }, "(none)", "p1"},
        {"publication UID no string",
         [](KRHPhotoObjectImpl &r) { r.setInformation(NSNumber::numberWithInt(5), "KRHPublicationUIDKey"_ns); }, "u1",
         "(none)"},
        {"merged update",
         [](KRHPhotoObjectImpl &r) {
             r.updateInformation(NSDictionary::dictionaryWithObjectsAndKeys(S("u3"), S("KRHPhotoUIDKey"), S("p3"),
                                                                            S("KRHPublicationUIDKey")));
         },
         "u3", "p3"},
        {"live dictionary changed",
         [](KRHPhotoObjectImpl &r) { r.informationDictionary()->setObject(S("p4"), S("KRHPublicationUIDKey")); }, "u1",
         "p4"},
    };
    auto text = [](const Ref<NSString> &s) { return s ? std::string(s->UTF8String()) : std::string("(none)"); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = makeRef<KRHPhotoObjectImpl>();
        r->setUID(S("u1"));
        r->setPublicationUID(S("p1"));
        EXPECT_EQ(text(r->UID()), "u1");
        EXPECT_EQ(text(kr_cast<NSString>(r->informationForKey(KRHPublicationUIDKeyString()))), "p1");
        c.change(*r);
        for (int read = 0; read < 2; ++read) {  // read, then kept
            EXPECT_EQ(text(r->UID()), c.uid);
            EXPECT_EQ(text(kr_cast<NSString>(r->informationForKey(KRHPublicationUIDKeyString()))), c.publicationUID);
            EXPECT_EQ(text(kr_cast<NSString>(r->informationForKey(S("KRHPhotoUIDKey")))), c.uid);  // another key object
        }
        // With its hash, that of the same text (without one, the UID stands for it).
        NSUInteger hash = 0;
        auto publication = r->publicationUID(&hash);
        const std::string want = std::string(c.publicationUID) == "(none)" ? c.uid : c.publicationUID;
        EXPECT_EQ(text(publication), want);
        if (publication) EXPECT_EQ(hash, S(want.c_str())->hash());
    }
    // A stored mutable string may change in place: its hash is worked out anew.
    {
        auto r = makeRef<KRHPhotoObjectImpl>();
        auto changing = S("p-old")->mutableCopy();
        r->setInformation(changing, "KRHPublicationUIDKey"_ns);
        NSUInteger hash = 0;
        EXPECT_EQ(text(r->publicationUID(&hash)), "p-old");
        EXPECT_EQ(hash, S("p-old")->hash());
        changing->setString(S("p-new"));
        EXPECT_EQ(text(r->publicationUID(&hash)), "p-new");
        EXPECT_EQ(hash, S("p-new")->hash());
    }
    // The stored value is answered as it is: a publication UID that is no
    // string reads as none, and the UID then stands for it (and is stored).
    auto r = makeRef<KRHPhotoObjectImpl>();
    r->setUID(S("u9"));
    r->setInformation(NSNumber::numberWithInt(5), "KRHPublicationUIDKey"_ns);
    EXPECT_TRUE(r->informationForKey(KRHPublicationUIDKeyString())->isEqual(NSNumber::numberWithInt(5)));
    EXPECT_EQ(text(r->publicationUID()), "u9");
    EXPECT_EQ(text(kr_cast<NSString>(r->informationForKey(KRHPublicationUIDKeyString()))), "u9");
}

TEST(KRHPhotoObjectImplTest, TransferNeedsAndAvailabilityNotices) {
    FakeAlbum album;
    auto r = record(album, "u1");
    r->setInformation(NSNumber::numberWithBool(true), "KRHPhotoObjectMustDownloadOriginalImage"_ns, false);
    r->setInformation(NSNumber::numberWithBool(true), "KRHPhotoObjectMustDownloadPreviewImage"_ns, false);
    EXPECT_TRUE(r->originalIsNeeded());
    EXPECT_FALSE(r->imageIsNeeded());
    album.previewsOnly = true;
    EXPECT_FALSE(r->originalIsNeeded());
    EXPECT_TRUE(r->thumbnailIsNeeded());

    r->setInformation(S("src"), "KRHPublicationSourceUIDKey"_ns, false);
    r->setInformation(NSNumber::numberWithInt(800), "KRHPublishPhotoWidthKey"_ns, false);
    r->setInformation(NSNumber::numberWithInt(90), "KRHPublishPhotoPreviewHeightKey"_ns, false);
    r->setFileIsAvailable(true);
    EXPECT_TRUE(noticeIs(album.notices.back().second, {{"TBPhotoLocalFileIsUpdated", NSNumber::numberWithBool(true)},
                                                       {"KRHPublicationSourceUIDKey", S("src")},
                                                       {"KRHPublishPhotoWidthKey", NSNumber::numberWithInt(800)}}));
    r->setPreviewIsAvailable(false);
    EXPECT_TRUE(noticeIs(album.notices.back().second, {{"TBPhotoLocalPreviewIsUpdated", NSNumber::numberWithBool(false)},
                                                       {"KRHPublicationSourceUIDKey", S("src")},
                                                       {"KRHPublishPhotoPreviewHeightKey", NSNumber::numberWithInt(90)}}));
}

TEST(KRHPhotoObjectImplTest, LibraryValuesAndTakingTheLibraryPhotosProperties) {
    FakeAlbum album;
    auto r = record(album, "u1");
    album.library->setObject(S("/lib/u1.jpg"), "TBPhotoLocalPath"_ns);
    album.library->setObject(NSNumber::numberWithBool(true), "TBPhotoIsMovie"_ns);
    album.library->setObject(NSNumber::numberWithDouble(2.5), "TBPhotoMovieDuration"_ns);
    album.library->setObject(S("Caption"), "TBPhotoComments"_ns);
    album.library->setObject(S("lib-src"), "TBPhotoSourceUID"_ns);
    album.library->setObject(S("v"), "TBOther"_ns);
    EXPECT_EQ(r->imageFilePath()->UTF8String(), "/lib/u1.jpg");
    EXPECT_TRUE(r->isMovie());
    EXPECT_FLOAT_EQ(r->movieDuration(), 2.5f);
    r->setInformation(NSNumber::numberWithBool(false), "KRHPublishPhotoIsMovie"_ns, false);
    EXPECT_FALSE(r->isMovie());  // the record's own flag first

    r->setInformation(S("kept-src"), "KRHPublicationSourceUIDKey"_ns, false);
    album.notices.clear();
    r->remapTBPubSubKeysToKRHKeys();
    EXPECT_TRUE(album.notices.empty());
    EXPECT_TRUE(r->informationDictionary()->objectForKey("KRHPublishPhotoTitleKey"_ns)->isEqual(S("Caption")));
    EXPECT_TRUE(r->sourceUID()->isEqual(S("kept-src")));
    EXPECT_TRUE(r->informationDictionary()->objectForKey("TBOther"_ns)->isEqual(S("v")));
}

}  // namespace
