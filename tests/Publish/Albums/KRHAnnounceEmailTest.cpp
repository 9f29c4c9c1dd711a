// The announcement mail of a published album: the plain-text message by
// hand for protected and open albums with and without shared downloads, the
// gallery's template filled with the album's texts and pictures, the mail
// handler's lookup deciding between the plain mail and an alert, and the
// temporary page removed only from the temporary folder.
#include "Publish/Albums/KRHAnnounceEmail.h"

#include "tests/Publish/Albums/PublishFakes.h"
#include "tests/Publish/Albums/FakePublishHost.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "SqDB/SqDB.h"
#include "Utils/FilePath.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Security/Keychain.h"
#include "tests/fixtures/AlertWindow.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <optional>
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
        host.emplace();
    }
    void TearDown() override {
        host.reset();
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
    // The mail program the plain mails go to.
    std::optional<FakePublishHost> host;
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
        host->mails.clear();
        KRHAnnounceEmail::announceEmailForAlbum(*album);
        ASSERT_EQ(host->mails.size(), 1u);
        EXPECT_EQ(host->mails[0].first, "Have a look at my photos");
        EXPECT_EQ(host->mails[0].second, c.body);
    }
    // Without a host nothing is sent (and nothing fails).
    host.reset();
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

// The template's placeholders take the album's texts; the login block stays
// for a protected album and goes without a protection user; the mobile
// block goes unless mobile uploads are allowed; a readable picture becomes
// an attachment object, an unreadable one leaves, one without source stays.
TEST_F(KRHAnnounceEmailTest, TheTemplateIsFilledWithTheAlbumsTextsAndPictures) {
    const std::string pageText =
        "<html><head><title>TITLE</title></head><body>"
        "<p><img id=\"primaryImage\" src=\"key.png\" width=\"160\"/></p>"
        "<p id=\"message\">See TITLE at ALBUM_URL</p>"
        "<div class=\"l\"><span id=\"login\">USERNAME / PASSWORD</span></div>"
        "<div class=\"m\"><span id=\"info\">Mail to EMAIL_ADDRESS</span></div>"
        "<img src=\"http://art.example/frame.png\" alt=\"frame\"/>"
        "<img src=\"http://art.example/missing.png\"/><img alt=\"no source\"/>"
        "</body></html>";
    const std::string frameBytes = "frame-bytes";
    KRHAnnounceEmail::setSourceReader([&](const Ref<NSURL> &url) -> Ref<NSData> {
        if (text(url->absoluteString()) != "http://art.example/frame.png") return nullptr;
        return NSData::dataWithBytes(frameBytes.data(), frameBytes.size());
    });
    services.web->knownPhotos = 3;
    struct Case {
        const char *what, *user;
        bool mobile, loginKept, infoKept;
    } cases[] = {
        {"protected", "guest", false, true, false},
        {"open, mobile uploads", nullptr, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gallerySettings(c.user, false, false);
        Ref<NSMutableDictionary> gallery = kr_cast<NSDictionary>(album->publishedSettings()->objectForKey(
                                               "KRHPublishServiceCumulo"_ns))->mutableCopy();
        gallery->setObject(NSNumber::numberWithBool(c.mobile), "CumuloSettingAllowMobileKey"_ns);
        gallery->setObject("harbour@mobile.example"_ns, "CumuloSettingMobileEmailKey"_ns);
        SqPublishedAlbumSetPublishedSettings(
            album->sqPublishedAlbum(),
            NSDictionary::dictionaryWithObjectsAndKeys("KRHPublishServiceCumulo"_ns, "KRHPublicationServiceKey"_ns,
                                                       gallery, "KRHPublishServiceCumulo"_ns));
        ASSERT_TRUE(album->setProtectionPassword(c.user ? "s3cret"_ns : nullptr));
        auto images = NSMutableDictionary::dictionary();
        Ref<NSXMLDocument> page = KRHAnnounceEmail::_populateHTMLTemplate(ns(pageText.c_str()), *album, images);
        ASSERT_TRUE(page);
        const std::string html = text(page->XMLString());
        EXPECT_NE(html.find("<title>Harbour</title>"), std::string::npos) << html;
        EXPECT_NE(html.find("See Harbour at https://gallery.example.net/ann/harbour"), std::string::npos) << html;
        EXPECT_EQ(html.find("guest / s3cret") != std::string::npos, c.loginKept) << html;
        EXPECT_EQ(html.find("id=\"login\"") != std::string::npos, c.loginKept) << html;
        EXPECT_EQ(html.find("Mail to harbour@mobile.example") != std::string::npos, c.infoKept) << html;
        EXPECT_EQ(html.find("primaryImage"), std::string::npos) << "no tile: the key photo's image goes";
        EXPECT_EQ(html.find("missing.png"), std::string::npos) << "an unreadable picture goes";
        EXPECT_NE(html.find("no source"), std::string::npos) << "a picture without source stays";
        ASSERT_EQ(images->count(), 1u);
        const std::string cid = text(kr_cast<NSString>(images->allKeys()->objectAtIndex(0)));
        EXPECT_EQ(cid.rfind("cid:frame@", 0), 0u) << cid;
        EXPECT_EQ(cid.substr(cid.size() - 4), ".png");
        EXPECT_EQ(cid.size(), std::string("cid:frame@").size() + 36 + 4) << "the name, a UUID and the extension";
        auto bytes = kr_cast<NSData>(images->objectForKey(ns(cid.c_str())));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::string((const char *)bytes->bytes(), bytes->length()), frameBytes);
        EXPECT_NE(html.find("data=\"" + cid + "\""), std::string::npos) << html;
        EXPECT_NE(html.find("type=\"application/x-zenta-msg-attachment\""), std::string::npos) << html;
        EXPECT_EQ(html.find("alt=\"frame\""), std::string::npos) << "a picture's object keeps no other attribute";
    }
    // An album without photos has no page to show.
    services.web->knownPhotos = 0;
    EXPECT_FALSE(KRHAnnounceEmail::_populateHTMLTemplate(ns(pageText.c_str()), *album, NSMutableDictionary::dictionary()));
    KRHAnnounceEmail::setSourceReader(nullptr);
}

