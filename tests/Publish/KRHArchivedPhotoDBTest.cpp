#include "Publish/KRHArchivedPhotoDB.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Ref<NSString> S(const char *s) { return NSString::stringWithUTF8String(s); }

Ref<KRHPhotoObjectImpl> photo(const char *uid, const char *publicationUID = nullptr) {
    auto r = makeRef<KRHPhotoObjectImpl>();
    if (uid) r->setInformation(S(uid), "KRHPhotoUIDKey"_ns, false);
    if (publicationUID) r->setInformation(S(publicationUID), "KRHPublicationUIDKey"_ns, false);
    return r;
}

std::vector<std::string> uids(KRHArchivedPhotoDB &db) {
    std::vector<std::string> out;
    auto list = db.orderedPhotoUIDs();
    for (const auto &u : *list) out.push_back(kr_cast<NSString>(u)->UTF8String());
    return out;
}

std::pair<NSInteger, NSInteger> states(KRHArchivedPhotoDB &db, const char *uid) {
    NSInteger l = -1, d = -1;
    db.diffBag()->getLocalState(&l, &d, S(uid));
    return {l, d};
}

// By publication UID: a later record wins, keys stay where they first came,
// a record without one is keyed (and stored) by its UID, and the album keeps
// its photos and their order.
TEST(KRHArchivedPhotoDBTest, PhotosByPublicationUIDLeaveTheAlbumAsItWas) {
    auto first = photo("u1", "p"), second = photo("u2", "q"), third = photo("u3", "p"), fourth = photo("u4");
    auto db = makeRef<KRHArchivedPhotoDB>(NSArray::arrayWithObjects(first, second, third, fourth), nullptr);
    auto byUID = allPhotosByPublicationUID(db);
    std::vector<std::string> keys;
    for (const auto &[key, value] : byUID->entries()) keys.push_back(kr_cast<NSString>(key)->UTF8String());
    EXPECT_EQ(keys, (std::vector<std::string>{"p", "q", "u4"}));
    EXPECT_EQ(byUID->objectForKey(S("p")).get(), static_cast<NSObject *>(third.get()));
    EXPECT_EQ(byUID->objectForKey(S("u4")).get(), static_cast<NSObject *>(fourth.get()));
    EXPECT_TRUE(S("u4")->isEqualToString(kr_cast<NSString>(fourth->informationForKey("KRHPublicationUIDKey"_ns))));
    const std::vector<NSObject *> order{first.get(), second.get(), third.get(), fourth.get()};
    ASSERT_EQ(db->photoCount(), order.size());
    for (NSUInteger i = 0; i < order.size(); ++i) EXPECT_EQ(db->photoAtIndex(i).get(), order[i]);
    EXPECT_EQ(uids(*db), (std::vector<std::string>{"u1", "u2", "u3", "u4"}));
}

TEST(KRHArchivedPhotoDBTest, VersionAndUIDAreMadeOnce) {
    auto dbRef = makeRef<KRHArchivedPhotoDB>();
    auto &db = *dbRef;
    EXPECT_EQ(db.diffBag()->resolvePolicy(), KRHDiffResolveTwoWayLocalWins);
    EXPECT_EQ(db.version()->unsignedLongLongValue(), 1u);
    EXPECT_TRUE(db.informationForKey("KRHPublishSetVersionKey"_ns));
    db.setVersion(NSNumber::numberWithInt(41));
    db.bumpVersion();
    EXPECT_EQ(db.version()->unsignedLongLongValue(), 42u);
    auto uid = db.UID();
    ASSERT_TRUE(uid);
    EXPECT_TRUE(db.UID()->isEqualToString(uid));
    EXPECT_TRUE(isPublishable(dbRef));
    EXPECT_FALSE(db.isLive());
    db.setIsLive(true);
    EXPECT_TRUE(db.isLive());
}

