// A print view printed as a spooled job on the test's own CUPS queue: the
// PDF the queue's pass-through filter writes out is read by poppler.
#include "Print/KRPrinter.h"
#include "Print/PrintView.h"

#include "platform/AppKit/NSPrintOperation.h"
#include "tests/Print/PrintFakes.h"
#include "tests/Print/PrintTestSupport.h"
#include "tests/fixtures/PdfReader.h"

#include <unistd.h>

#include <chrono>

namespace {

using print_test::FakeHost;
using print_test::FakePlugin;

class PrintJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unlink(print_test::server()->outputFile().c_str());
        info = makeRef<NSPrintInfo>();
        NSPrintInfo::setSharedPrintInfo(info);
        auto printer = KRPrinter::printerWithName("kr-test"_ns);
        ASSERT_TRUE(printer && !printer->printer()->mGeneric);
        info->setPrinter(printer->printer());
        auto letter = KRPrinter::paperWithName("Letter"_ns, printer->printer());
        ASSERT_TRUE(letter);
        setNewPageFormat(info.get(), KRPrinter::pageFormatWithPMPaper(letter.get()).get());
        plugin.initWithPrintControllerObj(&host);
        plugin.captions = true;
        plugin.pages = 3;
        plugin.incompatible = true;  // never on paper
        view = makeRef<PrintView>(NSMakeRect(0, 0, 10, 10));
        view->setIsPrinting(true);
        view->setPlugin(&plugin);
        view->setImageableSize(info->imageablePageBounds().size);
    }
    bool print() {
        auto op = NSPrintOperation::printOperationWithView(view.get(), info.get());
        op->setJobTitle("Three photos"_ns);
        op->setShowsPrintPanel(false);
        return op->runOperation();
    }
    FakeHost host;
    FakePlugin plugin;
    Ref<NSPrintInfo> info;
    Ref<PrintView> view;
};

TEST_F(PrintJobTest, ThreePagesOnLetterReachTheQueue) {
    ASSERT_TRUE(print()) << print_test::server()->errorLog();
    const std::string out = print_test::server()->outputFile();
    EXPECT_EQ(krtest::pdfinfoField(out, "Pages"), "3");
    EXPECT_EQ(krtest::pdfinfoField(out, "Page size").substr(0, 9), "612 x 792");
    for (int page = 1; page <= 3; ++page) {
        const std::string text = krtest::pdfPageText(out, page);
        EXPECT_NE(text.find("Photo " + std::to_string(page) + " of the roll"), std::string::npos) << text;
        EXPECT_EQ(text.find("does not fit"), std::string::npos) << text;
    }
}

TEST_F(PrintJobTest, PageRangeChoosesThePages) {
    info->PMPrintSettings()->mFirstPage = 2;
    info->PMPrintSettings()->mLastPage = 3;
    info->updateFromPMPrintSettings();
    ASSERT_TRUE(print());
    const std::string out = print_test::server()->outputFile();
    EXPECT_EQ(krtest::pdfinfoField(out, "Pages"), "2");
    EXPECT_NE(krtest::pdfPageText(out, 1).find("Photo 2 of the roll"), std::string::npos);
}

// The generic printer has no queue: a spooled job to it fails and writes nothing.
TEST_F(PrintJobTest, GenericPrinterSpoolsNothing) {
    info->setPrinter(KRPrinter::genericPrinter()->printer());
    EXPECT_FALSE(print());
    EXPECT_NE(::access(print_test::server()->outputFile().c_str(), F_OK), 0);
}

// A device that cannot be opened stops the job: it is cancelled, not waited for.
TEST_F(PrintJobTest, StoppedQueueFailsTheJobWithinItsDeadline) {
    ASSERT_TRUE(print_test::server()->admin("-p kr-test -v file:///nonexistent-folder/job.pdf"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(print());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_TRUE(print_test::server()->admin("-p kr-test -v 'file://" + print_test::server()->outputFile() + "'"));
    ::system(("cupsenable -h '" + print_test::server()->socket() + "' kr-test").c_str());
}

}  // namespace
