// The debug report window: nothing is made by a title check before the
// first report, the first report shows at once, others wait in order with
// the count on the status line, a report followed by a check of its own
// title replaces the one on display, the next button on an empty queue
// keeps the display, and only show (or a report queued with show) brings
// the window forward. The editor's reports reach the shared window.
#include "Edit/Views/DebugReportWindow.h"
#include "ToolPanelTestSupport.h"

#include "Edit/Views/EditMgr.h"

#include <string>

namespace {

using panel_test::ToolPanelTest;

class DebugReportWindowTest : public ToolPanelTest {
protected:
    void TearDown() override {
        report = nullptr;
        ToolPanelTest::TearDown();
    }
    std::string shownTitle() const { return report->titleField->stringValue()->UTF8String(); }
    std::string shownText() const { return report->textView->string()->UTF8String(); }
    std::string status() const { return report->statusField->stringValue()->UTF8String(); }
    Ref<DebugReportWindow> report;
};

TEST_F(DebugReportWindowTest, TheSharedWindowIsMadeByTheFirstReportOnly) {
    DebugReportWindow::nextReportIfTitle("Edit and Rotation Info"_ns);
    EXPECT_EQ(DebugReportWindow::shared(), nullptr);
    DebugReportWindow::queueReportText("caption: Harbour"_ns, "Edit and Rotation Info"_ns, false);
    DebugReportWindow *shared = DebugReportWindow::shared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(std::string(shared->titleField->stringValue()->UTF8String()), "Edit and Rotation Info");
    EXPECT_FALSE(shared->window->isVisible());
    // The edit mode controller passes the editor's reports on; a report of the same title replaces it.
    Ref<EditMgr> mgr = makeRef<EditMgr>();
    mgr->queueReportText("caption: Quay"_ns, "Edit and Rotation Info"_ns, false);
    mgr->nextReportIfTitle("Edit and Rotation Info"_ns);
    EXPECT_EQ(DebugReportWindow::shared(), shared);
    EXPECT_EQ(std::string(shared->textView->string()->UTF8String()), "caption: Quay");
    EXPECT_EQ(std::string(shared->statusField->stringValue()->UTF8String()), "0 reports in queue");
    DebugReportWindow::show();
    EXPECT_TRUE(shared->window->isVisible());
    shared->window->orderOut(nullptr);
}

TEST_F(DebugReportWindowTest, ReportsWaitInOrderAndTheButtonShowsThem) {
    report = DebugReportWindow::reportWindow();
    report->_queueReportText("first"_ns, "A"_ns, false);
    EXPECT_EQ(shownTitle(), "A");
    EXPECT_EQ(shownText(), "first");
    EXPECT_EQ(status(), "0 reports in queue");
    report->_queueReportText("second"_ns, "B"_ns, false);
    report->_queueReportText("third"_ns, "C"_ns, false);
    report->_nextReportIfTitle("B"_ns);  // not the one on display: nothing
    EXPECT_EQ(shownTitle(), "A");
    EXPECT_EQ(status(), "2 reports in queue");
    EXPECT_FALSE(report->window->isVisible());
    report->nextButton->performClick(nullptr);
    EXPECT_EQ(shownTitle(), "B");
    EXPECT_EQ(status(), "1 reports in queue");
    report->nextAction(nullptr);
    EXPECT_EQ(shownText(), "third");
    EXPECT_EQ(status(), "0 reports in queue");
    report->nextAction(nullptr);  // empty: the display stays
    EXPECT_EQ(shownTitle(), "C");
    EXPECT_EQ(status(), "0 reports in queue");
    report->_queueReportText("fourth"_ns, "C"_ns, true);
    report->_nextReportIfTitle("C"_ns);
    EXPECT_EQ(shownText(), "fourth");
    EXPECT_TRUE(report->window->isVisible());
    report->window->orderOut(nullptr);
}

}  // namespace
