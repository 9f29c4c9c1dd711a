// The published album's repairs of unique ids, service keys and settings
// when its library reopens, and its protection password (and a
// subscription's credentials) kept in the keychain only.
#include "tests/Album/AlbumSampleLibrary.h"

#include "Publish/Albums/PublishAlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumAppHost.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Security/Keychain.h"

#include <functional>
#include <set>

namespace {

class PublishedAlbumRepairsTest : public AlbumsMadeInSampleLibraryTest {};

}  // namespace

TEST_F(PublishedAlbumRepairsTest, APublishedAlbumGivesPhotosSharingAUniqueIdFreshOnes) {
    openLibrary(4);
    ASSERT_GE(photos.size(), 3u);
    db->beginWriteTransaction();
    Ref<NSString> shared = db->photoForKey(photos[0])->uid();
    db->photoForKey(photos[2])->setUid(shared);
    db->photoForKey(photos[1])->setUid(shared);
    auto web = inLibrary<PublishedAlbum>(888300);
    web->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys("Gallery"_ns, "AlbumPublishedName"_ns));
    web->setDB(db);
    for (Key k : {photos[0], photos[2], photos[1]}) web->addPhoto(k, false);
    auto feed = inLibrary<SubscribedAlbum>(888301);
    feed->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys("Gallery"_ns, "AlbumPublishedName"_ns));
    feed->setDB(db);
    for (Key k : {photos[0], photos[2]}) feed->addPhoto(k, false);
    db->endTransaction();

    feed->checkForUIDDuplicates();  // a subscription is left as it is
    EXPECT_TRUE(db->photoForKey(photos[2])->uid()->isEqualToString(shared));
    EXPECT_TRUE(feed->modifiedUIDs().empty());

    web->checkForUIDDuplicates();
    std::set<std::string> uids;
    for (Key k : photos) uids.insert(db->photoForKey(k)->uid()->UTF8String());
    EXPECT_EQ(uids.size(), photos.size());  // every photo has its own again
    EXPECT_TRUE(db->photoForKey(photos[0])->uid()->isEqualToString(shared));  // the first keeps it
    ASSERT_EQ(web->modifiedUIDs().size(), 1u);                                  // the old id, once
    EXPECT_TRUE(web->modifiedUIDs()[0]->isEqualToString(shared));
    web->checkForUIDDuplicates();
    EXPECT_TRUE(web->modifiedUIDs().empty());
}

namespace {

// Publisher plug-ins: the stored key's owner renamed its key, and another claims an unrelated old key.
class Plugins : public KRPublishingServices {
public:
    Plugins() { setShared(this); }
    ~Plugins() override { setShared(nullptr); }
    std::vector<std::pair<Ref<NSString>, Ref<NSString>>> publishPluginServiceKeys() override {
        return {{"KRHPublishServiceFlickr2"_ns, "KRHPublishServiceFlickr"_ns},
                {"KRHPublishServiceCumulo"_ns, nullptr},
                {"KRHPublishServiceFlickr3"_ns, "KRHPublishServiceFlickr"_ns},
                {"KRHPublishServiceOther"_ns, "KRHPublishServiceOld"_ns}};
    }
    Ref<NSString> serviceUsername(const Ref<NSString> &key, const Ref<NSDictionary> &settings) override {
        asked.push_back(key ? key->UTF8String() : "-");
        return settings ? "from the plug-in"_ns : nullptr;
    }
    std::vector<std::string> asked;
};

}  // namespace