TEST(KRHArchivedPhotoDBTest, AddingWithoutAlbumKeepsTheUIDAndMarksItAddedUnlessFromTheSameSource) {
    auto dbRef = makeRef<KRHArchivedPhotoDB>();
    auto &db = *dbRef;
    db.setInformation(S("SRC"), "KRHPublicationSourceUIDKey"_ns);
    auto a = photo("a");
    db.addPhoto(a);
    EXPECT_EQ(uids(db), std::vector<std::string>{"a"});
    EXPECT_EQ(states(db, "a"), std::make_pair(NSInteger(1), NSInteger(0)));
    auto b = photo("b");
    b->setInformation(S("SRC"), "KRHPublicationSourceUIDKey"_ns, false);
    db.addPhoto(b);
    EXPECT_EQ(db.diffBag()->links()->count(), 1u);  // b came from this album's source
    auto c = photo("c");
    c->setInformation(S("src"), "KRHPublicationSourceUIDKey"_ns, false);
    db.addPhoto(c);
    EXPECT_EQ(states(db, "c").first, KRHDiffStateAdded);
    db.setUIDsAreCaseInsensitive(true);
    auto d = photo("d");
    d->setInformation(S("src"), "KRHPublicationSourceUIDKey"_ns, false);
    db.addPhoto(d);
    EXPECT_EQ(states(db, "d").first, KRHDiffStateNone);
    EXPECT_EQ(db.photoCount(), 4u);
    EXPECT_EQ(db.photoWithUID(S("C")).get(), static_cast<NSObject *>(c.get()));  // ignoring case now
}

TEST(KRHArchivedPhotoDBTest, OrderStringAndExchangesArrangeThePhotos) {
    auto dbRef = makeRef<KRHArchivedPhotoDB>();
    auto &db = *dbRef;
    for (const char *u : {"a", "b", "c"}) db.addPhoto(photo(u));
    db.movePhotoAtIndex(2, 0);
    EXPECT_EQ(uids(db), (std::vector<std::string>{"c", "b", "a"}));
    db.movePhotoAtIndex(0, 3);  // out of range: nothing
    EXPECT_EQ(uids(db), (std::vector<std::string>{"c", "b", "a"}));
    db.movePhotoAtIndex(0, 2);
    db.setInformation(S("c,x,a"), "KRHPublishSetUserOrderKey"_ns);
    db.updatePhotosOrder(false);
    EXPECT_EQ(uids(db), (std::vector<std::string>{"c", "a", "b"}));
    auto last = db.photoAtIndex(2), first = db.photoAtIndex(0);
    EXPECT_EQ(db.nextPhoto(last, true), first);
    EXPECT_FALSE(db.nextPhoto(last, false));
    EXPECT_EQ(db.previousPhoto(first, true), last);
    EXPECT_FALSE(db.nextPhoto(photo("z"), true));
    EXPECT_EQ(db.indexOfPhoto(photo("z")), NSNotFound);
}

