// What the library document adds on the screen: e-mailing the selected
// photos (the size choices and their estimates, the options panel as the
// user answers it, what the copier is asked for; the copier is a fake and
// nothing is copied or sent), the missing-library alert when a disc is
// ejected, its name and its menu items.
#include "Upgrade/ArchiveDocument.h"

#include "DB/ImageDB.h"
#include "SqDB/IFFStream.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNotification.h"
#include "tests/DB/DBTestSupport.h"
#include "tests/Upgrade/UpgradeScreen.h"
#include "tests/Upgrade/UpgradeTestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

NSButton *findButton(const std::string &title) { return upgradeScreenButton(title); }

struct CopierCalls {
    bool made = false;
    std::vector<KRPhotoInfo *> photos;
    uint32_t format = 0;
    int32_t size = -1;
    std::string title;
    bool includeGPS = true;
};

class FakeCopier : public MailPhotoCopier {
public:
    explicit FakeCopier(CopierCalls &calls) : mCalls(calls) { mCalls.made = true; }
    void addPhotos(const std::vector<KRPhotoInfo *> &photos, uint32_t format, int32_t size) override {
        mCalls.photos = photos;
        mCalls.format = format;
        mCalls.size = size;
    }
    bool preparePhotosForEmailWithProgressTitle(const Ref<NSString> &title, NSWindow *, bool includeGPS) override {
        mCalls.title = title->UTF8String();
        mCalls.includeGPS = includeGPS;
        return true;
    }
    int32_t nbValidPhotos() const override { return int32_t(mCalls.photos.size()); }
    Ref<NSString> pathForIndex(int32_t index) const override {
        return NSString::stringWithFormat("/tmp/mail/%d.jpg"_ns, index);
    }

private:
    CopierCalls &mCalls;
};

class FakeMailHost : public ArchiveDocumentMailHost {
public:
    FakeMailHost() { ArchiveDocumentSetMailHost(this); }
    ~FakeMailHost() override { ArchiveDocumentSetMailHost(nullptr); }
    std::vector<KRPhotoInfo *> selectedPhotos(ArchiveDocument *) override { return selection; }
    void assureDPAPHiResImages(const std::vector<KRPhotoInfo *> &photos) override { hiResAsked = photos.size(); }
    std::unique_ptr<MailPhotoCopier> newCopier() override { return std::make_unique<FakeCopier>(calls); }
    std::vector<KRPhotoInfo *> selection;
    size_t hiResAsked = 0;
    CopierCalls calls;
};

// Records quits and refuses them, so that the test goes on.
class RefusingDelegate : public NSObject, public NSApplicationDelegate {
public:
    NSApplicationTerminateReply applicationShouldTerminate(NSApplication *) override {
        ++quits;
        return NSTerminateCancel;
    }
    int quits = 0;
};

class ArchiveDocumentScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        pinUpgradeTestEnvironment(mHome.path);
        mScreen = upgradeScreenSetUp();
    }
    void TearDown() override {
        if (mDocument) mDocument->close();
        upgradeScreenTearDown();
        NSUserDefaults::resetStandardUserDefaults();
    }
    // A converted library of four photos whose full-size files weigh 2 MB,
    // 100,000, 500,000 and 0 bytes; photo 0 titled, none commented.
    void openLibrary() {
        oldlib::OldLibrary lib = oldlib::sampleLibrary(4);
        ASSERT_TRUE(oldlib::writeImages(mRoot.path, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(mRoot.path, lib));
        mDocument = makeRef<ArchiveDocument>();
        ASSERT_TRUE(mDocument->initializeForUpgradeFromPath(NSSTR(mRoot.path)));
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        std::vector<Key> keys = db->allKeys()->keys();
        std::sort(keys.begin(), keys.end());
        ASSERT_GE(keys.size(), 4u);
        const uint64_t sizes[] = {2000000, 100000, 500000, 0};
        for (size_t i = 0; i < 4; ++i) {
            KRPhotoInfo *photo = db->photoForKey(keys[i]);
            photo->setImageFileSize(6, sizes[i]);
            mHost.selection.push_back(photo);
        }
        mHost.selection[0]->setCaption("Harbour at dusk"_ns, false, true);
        mHost.selection[0]->setComments(""_ns, false, true);
        db->endTransaction();
    }
    DBTempDir mHome, mRoot;
    KRVirtualScreen *mScreen = nullptr;
    FakeMailHost mHost;
    Ref<ArchiveDocument> mDocument;
};

}  // namespace

TEST(ArchiveDocumentMailSizeTest, EachChoiceHasItsSizeAndEstimateCap) {
    struct Case {
        NSInteger tag;
        uint64_t fileSize;
        int32_t pixels;
        uint64_t estimate;
    } cases[] = {
        {1, 1000000, 320, 65351},  {1, 4000, 320, 4000},        {2, 2000000, 640, 125351},
        {2, 100000, 640, 100000},  {3, 500000, 1280, 424140},   {3, 424140, 1280, 424140},
        {4, 2000000, 0, 2000000},  {0, 123, 0, 123},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ArchiveDocument::mailPhotoSize(c.tag), c.pixels) << c.tag;
        EXPECT_EQ(ArchiveDocument::mailSizeEstimate(c.tag, c.fileSize), c.estimate) << c.tag << " " << c.fileSize;
    }
}

TEST_F(ArchiveDocumentScreenTest, NoSelectionShowsTheAlertAndMakesNoCopies) {
    mDocument = makeRef<ArchiveDocument>();
    mScreen->scriptClick([] { return findButton("OK"); }, "the no-selection alert");
    EXPECT_FALSE(mDocument->dialogForEmail());
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_FALSE(mHost.calls.made);
    EXPECT_EQ(mDocument->numValidMailFiles(), 0);
    EXPECT_FALSE(mDocument->pathForEmail(0));
}

