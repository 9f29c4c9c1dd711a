// Batch changes: numbered titles, running dates, appended comments,
// cancelling and undo/redo over the photos actually changed.
#include "AlbumTestSupport.h"

#include "Album/BatchChange.h"
#include "Utils/PhotoDate.h"
#include "platform/Foundation/NSRunLoop.h"

namespace {

class RowPhoto : public BatchChangePhoto {
public:
    explicit RowPhoto(bool inLibrary = true) : mInLibrary(inLibrary) {}
    bool belongsToLibrary() const override { return mInLibrary; }
    Ref<NSString> title() const override { return mTitle; }
    void setTitle(const Ref<NSString> &t) override { mTitle = t; }
    double date() const override { return mDate; }
    void setDate(double d, bool embed) override {
        mDate = d;
        embedded = embedded || embed;
    }
    Ref<NSString> comments() const override { return mComments; }
    void setComments(const Ref<NSString> &c) override { mComments = c; }
    int16_t rating() const override { return mRating; }
    void setRating(int16_t r) override { mRating = r; }
    std::string titleText() const { return mTitle ? mTitle->UTF8String() : "<nil>"; }

    bool mInLibrary;
    Ref<NSString> mTitle = "old"_ns;
    double mDate = 100;
    Ref<NSString> mComments;
    int16_t mRating = 0;
    bool embedded = false;
};

class CancelAfter : public BatchChangeProgress {
public:
    explicit CancelAfter(int n) : mLeft(n) {}
    bool isCancelled() override { return mLeft <= 0; }
    void advance() override { --mLeft; }
    int mLeft;
};

// A sheet that records each walk it is opened for and cancels once the set
// number of photos has gone by (none: never).
class RecordingSheet : public BatchChangeProgress {
public:
    void start(size_t count, const Ref<NSString> &text, bool cancelable) override {
        walks.push_back(std::to_string(count) + " " + text->UTF8String() + (cancelable ? "" : " (no cancel)"));
    }
    bool isCancelled() override { return cancelAfter >= 0 && advanced >= cancelAfter; }
    void advance() override { ++advanced; }
    void cancelAfterMore(int n) { cancelAfter = advanced + n; }
    std::vector<std::string> walks;
    int advanced = 0, cancelAfter = -1;
};

std::vector<BatchChangePhoto *> pointers(std::vector<RowPhoto> &rows) {
    std::vector<BatchChangePhoto *> out;
    for (auto &r : rows) out.push_back(&r);
    return out;
}

}  // namespace

TEST(BatchChangeTest, NumberedTitlesArePaddedToTheCount) {
    AlbumTestPinEnvironment();
    EXPECT_EQ(BatchChange::digitCount(9), 1);
    EXPECT_EQ(BatchChange::digitCount(10), 2);
    EXPECT_EQ(BatchChange::digitCount(99), 2);
    EXPECT_EQ(BatchChange::digitCount(100), 3);
    EXPECT_TRUE(BatchChange::numberedFormat("no number"_ns, 5)->isEqualToString("no number"_ns));
    for (size_t n : {9u, 10u}) {
        std::vector<RowPhoto> rows(n);
        BatchChange change(nullptr, nullptr);
        BatchChangeSettings s;
        s.titleText = "Trip"_ns;
        s.addNumber = true;
        s.numberFormat = "%1$@ %2$d"_ns;
        ASSERT_TRUE(change.batchChange(kBatchChangeTitle, pointers(rows), s));
        EXPECT_EQ(rows[0].titleText(), n == 9 ? "Trip 1" : "Trip 01");
        EXPECT_EQ(rows[n - 1].titleText(), n == 9 ? "Trip 9" : "Trip 10");
    }
}