TEST(KRHArchivedPhotoDBTest, StoredFormReadsBackWithItsBagAndPolicy) {
    auto dbRef = makeRef<KRHArchivedPhotoDB>();
    auto &db = *dbRef;
    db.setReadableName(S("Trip"));
    db.addPhoto(photo("a", "pa"));
    db.addPhoto(photo("b", "pb"));
    db.diffBag()->setResolvePolicy(KRHDiffResolveTwoWay);
    auto data = db.serializedPropertyListData();
    ASSERT_TRUE(data);
    auto back = KRHArchivedPhotoDB::databaseWithSerializedPropertyListData(data);
    EXPECT_EQ(uids(*back), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(back->readableName()->UTF8String(), "Trip");
    EXPECT_EQ(back->diffBag()->resolvePolicy(), KRHDiffResolveTwoWay);
    EXPECT_EQ(states(*back, "a"), std::make_pair(NSInteger(1), NSInteger(0)));
    EXPECT_TRUE(kr_cast<KRHPhotoObjectImpl>(back->photoWithPublicationUID(S("pb"))));

    // Without a stored bag: policy 1 and every photo at None; with a bag but no policy: 0.
    auto stored = NSMutableDictionary::dictionaryWithDictionary(db.dictionaryToSave());
    stored->removeObjectForKey("diffBagPersistencePropertyList"_ns);
    auto noBag = KRHArchivedPhotoDB::databaseWithDictionary(stored);
    EXPECT_EQ(noBag->diffBag()->resolvePolicy(), KRHDiffResolveLocalIsTruth);
    EXPECT_EQ(states(*noBag, "b"), std::make_pair(NSInteger(0), NSInteger(0)));
    auto noPolicy = NSMutableDictionary::dictionaryWithDictionary(db.dictionaryToSave());
    noPolicy->removeObjectForKey("diffBagPersistenceResolvePolicy"_ns);
    EXPECT_EQ(KRHArchivedPhotoDB::databaseWithDictionary(noPolicy)->diffBag()->resolvePolicy(), 0);
}

TEST(KRHArchivedPhotoDBTest, MistypedStoredPartsReadAsEmpty) {
    auto stored = NSDictionary::dictionaryWithObjectsAndKeys(
        S("not properties"), "properties"_ns, NSArray::arrayWithObjects(S("x"), NSDictionary::dictionaryWithObject(S("a"), "KRHPhotoUIDKey"_ns)),
        "photos"_ns, NSArray::array(), "diffBagPersistencePropertyList"_ns);
    auto db = KRHArchivedPhotoDB::databaseWithDictionary(stored);
    EXPECT_EQ(db->informationDictionary()->count(), 0u);
    EXPECT_EQ(uids(*db), std::vector<std::string>{"a"});
    EXPECT_EQ(db->diffBag()->resolvePolicy(), KRHDiffResolveLocalIsTruth);  // the list was no dictionary
    auto nothing = KRHArchivedPhotoDB::databaseWithSerializedPropertyListData(NSData::dataWithBytes("junk", 4));
    EXPECT_EQ(nothing->photoCount(), 0u);
    EXPECT_EQ(KRHArchivedPhotoDB::databaseWithDictionary(S("x"))->photoCount(), 0u);
}

struct FakeAlbum : KRHArchivedPhotoDBAlbum, KRHAlbumContentsDelegate {
    std::vector<Ref<NSDictionary>> created;
    std::vector<std::string> deleted;
    KRHAlbumContentsDelegate *albumContentsDelegate() override { return this; }
    Ref<NSDictionary> allPropertiesForPhotoWithUID(const Ref<NSString> &) override {
        return NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(true), "TBPhotoIsMovie"_ns);
    }
    void updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &, const Ref<NSString> &) override {}
    NSSize sizeOfPhotoWithUID(const Ref<NSString> &) override { return NSSize{4, 3}; }
    Ref<NSString> createNewPhotoWithInitialProperties(const Ref<NSDictionary> &p) override {
        created.push_back(p);
        return NSString::stringWithFormat("lib-%lu"_ns, created.size());
    }
    void deleteOldPhotoWithUID(const Ref<NSString> &uid) override { deleted.push_back(uid->UTF8String()); }
};

TEST(KRHArchivedPhotoDBTest, PhotosOfAnAlbumBecomeLibraryPhotos) {
    FakeAlbum album;
    auto dbRef = makeRef<KRHArchivedPhotoDB>();
    auto &db = *dbRef;
    db.setPhotoAlbum(&album);
    auto r = photo(nullptr, "pub-1");
    r->setInformation(S("IMG_7.JPG"), "KRHPublishPhotoOriginalFilename"_ns, false);
    r->setInformation(S("/orig/IMG_7.JPG"), "KRHPublishPhotoOriginalImagePath"_ns, false);
    db.addPhoto(r);
    ASSERT_EQ(album.created.size(), 1u);
    auto initial = album.created[0];
    EXPECT_TRUE(initial->objectForKey("TBPhotoUID"_ns)->isEqual(S("pub-1")));
    EXPECT_TRUE(initial->objectForKey("KRHPublishPhotoUploadPath"_ns)->isEqual(S("IMG_7")));
    EXPECT_TRUE(initial->objectForKey("KRHPublishPhotoOriginalFilename"_ns)->isEqual(S("IMG_7.JPG")));
    EXPECT_EQ(r->UID()->UTF8String(), "lib-1");
    EXPECT_TRUE(r->isMovie());
    EXPECT_EQ(r->photoAlbum(), &album);
    EXPECT_EQ(db.sizeOfPhoto(r).width, 4);

    auto inserted = photo(nullptr, "pub-2");
    db.insertPhoto(inserted, 0);
    EXPECT_EQ(uids(db), (std::vector<std::string>{"lib-2", "lib-1"}));
    db.removePhoto(r);
    EXPECT_EQ(album.deleted, std::vector<std::string>{"lib-1"});
    EXPECT_EQ(states(db, "pub-1").first, KRHDiffStateDeleted);
    db.removePhotoWithPublicationUID(S("pub-2"));
    EXPECT_EQ(db.photoCount(), 0u);
    EXPECT_EQ(states(db, "pub-2"), std::make_pair(NSInteger(0), NSInteger(0)));

    auto looseRef = makeRef<KRHArchivedPhotoDB>();
    auto &loose = *looseRef;
    auto noUID = photo(nullptr);
    loose.insertPhoto(noUID, 5);
    EXPECT_EQ(noUID->UID()->length(), 36u);  // a new UUID
}

