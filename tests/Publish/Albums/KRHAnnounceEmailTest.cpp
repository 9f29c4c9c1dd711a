// The announcement mail of a published album: the plain-text message by
// hand for protected and open albums with and without shared downloads, and
// the temporary page removed only from the temporary folder.
#include "Publish/Albums/KRHAnnounceEmail.h"

#include "tests/Album/PublishFakes.h"

#include "Album/AlbumKinds.h"
#include "SqDB/SqDB.h"
#include "Utils/FilePath.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Security/Keychain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(std::string_view(s)); }

class KRHAnnounceEmailTest : public testing::Test {
protected:
    void SetUp() override {
        PublishedAlbum::setProtectionKeychain(&keychain);
        services.subscribeURL = "https://gallery.example.net/ann/harbour"_ns;
        album = makeRef<PublishedAlbum>();
        album->setUID("6F1C2A9E-0000-4000-8000-00000000A1B2"_ns);
        album->setName("Harbour (local)"_ns);
        album->createPublishedAlbumAtLocation("harbour"_ns);
        ASSERT_TRUE(services.web);
        services.web->remoteName = "Harbour"_ns;
        KRHAnnounceEmail::setComposer([this](const Ref<NSString> &subject, const Ref<NSString> &body) {
            sent.push_back({text(subject), text(body)});
        });
    }
    void TearDown() override {
        KRHAnnounceEmail::setComposer(nullptr);
        album->prepareForRelease();
        PublishedAlbum::setProtectionKeychain(nullptr);
    }
    void gallerySettings(const char *user, bool downloads, bool contributions) {
        auto gallery = NSMutableDictionary::dictionary();
        if (user) gallery->setObject(ns(user), "CumuloSettingProtectionUsernameKey"_ns);
        gallery->setObject(NSNumber::numberWithBool(downloads), "CumuloSettingShowDownloadLinkKey"_ns);
        gallery->setObject(NSNumber::numberWithBool(contributions), "CumuloSettingAllowContributionsKey"_ns);
        SqPublishedAlbumSetPublishedSettings(
            album->sqPublishedAlbum(),
            NSDictionary::dictionaryWithObjectsAndKeys("KRHPublishServiceCumulo"_ns, "KRHPublicationServiceKey"_ns,
                                                       gallery, "KRHPublishServiceCumulo"_ns));
    }

    MemoryPasswordItemKeychain keychain;
    FakeServices services;
    Ref<PublishedAlbum> album;
    std::vector<std::pair<std::string, std::string>> sent;
};

TEST_F(KRHAnnounceEmailTest, ThePlainMailNamesTheAlbumItsAddressAndWhatVisitorsNeed) {
    const std::string head = "I put the album \"Harbour\" on the web. You can see it here:\n"
                             "https://gallery.example.net/ann/harbour\n";
    const std::string login = "\nName: guest\nPassword: s3cret\n";
    const std::string sharing = "\nYou can download the photos and add photos of your own.\n";
    struct Case {
        const char *what, *user, *password;
        bool downloads, contributions;
        std::string body;
    } cases[] = {
        {"open", nullptr, nullptr, false, false, head},
        {"protected", "guest", "s3cret", false, false, head + login},
        {"a user without password", "guest", nullptr, false, false, head},
        {"a password without user", "", "s3cret", false, false, head},
        {"shared", nullptr, nullptr, true, true, head + sharing},
        {"downloads only", nullptr, nullptr, true, false, head},
        {"protected and shared", "guest", "s3cret", true, true, head + login + sharing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gallerySettings(c.user, c.downloads, c.contributions);
        ASSERT_TRUE(album->setProtectionPassword(c.password ? ns(c.password) : nullptr));
        sent.clear();
        KRHAnnounceEmail::announceEmailForAlbum(*album);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, "Have a look at my photos");
        EXPECT_EQ(sent[0].second, c.body);
    }
    // Without a composer nothing is sent (and nothing fails).
    KRHAnnounceEmail::setComposer(nullptr);
    KRHAnnounceEmail::announceEmailForAlbum(*album);
}

TEST_F(KRHAnnounceEmailTest, OnlyAPageInTheTemporaryFolderIsRemoved) {
    const std::string folder = text(FilePath::temporaryDirectory());
    const std::string page = folder + "/KestroTemp.test-" + std::to_string(getpid()) + ".html";
    std::ofstream(page) << "<html/>";
    const std::string elsewhere = folder + "/announce-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    const std::string inner = elsewhere + "/page.html";
    std::ofstream(inner) << "<html/>";
    struct stat st {};
    {
        auto announcement = makeRef<KRHAnnounceEmail>(album.get());
        announcement->setTempHTMLFileName(ns(page.c_str()));
        announcement->_removeTemporaryFiles();
        EXPECT_NE(stat(page.c_str(), &st), 0) << "removed";
        announcement->setTempHTMLFileName(ns(inner.c_str()));
        announcement->_removeTemporaryFiles();
        EXPECT_EQ(stat(inner.c_str(), &st), 0) << "not in the temporary folder itself";
        announcement->setTempHTMLFileName(ns((folder + "/../" + elsewhere.substr(elsewhere.rfind('/') + 1)).c_str()));
        announcement->_removeTemporaryFiles();
    }
    EXPECT_EQ(stat(inner.c_str(), &st), 0);
    unlink(inner.c_str());
    rmdir(elsewhere.c_str());
}

}  // namespace
