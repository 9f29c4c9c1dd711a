// The library window's services as the program installs them: a confirmed
// restore closes the library before the new copy starts (the program's own
// executable, no arguments, no shell), then this process ends with status 0;
// a copy that cannot start leaves this process running.
#include "Archive/window/ArchiveWindowServices.h"
#include "DB/DBDocument.h"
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

}  // namespace
