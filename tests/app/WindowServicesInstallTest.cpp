// The library window's services as the program installs them: a confirmed
// restore closes the library before the new copy starts (the program's own
// executable, no arguments, no shell), then this process ends with status 0;
// a copy that cannot start leaves this process running.
#include "Archive/window/ArchiveWindowServices.h"
#include "DB/DBDocument.h"
#include "Publish/Albums/PublishAlbumSettings.h"
#include "Upgrade/ArchiveDocument.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "app/AppServices.h"
#include "app/AppSlots.h"
#include "app/ProgramWindowServices.h"
#include "model/KRLibraryStore.h"
#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

class WindowServicesInstallTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ProgramWindowServices::setStarter(nullptr);
        ProgramWindowServices::setEnder(nullptr);
    }
};

TEST_F(WindowServicesInstallTest, TheProgramInstallsItsWindowServices)
{
    KRInstallAppServices();
    EXPECT_NE(dynamic_cast<ProgramWindowServices *>(&ArchiveWindowServices::shared()), nullptr);
    bool listed = false;
    for (const KRServiceSlotEntry &slot : KRServiceSlots())
        if (std::string(slot.name) == "Library window services")
            listed = slot.isInstalled && slot.isInstalled();
    EXPECT_TRUE(listed);
}

TEST_F(WindowServicesInstallTest, ARestoreClosesTheLibraryBeforeTheCopyStartsAndEndsThisProcess)
{
    const struct {
        bool starts;
        std::optional<int> ended;
    } cases[] = {{true, 0}, {false, std::nullopt}};
    for (const auto &k : cases) {
        Ref<DBDocument> document = makeRef<DBDocument>();
        bool closed = false, closedBeforeStart = false;
        id token = NSNotificationCenter::defaultCenter()->addObserverForName(
            kDBDocumentWillClose, document.get(), [&](NSNotification *) { closed = true; });
        std::vector<std::vector<std::string>> started;
        std::string startedProgram;
        ProgramWindowServices::setStarter([&](const std::string &program, const std::vector<std::string> &argv) {
            closedBeforeStart = closed;
            startedProgram = program;
            started.push_back(argv);
            return k.starts;
        });
        std::optional<int> ended;
        ProgramWindowServices::setEnder([&](int status) { ended = status; });

        ProgramWindowServices services;
        services.relaunchForRestore(document.get());
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());

        const std::string self = ProgramWindowServices::ownExecutable();
        ASSERT_FALSE(self.empty());
        EXPECT_EQ(self[0], '/');
        ASSERT_EQ(started.size(), 1u) << k.starts;
        EXPECT_EQ(startedProgram, self);
        EXPECT_EQ(started[0], std::vector<std::string>{self}) << "no arguments";
        EXPECT_TRUE(closedBeforeStart) << k.starts;
        EXPECT_EQ(ended, k.ended) << k.starts;
    }
}

// The window's mail questions reach the library document the program opens;
// a document of another kind has no mail. No library window is open, so
// nothing is chosen: the subject counts no photos.
TEST_F(WindowServicesInstallTest, TheWindowsMailGoesToTheLibraryDocument)
{
    KRInstallAppServices();
    ArchiveWindowServices &services = ArchiveWindowServices::shared();
    Ref<ArchiveDocument> library = makeRef<ArchiveDocument>();
    Ref<DBDocument> other = makeRef<DBDocument>();
    ASSERT_TRUE(services.addressForEmail(library.get()));
    EXPECT_EQ(std::string(services.addressForEmail(library.get())->UTF8String()), "recipient@example.com");
    EXPECT_FALSE(services.addressForEmail(other.get()));
    ASSERT_TRUE(services.subjectForEmail(library.get()));
    EXPECT_EQ(std::string(services.subjectForEmail(library.get())->UTF8String()), "0 photos");
    EXPECT_FALSE(services.subjectForEmail(other.get()));
    EXPECT_EQ(services.numValidMailFiles(library.get()), 0) << "no copies made yet";
    EXPECT_FALSE(services.pathForEmail(library.get(), 0));
    EXPECT_FALSE(services.dialogForEmail(other.get()));
    EXPECT_EQ(std::string(services.captionForEmail(other.get(), nullptr)->UTF8String()), " ");
}

// Hears the subscription sheets' ends.
class SubscribeEnds : public NSObject, public KRModalDelegate {
public:
    void modalDidEnd(SEL selector, NSObject *, NSInteger returnCode, void *) override
    {
        codes.push_back(returnCode);
        selectors.push_back(selector);
    }
    std::vector<NSInteger> codes;
    std::vector<SEL> selectors;
};

// The program's subscription sheets: the confirmation of an address and the
// address sheet, on the window, ending through the delegate's selector; the
// address read back is the one confirmed, or the one in the field.
TEST_F(WindowServicesInstallTest, TheSubscriptionSheetsAreThePublishedAlbumSettings)
{
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
    NSApplication::sharedApplication();
    {
        auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 800, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->makeKeyAndOrderFront(nullptr);
        KRInstallAppServices();
        ArchiveWindowServices &services = ArchiveWindowServices::shared();
        auto ends = makeRef<SubscribeEnds>();
        const SEL confirmEnd("subscribeConfirmPanelCompleted:returnCode:contextInfo:");
        Ref<NSObject> confirm =
            services.beginSubscribeSheet(window.get(), ends.get(), confirmEnd, "feed://photos.example.org/f"_ns);
        auto *settings = kr_cast<PublishAlbumSettings>(confirm.get());
        ASSERT_TRUE(settings);
        EXPECT_TRUE(window->attachedSheet());
        settings->mSubConfirmSubscribeButton->performClick(nullptr);
        ASSERT_EQ(ends->codes, std::vector<NSInteger>{1});
        EXPECT_TRUE(ends->selectors.back() == confirmEnd);
        EXPECT_EQ(std::string(services.subscribeAddress(confirm.get(), true)->UTF8String()),
                  "feed://photos.example.org/f");

        PublishAlbumSettings::setLastSubscribeURL("feed://last.example.org/g"_ns);
        Ref<NSObject> address = services.beginSubscribeSheet(
            window.get(), ends.get(), SEL("subscribePanelCompleted:returnCode:contextInfo:"), nullptr);
        auto *sheet = kr_cast<PublishAlbumSettings>(address.get());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(std::string(services.subscribeAddress(address.get(), false)->UTF8String()),
                  "feed://last.example.org/g");
        sheet->mSubscribeCancelButton->performClick(nullptr);
        EXPECT_EQ(ends->codes, (std::vector<NSInteger>{1, 0}));
        EXPECT_FALSE(services.subscribeAddress(ends.get(), false)) << "not a sheet's controller";
        PublishAlbumSettings::setLastSubscribeURL(nullptr);
        window->close();
        KRVirtualScreen::drain();
    }
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(nullptr);
}

}  // namespace