struct FakeService : KRHPublishServicePhotoReader {
    std::vector<std::string> urls;
    bool raise = false;
    Ref<NSString> serviceKey() override { return "KRHPublishServiceTest"_ns; }
    Ref<NSDictionary> photoPropertiesFromXML(const Ref<NSXMLElement> &element, const Ref<NSString> &url) override {
        urls.push_back(url->UTF8String());
        if (raise) NSException::raise(NSGenericException, "bad listing"_ns);
        auto name = element->attributeForName("id"_ns);
        if (!name) return nullptr;
        return NSDictionary::dictionaryWithObject(name->stringValue(), "KRHPublicationUIDKey"_ns);
    }
};

TEST(KRHArchivedPhotoDBTest, PluginListingFillsAnEmptiedStore) {
    auto dbRef = makeRef<KRHArchivedPhotoDB>();
    dbRef->setInformation(S("old"), "KRHPublishSetNameKey"_ns);
    dbRef->addPhoto(photo("old"));
    Ref<NSError> error;
    auto a = NSXMLElement::elementWithXMLString("<photo id=\"p1\"/>"_ns, &error);
    auto b = NSXMLElement::elementWithXMLString("<photo/>"_ns, &error);
    FakeService service;
    ASSERT_TRUE(dbRef->loadPhotos(NSArray::arrayWithObjects(a, b), &service, S("feed://h/a.xml")));
    EXPECT_EQ(dbRef->photoCount(), 1u);
    EXPECT_FALSE(dbRef->readableName());
    EXPECT_TRUE(isPublished(dbRef));
    EXPECT_TRUE(dbRef->informationForKey("KRHPublicationServiceKey"_ns)->isEqual(S("KRHPublishServiceTest")));
    EXPECT_TRUE(dbRef->photoWithPublicationUID(S("p1")));
    EXPECT_EQ(service.urls, (std::vector<std::string>{"http://h/a.xml", "http://h/a.xml"}));
    service.urls.clear();
    dbRef->loadPhotos(NSArray::arrayWithObject(a), &service, S("wpp://h/b"));
    dbRef->loadPhotos(NSArray::arrayWithObject(a), &service, S("https://h/c"));
    EXPECT_EQ(service.urls, (std::vector<std::string>{"http://h/b", "https://h/c"}));
    service.raise = true;
    EXPECT_FALSE(dbRef->loadPhotos(NSArray::arrayWithObject(a), &service, S("http://h/d")));
}

}  // namespace