TEST_F(PublishedAlbumRepairsTest, ReopenedPublishedRowsTakeThePluginsKeyAndSettings) {
    openLibrary(2);
    struct Case {
        Key key;
        const char *storedKey;
        bool withSettings;
        const char *user;
        const char *keyAfter;
        const char *userAfter;
    } cases[] = {
        {888400, "KRHPublishServiceFlickr", true, "ann", "KRHPublishServiceFlickr3", "ann"},  // last claimant wins
        {888401, "KRHPublishServiceCumulo", true, "bob", "KRHPublishServiceCumulo", "bob"},   // registered: kept
        {888402, "KRHPublishServiceGone", true, "cy", "KRHPublishServiceGone", "cy"},         // nobody claims it
        {888403, "KRHPublishServiceCumulo", false, nullptr, "KRHPublishServiceCumulo", "from the plug-in"},
    };
    db->beginWriteTransaction();
    for (const Case &c : cases) {
        auto album = inLibrary<PublishedAlbum>(c.key);
        SqPublishedAlbum *row = album->sqPublishedAlbum();
        SqPublishedAlbumSetPublishServiceKey(row, ns(c.storedKey));
        SqPublishedAlbumSetPublishedSettings(row, c.withSettings ? Ref<NSDictionary>(NSDictionary::dictionaryWithObjectsAndKeys(
                                                                       ns(c.storedKey), "KRHPublicationServiceKey"_ns))
                                                                 : Ref<NSDictionary>(NSDictionary::dictionary()));
        SqPublishedAlbumSetServiceUsername(row, c.user ? ns(c.user) : nullptr);
        SqPublishedAlbumSetPublishSize(row, 4);
        SqPublishedAlbumSetPublishShowCaptions(row, 2);
        SqPublishedAlbumSetPublishUsername(row, "guest"_ns);
        ASSERT_TRUE(album->addToSqDB(db->sqDB()));
    }
    db->endTransaction();

    Plugins plugins;
    db->beginWriteTransaction();
    for (const Case &c : cases) {
        auto reopened = makeRef<PublishedAlbum>();
        reopened->setKey(c.key);
        reopened->loadFromSqDB(db->sqDB()->albumForKey(c.key));
        EXPECT_EQ(std::string(reopened->publishServiceKey()->UTF8String()), c.keyAfter) << c.key;
        EXPECT_EQ(std::string(reopened->serviceUsername()->UTF8String()), c.userAfter) << c.key;
        reopened->prepareForRelease();
    }
    db->endTransaction();
    EXPECT_EQ(plugins.asked, std::vector<std::string>{"KRHPublishServiceCumulo"});  // only the row without a name

    // The migrated row as an outside reader finds it.
    const std::string main = root.file("KestroMain.db");
    EXPECT_EQ(albumQuery(main, "SELECT publishServiceKey FROM SqPublishedAlbum WHERE primaryKey = 888400"),
              std::vector<std::string>{"KRHPublishServiceFlickr3"});
    db->beginTransaction();
    auto settings = kr_cast<NSDictionary>(db->sqDB()->publishedAlbumForKey(888403)->publishedSettings);
    db->endTransaction();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(kr_cast<NSString>(settings->objectForKey("KRHPublicationServiceKey"_ns))->isEqualToString("KRHPublishServiceCumulo"_ns));
    auto gallery = kr_cast<NSDictionary>(settings->objectForKey("KRHPublishServiceCumulo"_ns));
    ASSERT_TRUE(gallery);
    EXPECT_EQ(kr_cast<NSNumber>(gallery->objectForKey("CumuloSettingPhotoSizeKey"_ns))->intValue(), 4);
    EXPECT_EQ(kr_cast<NSNumber>(gallery->objectForKey("CumuloSettingShowCaptionsKey"_ns))->intValue(), 2);
    EXPECT_TRUE(kr_cast<NSString>(gallery->objectForKey("CumuloSettingProtectionUsernameKey"_ns))->isEqualToString("guest"_ns));
    EXPECT_FALSE(gallery->objectForKey("CumuloSettingServiceUsernameKey"_ns));
}

namespace {

// Protection passwords in a keychain of the test's own.
class ProtectionKeychain {
public:
    ProtectionKeychain() { PublishedAlbum::setProtectionKeychain(&store); }
    ~ProtectionKeychain() { PublishedAlbum::setProtectionKeychain(nullptr); }
    std::string item(const char *uid) {
        KeychainPasswordItem i;
        i.service = std::string("kestro-protection://") + uid;
        auto found = store.findPasswordItem(i, false);
        return found ? found->password : "<none>";
    }
    MemoryPasswordItemKeychain store;
};

bool holds(const id &value, const char *text) {
    return value && value->description()->rangeOfString(NSString::stringWithUTF8String(text)).location != NSNotFound;
}

}  // namespace

TEST(AlbumProtectionPasswordTest, AnArchivedPasswordMovesToTheKeychainAndNowhereElse) {
    AlbumTestPinEnvironment();
    AlbumRegisterClasses();
    PublishRegisterAlbumClasses();
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "kept");
        ProtectionKeychain keys;
        keys.store.refuseWrites = refused;
        auto web = makeRef<PublishedAlbum>();
        web->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(
            "U-1"_ns, "UID"_ns, "Gallery"_ns, "AlbumPublishedName"_ns, "s3cret"_ns, "AlbumPublishPassword"_ns,
            "guest"_ns, "AlbumPublishUsername"_ns));
        EXPECT_EQ(keys.item("U-1"), refused ? "<none>" : "s3cret");
        EXPECT_EQ(web->protectionPassword() ? web->protectionPassword()->UTF8String() : "<nil>",
                  refused ? "<nil>" : "s3cret");
        auto form = NSMutableDictionary::dictionary();
        web->encodeWithDictionary(form);
        EXPECT_TRUE(holds(form, "Gallery"));
        EXPECT_FALSE(holds(form, "s3cret"));
        EXPECT_TRUE(holds(web->publishedSettings(), "guest"));
        EXPECT_FALSE(holds(web->publishedSettings(), "s3cret"));
        EXPECT_FALSE(web->sqPublishedAlbum()->publishPassword);
        web->prepareForRelease();
    }
}