// The page is sent once written: the mail handler xdg-mime names for
// mailto, when its desktop file is there, gets the plain mail; a failed
// lookup and a handler that is not there show their alerts instead. The
// temporary page is gone afterwards.
class KRHAnnounceEmailSendTest : public KRHAnnounceEmailTest {
protected:
    void SetUp() override {
        screen = fixtures::startVirtualScreen(NSMakeSize(1024, 768));
        KRHAnnounceEmailTest::SetUp();
        const char *tmp = std::getenv("TMPDIR");
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(tmp ? tmp : "/tmp", "announce", root));
        kr::fs::createDirectory(root + "/data/applications", true);
        kr::fs::createDirectory(root + "/system", true);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root + "/system").c_str(), 1);
        std::ofstream(root + "/data/applications/kestro-mail.desktop") << "[Desktop Entry]\nType=Application\n";
    }
    void TearDown() override {
        KRHAnnounceEmail::setMimeQueryCommand("");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DATA_DIRS");
        kr::fs::removeItem(root);
        KRHAnnounceEmailTest::TearDown();
        fixtures::stopVirtualScreen();
    }
    // A stand-in for xdg-mime that prints the text and exits with the status.
    void mimeQueryAnswers(const std::string &output, int status) {
        const std::string script = root + "/xdg-mime-" + std::to_string(++scripts);
        std::ofstream(script) << "#!/bin/sh\n[ \"$1 $2 $3\" = \"query default x-scheme-handler/mailto\" ] || exit 9\nprintf '%s' '"
                              << output << "'\nexit " << status << "\n";
        ASSERT_EQ(chmod(script.c_str(), 0700), 0);
        KRHAnnounceEmail::setMimeQueryCommand(script);
    }
    static int temporaryPages() {
        int n = 0;
        const std::string folder = text(FilePath::temporaryDirectory());
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *e = readdir(d))
                if (std::string(e->d_name).rfind("KestroTemp.", 0) == 0) ++n;
            closedir(d);
        }
        return n;
    }
    KRVirtualScreen *screen = nullptr;
    std::string root;
    int scripts = 0;
};

TEST_F(KRHAnnounceEmailSendTest, TheMailHandlerGetsThePlainMailOrAnAlertTellsWhy) {
    const std::string located = "Siteva encountered an error while attempting to locate your default email program.";
    const std::string install = "You can use the Mail application included with Mac\u00A0OS\u00A0X to announce "
                                "publications with Siteva. Install Mail using the Mac OS X installation CDs.";
    struct Case {
        const char *what;
        std::string output;
        int status;
        std::string alert;  // empty: the mail is sent
    } cases[] = {
        {"a handler", "kestro-mail.desktop\n", 0, ""},
        {"the lookup fails", "", 3, located},
        {"no handler", "", 0, install},
        {"a handler without its file", "gone.desktop\n", 0, install},
        {"a name that is a path", "../applications/kestro-mail.desktop", 0, install},
    };
    const int pagesBefore = temporaryPages();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mimeQueryAnswers(c.output, c.status);
        host->mails.clear();
        std::vector<std::string> seen;
        if (!c.alert.empty()) {
            screen->script([&] {
                seen = fixtures::textsOf(NSApp->modalWindow());
                return !seen.empty();
            });
            screen->scriptClick([] { return fixtures::buttonOf(NSApp->modalWindow(), "OK"); }, "OK");
        }
        auto announcement = makeRef<KRHAnnounceEmail>(album.get());
        announcement->announceSite("https://gallery.example.net/ann/harbour"_ns, "<html><body>x</body></html>"_ns,
                                   NSDictionary::dictionary());
        EXPECT_EQ(text(announcement->defaultVisitURLString()), "https://gallery.example.net/ann/harbour");
        if (c.alert.empty()) {
            EXPECT_EQ(host->mails.size(), 1u);
            continue;
        }
        EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
        EXPECT_TRUE(host->mails.empty());
        EXPECT_NE(std::find(seen.begin(), seen.end(), "Couldn\u2019t create announcement email."), seen.end());
        EXPECT_NE(std::find(seen.begin(), seen.end(), c.alert), seen.end());
    }
    EXPECT_EQ(temporaryPages(), pagesBefore) << "every page written was removed";

    // "MailApp" set to "Mail" without the gallery's utilities: the plain mail at once.
    NSUserDefaults::standardUserDefaults()->setObject("Mail"_ns, "MailApp"_ns);
    host->mails.clear();
    KRHAnnounceEmail::announceEmailForAlbum(*album);
    EXPECT_EQ(host->mails.size(), 1u);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("MailApp"_ns);
}

}  // namespace