// An album that makes upload images only for "lib-made" and notes sprites
// and its remote folder.
struct ImageAlbum : FakeAlbum {
    std::vector<std::string> spriteUIDs, directories;
    Ref<TBPhotoRefImpl> refForPhotoWithUID(const Ref<NSString> &uid, uint32_t, int, NSUInteger) override {
        if (!uid->isEqualToString("lib-made"_ns)) return nullptr;
        auto ref = makeRef<TBPhotoRefImpl>(uid);
        ref->setPath("/tmp/export/made.jpg"_ns);
        return ref;
    }
    id prepareSpriteForUIDs(const Ref<NSArray> &uids, float, NSUInteger) override {
        for (const id &u : *uids) spriteUIDs.push_back(kr_cast<NSString>(u)->UTF8String());
        return "sprite"_ns;
    }
    void setRemoteDirectory(const Ref<NSString> &name) override { directories.push_back(name->UTF8String()); }
    Ref<NSDictionary> allPropertiesForPhotoWithUID(const Ref<NSString> &uid) override {
        return NSDictionary::dictionaryWithObject(NSString::stringWithFormat("/lib/%@.jpg"_ns, uid), "TBPhotoLocalPath"_ns);
    }
};

TEST(KRHArchivedPhotoDBTest, UploadImagesComeFromTheAlbumElseFromTheRecord) {
    // Without an album: the record's own reference, which knows no file and no size; no sprite.
    auto bare = makeRef<KRHArchivedPhotoDB>();
    auto alone = photo("lib-own");
    bare->addPhoto(alone);
    auto loose = bare->refForPhoto(alone, 0, 80, 1024);
    EXPECT_EQ(std::string(loose->uid()->UTF8String()), "lib-own");
    EXPECT_FALSE(loose->path());
    EXPECT_EQ(loose->imageSize().width, 0);
    EXPECT_FALSE(bare->prepareSpriteForPhotos(bare->allPhotos(), 0.5f, 240));

    ImageAlbum album;
    auto db = makeRef<KRHArchivedPhotoDB>();
    db->setPhotoAlbum(&album);
    auto made = photo("lib-made"), own = photo("lib-own");
    for (auto &r : {made, own}) db->addPhoto(r);
    EXPECT_EQ(std::string(db->refForPhoto(made, 0, 80, 1024)->path()->UTF8String()), "/tmp/export/made.jpg");
    auto fallback = db->refForPhoto(own, 0, 80, 1024);  // the album makes none for it
    ASSERT_TRUE(fallback->path());
    EXPECT_EQ(std::string(fallback->path()->UTF8String()), "/lib/lib-own.jpg");
    EXPECT_EQ(fallback->imageSize().width, 4);
    EXPECT_FALSE(fallback->isTemporary());
    auto withLoose = NSMutableArray::arrayWithArray(db->allPhotos());
    withLoose->addObject(photo(nullptr));  // a record without UID is left out
    EXPECT_TRUE(db->prepareSpriteForPhotos(withLoose, 0.5f, 240));
    EXPECT_EQ(album.spriteUIDs, (std::vector<std::string>{"lib-made", "lib-own"}));
}

// The test program's gallery utilities give "https://gallery.example/bob/<name>/".
TEST(KRHArchivedPhotoDBTest, TheGalleryFolderBringsItsDownloadAddress) {
    ImageAlbum album;
    auto db = makeRef<KRHArchivedPhotoDB>();
    db->setPhotoAlbum(&album);
    db->setPublishServerSetUID(nullptr);
    EXPECT_FALSE(db->informationForKey("KRHPublishServerSetUIDKey"_ns));
    EXPECT_TRUE(album.directories.empty());
    db->setPublishServerSetUID(S("Summer"));
    EXPECT_TRUE(db->informationForKey("KRHPublishServerSetUIDKey"_ns)->isEqual(S("Summer")));
    EXPECT_TRUE(db->informationForKey("KRHSubscribeURLKey"_ns)->isEqual(S("https://gallery.example/bob/Summer/")));
    EXPECT_EQ(album.directories, std::vector<std::string>{"Summer"});
}