TEST(BatchChangeTest, RunningDatesAndAppendedComments) {
    AlbumTestPinEnvironment();
    std::vector<RowPhoto> rows(3);
    BatchChange change(nullptr, nullptr);
    BatchChangeSettings s;
    s.date = PhotoDateFromYearMonthDay(2008, 5, 1) + 0.5;
    s.addTime = true;
    s.addTimeValue = 2;
    s.addTimeQuanta = 1;
    ASSERT_TRUE(change.batchChange(kBatchChangeDate, pointers(rows), s));
    int32_t h = 0, m = 0, sec = 0;
    PhotoDateGetTime(rows[2].mDate, &h, &m, &sec);
    EXPECT_EQ(h * 60 + m, 12 * 60 + 4);

    rows[0].mComments = "word"_ns;
    rows[1].mComments = "ends in space "_ns;
    rows[2].mComments = nullptr;
    s.commentText = "more"_ns;
    s.appendComment = true;
    ASSERT_TRUE(change.batchChange(kBatchChangeComments, pointers(rows), s));
    EXPECT_EQ(std::string(rows[0].mComments->UTF8String()), "word more");
    EXPECT_EQ(std::string(rows[1].mComments->UTF8String()), "ends in space more");
    EXPECT_EQ(std::string(rows[2].mComments->UTF8String()), "more");
}

TEST(BatchChangeTest, CancelLeavesNothingAndUndoWalksTheChangedPhotos) {
    AlbumTestPinEnvironment();
    Ref<NSUndoManager> undo = makeRef<NSUndoManager>();
    BatchChangeSettings s;
    s.rating = 5;
    {
        std::vector<RowPhoto> rows(10);
        CancelAfter cancel(3);
        BatchChange change(undo.get(), &cancel);
        EXPECT_FALSE(change.batchChange(kBatchChangeRating, pointers(rows), s));
        for (const auto &r : rows) EXPECT_EQ(r.mRating, 0);
        EXPECT_FALSE(undo->canUndo());
        EXPECT_FALSE(undo->canRedo());
    }
    std::vector<RowPhoto> rows;
    rows.emplace_back(true);
    rows.emplace_back(false);  // belongs to no library: skipped
    rows.emplace_back(true);
    rows[0].mRating = 1;
    rows[2].mRating = 3;
    BatchChange change(undo.get(), nullptr);
    ASSERT_TRUE(change.batchChange(kBatchChangeRating, pointers(rows), s));
    EXPECT_EQ(rows[1].mRating, 0);
    undo->undo();
    EXPECT_EQ(rows[0].mRating, 1);
    EXPECT_EQ(rows[2].mRating, 3);
    undo->redo();
    EXPECT_EQ(rows[0].mRating, 5);
    undo->undo();
    EXPECT_EQ(rows[2].mRating, 3);
    EXPECT_EQ(rows[1].mRating, 0);
}

TEST(BatchChangeTest, AnUndoCancelledPartWayPutsBackThePhotosItWalked) {
    AlbumTestPinEnvironment();
    Ref<NSUndoManager> undo = makeRef<NSUndoManager>();
    BatchChangeSettings s;
    s.rating = 5;
    std::vector<RowPhoto> rows(4);
    RecordingSheet sheet;
    BatchChange change(undo.get(), &sheet);
    auto ratings = [&] {
        std::string r;
        for (const auto &row : rows) r += std::to_string(row.mRating);
        return r;
    };
    ASSERT_TRUE(change.batchChange(kBatchChangeRating, pointers(rows), s));
    EXPECT_EQ(ratings(), "5555");

    // Cancelled after two photos: those two are back to 0 until, a moment
    // later, the redo puts them back without a cancel button.
    sheet.cancelAfterMore(2);
    undo->undo();
    EXPECT_EQ(ratings(), "0055");
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return ratings() == "5555"; }, 10));
    const std::vector<std::string> walks{"4 Changing the photos\u2026", "4 Changing the photos\u2026",
                                         "2 Putting the changed photos back\u2026 (no cancel)"};
    EXPECT_EQ(sheet.walks, walks);

    // The history still undoes and redoes the whole change.
    sheet.cancelAfter = -1;
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(ratings(), "0000");
    undo->redo();
    EXPECT_EQ(ratings(), "5555");
}
