// Terminate validators: objects that may refuse a quit. Their combined
// answer, and a quit asked while the road writes the new library: every
// validator answers first, a refusal keeps the program running, and an
// accepted quit is carried out only once the upgrade has ended committed.
#include "Backup/LibraryCommit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <filesystem>
#include <functional>
#include <memory>

class QuitValidator : public NSObject {
    KR_DECLARE_CLASS(QuitValidator, NSObject)
public:
    QuitValidator() = default;
    explicit QuitValidator(bool allow) : mAllow(allow) {}
    Ref<NSNumber> allowApplicationTermination()
    {
        ++asked;
        if (onAsk)
            onAsk();
        return NSNumber::numberWithBool(mAllow);
    }
    bool mAllow = true;
    int asked = 0;
    std::function<void()> onAsk;
};
KR_DEFINE_CLASS(QuitValidator, NSObject)
KR_METHODS(QuitValidator) { cls.addMethod("allowApplicationTermination", &QuitValidator::allowApplicationTermination); }

namespace {

using namespace app_test;

TEST(TerminateValidatorsTest, TheFirstRefusalEndsTheWalk)
{
    struct Case {
        std::vector<bool> answers;
        bool allowed;
        std::vector<int> asked;
    } cases[] = {
        {{}, true, {}},
        {{true, true}, true, {1, 1}},
        {{true, false, true}, false, {1, 1, 0}},
        {{false, false}, false, {1, 0}},
    };
    for (const Case &c : cases) {
        auto controller = makeRef<AppController>();
        std::vector<Ref<QuitValidator>> validators;
        for (bool a : c.answers) {
            validators.push_back(makeRef<QuitValidator>(a));
            controller->addTerminateValidator(validators.back());
        }
        controller->addTerminateValidator(makeRef<NSObject>());  // no say: it does not answer the question
        EXPECT_EQ(controller->validateTerminate(), c.allowed);
        for (size_t i = 0; i < validators.size(); ++i)
            EXPECT_EQ(validators[i]->asked, c.asked[i]) << "validator " << i;
    }
}

TEST(TerminateValidatorsTest, ARemovedValidatorIsNoLongerAskedAndARefusalCancelsTheQuit)
{
    auto controller = makeRef<AppController>();
    auto refuses = makeRef<QuitValidator>(false);
    controller->addTerminateValidator(refuses);
    EXPECT_EQ(controller->applicationShouldTerminate(nullptr), NSTerminateCancel);
    EXPECT_FALSE(controller->quitAwaitsUpgrade());
    controller->removeTerminateValidator(refuses.get());
    EXPECT_EQ(controller->applicationShouldTerminate(nullptr), NSTerminateNow);
    EXPECT_EQ(refuses->asked, 1);
}

// The road with the program's services; the quit is asked from the run loop
// the upgrade window keeps turning, as soon as the new library is being
// written in "upgrade temp".
class QuitDuringTheRoadTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mWindow->configurePrepareState(nullptr);
        NSApp->setDelegate(mDriver.get());
        mRoot = mHome + "/Quit Library";
        std::string error;
        ASSERT_TRUE(oldlib::makeOldLibrary(mRoot, 3, 8, &error)) << error;
        NSApplication::setExitHandler([this](int) {
            ++mExits;
            mCommittedAtExit = committed();
        });
    }
    bool writing() const { return std::filesystem::exists(mRoot + "/upgrade temp"); }
    bool committed() const
    {
        return std::filesystem::exists(mRoot + "/KestroMain.db") && !writing() &&
               LibraryCommit(mRoot).state() == UpgradeFolderState::kAlreadyCurrent;
    }
    // Asks for the quit at the first turn of the run loop that finds the
    // road writing.
    void quitWhileWriting()
    {
        mAskToQuit = [this] {
            if (mQuitAsked)
                return;
            if (!writing()) {
                NSRunLoop::mainRunLoop()->performInModes(mAskToQuit);
                return;
            }
            mQuitAsked = true;
            NSApp->terminate(nullptr);
        };
        NSRunLoop::mainRunLoop()->performInModes(mAskToQuit);
    }
    // Held by the test, not by itself (a function holding its own pointer is never freed).
    std::function<void()> mAskToQuit;
    // Continue, clicked on the screen: the upgrade runs, and quits when it
    // has ended.
    void continueClicked()
    {
        gUpgradeLibraryRoot = NSSTR(mRoot);
        mWindow->setLibraryPath(gUpgradeLibraryRoot);
        KRVirtualScreen::current()->clickView(mWindow->mRightButton.get());
    }
    // Each validator records whether the road was writing when it was asked.
    Ref<QuitValidator> validator(bool allow, std::vector<bool> *writingWhenAsked)
    {
        auto v = makeRef<QuitValidator>(allow);
        v->onAsk = [this, writingWhenAsked] { writingWhenAsked->push_back(writing()); };
        mDriver->addTerminateValidator(v);
        return v;
    }

    std::string mRoot;
    bool mQuitAsked = false;
    bool mCommittedAtExit = false;
};

TEST_F(QuitDuringTheRoadTest, TheQuitWaitsForEveryValidatorAndForTheCommit)
{
    std::vector<bool> firstAsked, secondAsked;
    validator(true, &firstAsked);
    validator(true, &secondAsked);
    quitWhileWriting();
    continueClicked();
    ASSERT_TRUE(mQuitAsked) << "the road never turned the run loop while writing";
    // Both answered while the road was writing, and again at its end.
    ASSERT_EQ(firstAsked.size(), 2u);
    ASSERT_EQ(secondAsked.size(), 2u);
    EXPECT_TRUE(firstAsked[0] && secondAsked[0]);
    EXPECT_FALSE(firstAsked[1] || secondAsked[1]);
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_EQ(mExits, 1);
    EXPECT_TRUE(mCommittedAtExit);  // the program quit only after the commit
    EXPECT_FALSE(mDriver->quitAwaitsUpgrade());
}

TEST_F(QuitDuringTheRoadTest, ARefusingValidatorKeepsTheProgramRunning)
{
    std::vector<bool> allowsAsked, refusesAsked;
    validator(true, &allowsAsked);
    auto refuses = validator(false, &refusesAsked);
    quitWhileWriting();
    continueClicked();
    ASSERT_TRUE(mQuitAsked);
    // Asked while writing, and again by the finished upgrade's own quit.
    EXPECT_EQ(refusesAsked, (std::vector<bool>{true, false}));
    EXPECT_EQ(mExits, 0);                              // still running
    EXPECT_FALSE(mDriver->quitAwaitsUpgrade());
    EXPECT_TRUE(committed());  // the upgrade went on to its end
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    // Without the refusal the next quit goes through.
    mDriver->removeTerminateValidator(refuses.get());
    NSApp->terminate(nullptr);
    EXPECT_EQ(mExits, 1);
}

}  // namespace