TEST(AlbumProtectionPasswordTest, SettingsGiveTheirPasswordToTheKeychain) {
    AlbumTestPinEnvironment();
    AlbumRegisterClasses();
    PublishRegisterAlbumClasses();
    ProtectionKeychain keys;
    auto web = makeRef<PublishedAlbum>();
    web->setUID("U-2"_ns);
    auto service = NSDictionary::dictionaryWithObjectsAndKeys("pw-1"_ns, "CumuloSettingProtectionPasswordKey"_ns,
                                                              "guest"_ns, "CumuloSettingProtectionUsernameKey"_ns);
    web->setPublishSettings(NSDictionary::dictionaryWithObjectsAndKeys(
        "KRHPublishServiceCumulo"_ns, "KRHPublicationServiceKey"_ns, service, "KRHPublishServiceCumulo"_ns));
    EXPECT_EQ(keys.item("U-2"), "pw-1");
    EXPECT_FALSE(holds(web->publishedSettings(), "pw-1"));
    EXPECT_TRUE(holds(web->publishedSettings(), "guest"));
    // A new password replaces the item; none removes it.
    EXPECT_TRUE(web->setProtectionPassword("pw-2"_ns));
    EXPECT_EQ(keys.item("U-2"), "pw-2");
    EXPECT_TRUE(web->setProtectionPassword(nullptr));
    EXPECT_EQ(keys.item("U-2"), "<none>");
    web->prepareForRelease();
}

TEST_F(PublishedAlbumRepairsTest, AnOldRowsPasswordLeavesTheRowOnceTheKeychainHoldsIt) {
    openLibrary(2);
    struct Case {
        Key key;
        bool refused;
        const char *rowAfter;
    } cases[] = {{888700, false, "<nil>"}, {888701, true, "pw-9Zq"}};
    db->beginWriteTransaction();
    for (const Case &c : cases) {
        auto album = inLibrary<PublishedAlbum>(c.key);
        album->setUID(NSString::stringWithFormat("U-%llu"_ns, static_cast<unsigned long long>(c.key)));
        SqPublishedAlbumSetPublishedSettings(album->sqPublishedAlbum(), NSDictionary::dictionary());
        ASSERT_TRUE(album->addToSqDB(db->sqDB()));
    }
    db->endTransaction();
    db->beginWriteTransaction();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        ProtectionKeychain keys;
        keys.store.refuseWrites = c.refused;
        auto reopened = makeRef<PublishedAlbum>();
        reopened->setKey(c.key);
        SqPublishedAlbum *row = db->sqDB()->publishedAlbumForKey(c.key);
        ASSERT_TRUE(row);
        SqPublishedAlbumSetPublishPassword(row, "pw-9Zq"_ns);  // as an old row reads
        reopened->loadFromSqDB(db->sqDB()->albumForKey(c.key));
        const std::string uid = "U-" + std::to_string(c.key);
        EXPECT_EQ(keys.item(uid.c_str()), c.refused ? "<none>" : "pw-9Zq");
        Ref<NSString> kept = reopened->sqPublishedAlbum()->publishPassword;
        EXPECT_EQ(kept ? kept->UTF8String() : "<nil>", c.rowAfter);
        EXPECT_FALSE(holds(reopened->publishedSettings(), "pw-9Zq"));
        reopened->prepareForRelease();
    }
    db->endTransaction();
}

TEST(AlbumProtectionPasswordTest, ASubscriptionsCredentialsLeaveItsAddress) {
    AlbumTestPinEnvironment();
    AlbumRegisterClasses();
    PublishRegisterAlbumClasses();
    struct Case {
        const char *stored, *address, *user, *password;
        KeychainPasswordItem item;  // where the password is kept
    } cases[] = {
        {"http://u:pw-9Zq@gallery.test:8080/a/feed.xml", "http://gallery.test:8080/a/feed.xml", "u", "pw-9Zq",
         {true, "gallery.test", "/a/feed.xml", "http", "", "u", 8080}},
        {"https://ann@gallery.test/f", "https://gallery.test/f", "ann", nullptr,
         {true, "gallery.test", "/f", "htps", "", "ann", 0}},
        {"http://gallery.test/plain", "http://gallery.test/plain", nullptr, nullptr, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        ProtectionKeychain keys;
        auto feed = makeRef<SubscribedAlbum>();
        feed->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(
            NSString::stringWithUTF8String(c.stored), "SubscribedAlbumURL"_ns, "Feed"_ns, "Name"_ns));
        EXPECT_EQ(feed->subscriptionURL()->UTF8String(), c.address);
        Ref<NSString> user = feed->sqPublishedAlbum()->publishUsername;
        EXPECT_EQ(user ? user->UTF8String() : "<nil>", c.user ? c.user : "<nil>");
        auto found = keys.store.findPasswordItem(c.item, false);
        EXPECT_EQ(found ? found->password : "<none>", c.password ? c.password : "<none>");
        EXPECT_EQ(keys.store.count(), c.password ? 1u : 0u);
        auto form = NSMutableDictionary::dictionary();
        feed->encodeWithDictionary(form);
        EXPECT_EQ(kr_cast<NSString>(form->objectForKey("SubscribedAlbumURL"_ns))->UTF8String(), c.address);
        EXPECT_FALSE(holds(form, "pw-9Zq"));
        feed->prepareForRelease();
    }
}