TEST(KRHArchivedPhotoDBTest, LookupByUIDFindsEveryOneOfManyAndTheFirstOfTwins) {
    auto db = makeRef<KRHArchivedPhotoDB>();
    std::vector<Ref<KRHPhotoObjectImpl>> photos;
    for (int i = 0; i < 1000; ++i) {
        photos.push_back(photo(("p" + std::to_string(i)).c_str()));
        db->addPhoto(photos.back());
    }
    auto twin = photo("p500");
    db->addPhoto(twin);
    twin->setUID(S("p500"));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(db->photoWithUID(S(("p" + std::to_string(i)).c_str())).get(), static_cast<NSObject *>(photos[i].get())) << i;
    EXPECT_FALSE(db->photoWithUID(S("p1000")));
    // A UID given as a mutable string and changed afterwards is found by its new text.
    auto changing = NSMutableString::stringWithString(S("m1"));
    photos[7]->setUID(changing);
    EXPECT_EQ(db->photoWithUID(S("m1")).get(), static_cast<NSObject *>(photos[7].get()));
    changing->setString(S("m2"));
    EXPECT_EQ(db->photoWithUID(S("m2")).get(), static_cast<NSObject *>(photos[7].get()));
    EXPECT_FALSE(db->photoWithUID(S("m1")));
}

TEST(KRHArchivedPhotoDBTest, LookupsByUIDInListOrderFollowTwinsInsertionsAndChangedUIDs) {
    auto db = makeRef<KRHArchivedPhotoDB>();
    auto a = photo("a"), b = photo("b"), twin = photo("t"), c = photo("c");
    for (const auto &p : {a, b, twin, c}) db->addPhoto(p);
    twin->setUID(S("b"));  // right after the photo it is a twin of
    auto is = [&](const char *uid, const Ref<KRHPhotoObjectImpl> &expected) {
        return db->photoWithUID(S(uid)).get() == static_cast<NSObject *>(expected.get());
    };
    EXPECT_TRUE(is("a", a));
    EXPECT_TRUE(is("b", b));
    EXPECT_TRUE(is("b", b));  // not its twin, which follows
    EXPECT_TRUE(is("c", c));
    EXPECT_TRUE(is("a", a));
    b->setUID(S("b2"));  // the photo after the one found last
    EXPECT_TRUE(is("b2", b));
    EXPECT_TRUE(is("b", twin));
    auto d = photo("d");
    db->insertPhoto(d, 0);  // every photo moves down
    EXPECT_TRUE(is("a", a));
    EXPECT_TRUE(is("b2", b));
    EXPECT_TRUE(is("b", twin));
    EXPECT_TRUE(is("c", c));
    EXPECT_FALSE(db->photoWithUID(S("e")));
}

TEST(KRHArchivedPhotoDBTest, LookupByUIDFollowsInsertionsRemovalsAndChangedUIDs) {
    auto db = makeRef<KRHArchivedPhotoDB>();
    auto a = photo("a"), b = photo("b"), c = photo("c");
    for (const auto &p : {a, b, c}) db->addPhoto(p);
    auto is = [&](const char *uid, const Ref<KRHPhotoObjectImpl> &expected) {
        return db->photoWithUID(S(uid)).get() == static_cast<NSObject *>(expected.get());
    };
    EXPECT_TRUE(is("b", b));
    db->removePhoto(a);  // every later photo moves up
    EXPECT_TRUE(is("b", b));
    EXPECT_TRUE(is("c", c));
    EXPECT_FALSE(db->photoWithUID(S("a")));
    auto d = photo("d");
    db->insertPhoto(d, 0);  // gets a new UID of its own
    EXPECT_TRUE(is("c", c));
    EXPECT_TRUE(db->photoWithUID(d->UID()).get() == static_cast<NSObject *>(d.get()));
    c->setUID(S("c2"));
    EXPECT_FALSE(db->photoWithUID(S("c")));
    EXPECT_TRUE(is("c2", c));
    auto e = photo("e");
    db->addPhoto(e);
    db->movePhotoAtIndex(0, 3);
    EXPECT_TRUE(is("e", e));
    EXPECT_TRUE(is("b", b));
    db->setUIDsAreCaseInsensitive(true);
    EXPECT_TRUE(is("E", e));
    db->removeAllPhotos();
    EXPECT_FALSE(db->photoWithUID(S("e")));
    EXPECT_FALSE(db->photoWithUID(nullptr));
}
