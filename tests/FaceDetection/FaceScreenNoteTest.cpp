// The store's screen note as the installed notes get it: the text in white,
// a quarter up the main screen, for one second, at the floating window level
// (3 in the window kit's table); nothing without notes installed or text.
#include "FaceDetection/NewFaceDetector.h"

#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class RecordedNotes : public FaceScreenNotes {
public:
    void showNote(const Ref<NSString> &text, double seconds, float screenFraction, const Ref<NSColor> &textColor,
                  NSInteger windowLevel) override
    {
        ++shown;
        mText = text, mSeconds = seconds, mFraction = screenFraction, mColor = textColor, mLevel = windowLevel;
        mOnMainThread = NSThread::isMainThread();
    }
    int shown = 0;
    Ref<NSString> mText;
    double mSeconds = 0;
    float mFraction = 0;
    Ref<NSColor> mColor;
    NSInteger mLevel = 0;
    bool mOnMainThread = false;
};

class FaceScreenNoteTest : public ::testing::Test {
protected:
    void TearDown() override { FaceSetScreenNotes(nullptr); }
    RecordedNotes mNotes;
};

TEST_F(FaceScreenNoteTest, TheNoteIsWhiteAQuarterUpTheScreenForASecondAboveTheWindows)
{
    FaceSetScreenNotes(&mNotes);
    auto faces = makeRef<NewFaceDetector>();
    faces->screenNote("Faces: 12 photos left"_ns);
    ASSERT_EQ(mNotes.shown, 1) << "at once on the main thread";
    EXPECT_TRUE(mNotes.mText->isEqualToString("Faces: 12 photos left"_ns));
    EXPECT_EQ(mNotes.mSeconds, 1.0);
    EXPECT_EQ(mNotes.mFraction, 0.25f);
    EXPECT_EQ(mNotes.mLevel, 3);
    CGFloat r = 0, g = 0, b = 0, a = 0;
    mNotes.mColor->getRed(&r, &g, &b, &a);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(a, 1);
}

TEST_F(FaceScreenNoteTest, ANoteFromAnotherThreadIsShownOnTheMainThread)
{
    FaceSetScreenNotes(&mNotes);
    auto faces = makeRef<NewFaceDetector>();
    std::thread([&] { faces->screenNote("From the worker"_ns); }).join();
    EXPECT_EQ(mNotes.shown, 0) << "waits for the main thread's turn";
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return mNotes.shown == 1; }, 10));
    EXPECT_TRUE(mNotes.mOnMainThread);
}

TEST_F(FaceScreenNoteTest, WithoutNotesOrTextNothingIsShown)
{
    auto faces = makeRef<NewFaceDetector>();
    faces->screenNote("Nobody sees this"_ns);
    FaceSetScreenNotes(&mNotes);
    faces->screenNote(nullptr);
    EXPECT_EQ(mNotes.shown, 0);
}

}  // namespace
