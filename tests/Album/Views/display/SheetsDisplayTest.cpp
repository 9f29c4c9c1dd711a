// The date picker's calendar and the adjust-date sheet on a real display
// (SDL2 under xvfb-run), driven through the X server by xdotool: a drag over
// three days selects them; the adjust sheet's keys and its Adjust button
// shift the dates of photos kept in an SQLite table, read back by the
// sqlite3 program.
#include "Album/Views/BatchChangeSheets.h"
#include "tests/fixtures/RealDisplayDesktop.h"
#include "Album/Views/CalendarView.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Handles events with the real clock until done() or the seconds pass.
bool runUntil(const std::function<bool()> &done, double seconds) { return fixtures::runEventsUntil(done, seconds); }

// A point of a view as X screen coordinates ("x y", y down from the top).
std::string xPoint(NSView *view, NSPoint local) {
    const NSPoint p = view->window()->convertBaseToScreen(view->convertPointToView(local, nullptr));
    const CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
    return std::to_string(int(p.x)) + " " + std::to_string(int(top - p.y));
}

std::string centre(NSView *view) { return xPoint(view, NSMakePoint(NSMidX(view->bounds()), NSMidY(view->bounds()))); }

// A photo row of an SQLite table (id, date in days since 2000).
class TablePhoto : public BatchChangePhoto {
public:
    TablePhoto(sqlite3 *db, int id) : mDb(db), mId(id) {}
    Ref<NSString> title() const override { return ""_ns; }
    void setTitle(const Ref<NSString> &) override {}
    double date() const override {
        sqlite3_stmt *s = nullptr;
        double d = 0;
        if (sqlite3_prepare_v2(mDb, "SELECT date FROM photo WHERE id = ?", -1, &s, nullptr) == SQLITE_OK) {
            sqlite3_bind_int(s, 1, mId);
            if (sqlite3_step(s) == SQLITE_ROW) d = sqlite3_column_double(s, 0);
        }
        sqlite3_finalize(s);
        return d;
    }
    void setDate(double d, bool) override {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(mDb, "UPDATE photo SET date = ? WHERE id = ?", -1, &s, nullptr) == SQLITE_OK) {
            sqlite3_bind_double(s, 1, d);
            sqlite3_bind_int(s, 2, mId);
            sqlite3_step(s);
        }
        sqlite3_finalize(s);
    }
    Ref<NSString> comments() const override { return ""_ns; }
    void setComments(const Ref<NSString> &) override {}
    int16_t rating() const override { return 0; }
    void setRating(int16_t) override {}

private:
    sqlite3 *mDb;
    int mId;
};

class Document : public BatchChangeDocument {
public:
    NSUndoManager *undoManager() override { return mUndo.get(); }
    BatchChangeProgress *progress() override { return &mProgress; }
    Ref<NSUndoManager> mUndo = makeRef<NSUndoManager>();
    BatchChangeProgress mProgress;
};

class SheetsDisplayTest : public fixtures::RealDisplayDesktopTest {
protected:
    SheetsDisplayTest() : RealDisplayDesktopTest("sheets-display") {}
};

TEST_F(SheetsDisplayTest, ADragOverThreeDaysSelectsThem) {
    NSUserDefaults::standardUserDefaults()->setInteger(200903, "CalendarStartDate"_ns);
    NSUserDefaults::standardUserDefaults()->setBool(true, "CalendarStartInMonthMode"_ns);
    auto window = makeRef<NSWindow>(NSMakeRect(100, 200, 200, 200), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    auto calendar = makeRef<CalendarView>(NSMakeRect(8, 8, 184, 167));
    calendar->setShowPartialMonths(false);
    window->contentView()->addSubview(calendar);
    window->makeKeyAndOrderFront(nullptr);
    window->display();
    runUntil([] { return false; }, 0.3);
    // March 3 to March 5 2009 (Tuesday to Thursday of the first row).
    auto dayPoint = [&](PhotoDate day) {
        for (CGFloat y = 1; y < 167; y += 2)
            for (CGFloat x = 1; x < 184; x += 2) {
                CalendarPart part;
                PhotoDate date;
                calendar->findPoint(NSMakePoint(x, y), &part, &date);
                if (part == kCalendarDay && date == day) return xPoint(calendar.get(), NSMakePoint(x + 2, y + 2));
            }
        return std::string();
    };
    const PhotoDate third = PhotoDateFromYearMonthDay(2009, 3, 3);
    const std::string from = dayPoint(third), to = dayPoint(third + 2);
    ASSERT_FALSE(from.empty() || to.empty());
    fixtures::ShellCommands x("sleep 0.3; xdotool mousemove " + from + " mousedown 1 sleep 0.2 mousemove " + to +
              " sleep 0.2 mouseup 1");
    const SetOfDays three = {third, third + 1, third + 2};
    EXPECT_TRUE(runUntil([&] { return calendar->selectedDays() == three; }, 10));
    EXPECT_EQ(x.finish(), 0);
    EXPECT_EQ(calendar->selectedDays().size(), 3u);
    window->close();
}

TEST_F(SheetsDisplayTest, TheAdjustSheetShiftsTheStoredDates) {
    const std::string path = mSession.home + "/photos.db";
    const std::string create = "sqlite3 " + path +
                               " 'CREATE TABLE photo (id INTEGER PRIMARY KEY, date REAL);"
                               " INSERT INTO photo VALUES (1, 3349.5), (2, 3350.25);'";
    ASSERT_EQ(std::system(create.c_str()), 0) << "sqlite3 is missing";
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    TablePhoto first(db, 1), second(db, 2);
    Document document;
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 450), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->makeKeyAndOrderFront(nullptr);
    auto sheets = makeRef<BatchChangeSheets>();
    sheets->runModalDateChangeInWindow(window.get(), &document, {&first, &second});
    sheets->mChangeDatePanel->display();
    runUntil([] { return false; }, 0.3);
    // Into the adjusted date, three fields right (the hour), one up, Adjust.
    fixtures::ShellCommands x("sleep 0.3; xdotool mousemove " + centre(sheets->mAdjustedDate) +
              " click 1 sleep 0.2 key Left Left Left Left Left Right Right Right Up sleep 0.2 mousemove " +
              centre(sheets->mAdjustButton) + " click 1");
    EXPECT_TRUE(runUntil([&] { return !sheets->mChangeDatePanel->isVisible(); }, 10));
    EXPECT_EQ(x.finish(), 0);
    sqlite3_close(db);
    // The sqlite3 program reads the dates back in seconds: one hour later each.
    FILE *pipe = popen(("sqlite3 " + path + " 'SELECT round(date * 86400) FROM photo ORDER BY id'").c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[64];
    std::string out;
    while (std::fgets(line, sizeof line, pipe)) out += line;
    pclose(pipe);
    EXPECT_EQ(out, "289400400.0\n289465200.0\n");  // (3349.5 + 1/24) x 86400, (3350.25 + 1/24) x 86400
    window->close();
}

}  // namespace