// The user picks Medium, ticks the titles and composes: the estimate counts
// 125,351 + 100,000 + 125,351 + 0 bytes; the copier gets JPEG at 640 pixels.
TEST_F(ArchiveDocumentScreenTest, ComposingCopiesTheSelectionAtTheChosenSize) {
    openLibrary();
    NSUserDefaults::standardUserDefaults()->setInteger(3, "MailQuality"_ns);
    std::string estimate, panelTitle;
    NSInteger shownTag = 0;
    mScreen->script([&] {
        ArchiveDocument *doc = mDocument.get();
        shownTag = doc->mMailPopup->selectedItem()->tag();
        panelTitle = doc->mMailPanel->title()->UTF8String();
        doc->mMailPopup->selectItemWithTag(2);
        doc->mailPopupChange(nullptr);
        estimate = doc->mMailSizeAndCount->stringValue()->UTF8String();
        doc->mMailIncludeTitles->setState(NSOnState);
        return true;
    }, "choose medium and titles");
    mScreen->scriptClick([] { return findButton("Compose"); }, "compose");
    EXPECT_TRUE(mDocument->dialogForEmail());
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_EQ(shownTag, 3);  // the last choice comes back
    EXPECT_EQ(panelTitle, "E-mail 4 photos");
    const std::string total = StringUtil::fileSizeStringFromBytes(350702)->UTF8String();
    EXPECT_EQ(estimate, "Estimated size: " + total + " (4 photos)");
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("MailQuality"_ns), 2);
    ASSERT_TRUE(mHost.calls.made);
    EXPECT_EQ(mHost.calls.photos, mHost.selection);
    EXPECT_EQ(mHost.calls.format, IFFTypeCode("JPEG"));
    EXPECT_EQ(mHost.calls.size, 640);
    EXPECT_EQ(mHost.calls.title, "Preparing photos for Mail");
    EXPECT_FALSE(mHost.calls.includeGPS);
    EXPECT_EQ(mHost.hiResAsked, 4u);
    EXPECT_EQ(mDocument->numValidMailFiles(), 4);
    EXPECT_TRUE(mDocument->pathForEmail(1)->isEqualToString("/tmp/mail/1.jpg"_ns));
    EXPECT_TRUE(mDocument->captionForEmail(mHost.selection[0])->isEqualToString("Harbour at dusk"_ns));
    EXPECT_TRUE(mDocument->commentsForEmail(mHost.selection[0])->isEqualToString(" "_ns));  // comments not ticked
    EXPECT_TRUE(mDocument->recipientForEmail()->length() > 0);
    EXPECT_TRUE(mDocument->addressForEmail()->length() > 0);
}

// Cancelling makes no copies but keeps the size chosen; without the titles
// box a caption is a single space.
TEST_F(ArchiveDocumentScreenTest, CancelMakesNoCopiesAndKeepsTheChoice) {
    openLibrary();
    NSUserDefaults::standardUserDefaults()->setObject("Thunder"_ns, "MailApp"_ns);
    mScreen->script([&] {
        mDocument->mMailPopup->selectItemWithTag(1);
        return true;
    }, "choose small");
    mScreen->scriptClick([] { return findButton("Cancel"); }, "cancel");
    EXPECT_FALSE(mDocument->dialogForEmail());
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_FALSE(mHost.calls.made);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("MailQuality"_ns), 1);
    EXPECT_TRUE(mDocument->captionForEmail(mHost.selection[0])->isEqualToString(" "_ns));
    // Preparing now names the mail application of the defaults.
    ASSERT_TRUE(mDocument->prepareImagesForEmail());
    EXPECT_EQ(mHost.calls.title, "Preparing photos for Thunder");
    EXPECT_EQ(mHost.calls.size, 320);
}

// A disc ejected while its library is open: the alert and the quit come
// once, and only when the root has really gone.
TEST_F(ArchiveDocumentScreenTest, AnEjectedLibraryShowsTheAlertAndQuitsOnce) {
    openLibrary();
    auto delegate = makeRef<RefusingDelegate>();
    NSApp->setDelegate(delegate.get());
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName("CDEjectedNotification"_ns, nullptr);  // another disc: the library is still there
    EXPECT_EQ(delegate->quits, 0);
    const std::string moved = mRoot.path + "-gone";
    std::filesystem::rename(mRoot.path, moved);
    mScreen->scriptClick([] { return findButton("Quit"); }, "the missing-library alert");
    center->postNotificationName("CDEjectedNotification"_ns, nullptr);
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_EQ(delegate->quits, 1);
    center->postNotificationName("CDEjectedNotification"_ns, nullptr);  // the about-to-eject's twin: nothing more
    EXPECT_EQ(delegate->quits, 1);
    NSApp->setDelegate(nullptr);
    std::filesystem::rename(moved, mRoot.path);
    mDocument->release();  // the alert kept the document for the quit
}

TEST_F(ArchiveDocumentScreenTest, TheDocumentIsNamedAfterTheProgramAndSaveToWaitsForABusyLibrary) {
    openLibrary();
    EXPECT_TRUE(mDocument->displayName()->isEqualToString(StringUtil::localizedString("AppName"_ns)));
    EXPECT_FALSE(mDocument->fileName());
    auto saveTo = makeRef<NSMenuItem>("Save To"_ns, SEL("saveDocumentTo:"), ""_ns);
    auto other = makeRef<NSMenuItem>("Other"_ns, SEL("performClose:"), ""_ns);
    EXPECT_TRUE(mDocument->validateMenuItem(saveTo.get()));
    EXPECT_TRUE(mDocument->validateMenuItem(other.get()));
    EXPECT_FALSE(mDocument->validateMenuItem(nullptr));
}
