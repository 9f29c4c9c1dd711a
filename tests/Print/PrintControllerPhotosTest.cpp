// The print controller as the host of a print-format plug-in: its photo
// list, the photos' sizes and resolution, and full-size pictures printed
// straight from their files or through a temporary JPEG.
#include "Print/PrintController.h"

#include "Utils/FilePath.h"
#include "images/ImageServices.h"
#include "model/KRFileInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/Foundation/NSFileManager.h"
#include "tests/Export/ExportTestSupport.h"
#include "tests/Print/PrintCanvas.h"
#include "tests/Print/PrintFakes.h"

#include <dirent.h>

namespace {

constexpr uint32_t kJPEG = 'JPEG';

// The files in the program's temporary folder whose names start "Print".
int temporaryPrintFiles() {
    Ref<NSString> folder = FilePath::temporaryDirectory();
    int n = 0;
    if (DIR *d = folder ? opendir(folder->UTF8String().c_str()) : nullptr) {
        while (dirent *e = readdir(d)) n += std::string(e->d_name).rfind("Print", 0) == 0 ? 1 : 0;
        closedir(d);
    }
    return n;
}

class PrintControllerPhotosTest : public export_test::PhotoLibraryTest {
protected:
    void SetUp() override {
        PhotoLibraryTest::SetUp();
        KRInstallImageServices();
        NSPrintInfo::setSharedPrintInfo(makeRef<NSPrintInfo>());
        PrintController::resetPrintController();
        controller = PrintController::printController();
        makePicture("Pictures/wide.jpg", 1500, 1000);
        makePicture("Pictures/tall.jpg", 800, 1200);
        wide = addPhoto(1, "Pictures/wide.jpg", kJPEG, "Harbour at dawn");
        setPicture(wide, kKRImageCurrent, "Pictures/wide.jpg", kJPEG, 1500, 1000);
        tall = addPhoto(2, "Pictures/tall.jpg", kJPEG);
        setPicture(tall, kKRImageCurrent, "Pictures/tall.jpg", kJPEG, 800, 1200);
        list.insertPhoto(wide, false, -1, false, false);
        list.insertPhoto(tall, false, -1, false, false);
        controller->printView()->setPlugin(&plugin);
    }
    void TearDown() override {
        PrintController::resetPrintController();
        PhotoLibraryTest::TearDown();
    }
    PrintController *controller = nullptr;
    KRPhotoInfo *wide = nullptr, *tall = nullptr;
    KRPhotoList list;
    print_test::FakePlugin plugin;
};

TEST_F(PrintControllerPhotosTest, AnswersAboutThePhotosOfItsOwnCopy) {
    controller->setAlbum(nullptr, &list);
    list.removeAll();  // the controller keeps its own copy
    ASSERT_EQ(controller->photoCount(), 2);
    EXPECT_EQ(controller->photoAtIndex(0), wide);
    EXPECT_EQ(controller->photoAtIndex(2), nullptr);
    EXPECT_EQ(controller->photoAtIndex(-1), nullptr);
    EXPECT_TRUE(CGSizeEqualToSize(controller->photoSizeAtIndex(0), CGSizeMake(1500, 1000)));
    EXPECT_TRUE(CGSizeEqualToSize(controller->photoSizeAtIndex(5), CGSizeZero));
    EXPECT_FALSE(controller->photoIsPortraitAtIndex(0));
    EXPECT_TRUE(controller->photoIsPortraitAtIndex(1));
    EXPECT_FALSE(controller->photoIsPortraitAtIndex(9));
    EXPECT_EQ(controller->photos()->count(), 2);
    // 1500 pixels across 4 inches; in the sample's points a 153-point-wide
    // sample of the 612-point print view counts a quarter.
    EXPECT_FLOAT_EQ(controller->dpiForPhotoAtIndex(0, NSMakeRect(0, 0, 288, 100), false), 375);
    controller->mSampleView = makeRef<PrintView>(NSMakeRect(0, 0, 153, 198));
    EXPECT_FLOAT_EQ(controller->dpiForPhotoAtIndex(0, NSMakeRect(0, 0, 288, 100), true), 93.75);
    EXPECT_EQ(controller->dpiForPhotoAtIndex(0, NSMakeRect(0, 0, 0, 100), false), 0);  // no width: none
    EXPECT_EQ(controller->dpiForPhotoAtIndex(3, NSMakeRect(0, 0, 288, 100), false), 0);
}

TEST_F(PrintControllerPhotosTest, RotatingAddsToTheFullSizeRotation) {
    controller->setPhotos(&list);
    controller->rotatePhotoAtIndex(0, 90);
    EXPECT_FLOAT_EQ(controller->photoRotationAtIndex(0), 90);
    controller->rotatePhotoAtIndex(0, 300);
    EXPECT_FLOAT_EQ(controller->photoRotationAtIndex(0), 30);
    EXPECT_EQ(controller->photoRotationAtIndex(7), 0);
}

// A full-size picture whose file is gone where its alias points empties the list.
TEST_F(PrintControllerPhotosTest, AMissingAliasedFileEmptiesTheList) {
    auto *file = dynamic_cast<KRFileImage *>(tall->image(kKRImageCurrent));
    ASSERT_NE(file, nullptr);
    mStore->beginWriteTransaction();
    file->fileInfo().setAliasPath(NSSTR(path("gone/elsewhere.jpg")));
    file->fileInfo().setRelativePath("Pictures/moved.jpg"_ns, true);
    mStore->endTransaction();
    controller->setPhotos(&list);
    EXPECT_EQ(controller->photoCount(), 0);
    KRPhotoList one;
    one.insertPhoto(wide, false, -1, false, false);
    controller->setPhotos(&one);
    EXPECT_EQ(controller->photoCount(), 1);
}

// Printing draws the full-size picture into the rect, the gradient's red
// top up; over the plug-in's 200 dpi it goes through a temporary JPEG that
// leaves no file behind; a zero or non-finite rect draws nothing.
TEST_F(PrintControllerPhotosTest, PrintsTheFullSizePictureIntoTheRect) {
    controller->setPhotos(&list);
    for (float maxDPI : {200.0f, 0.0f}) {
        plugin.maxDPI = maxDPI;
        print_test::Canvas canvas(false);
        controller->drawPhotoAtIndex(0, NSMakeRect(100.4, 100.7, 288, 192), false, false);
        auto top = canvas.at(244, 285), bottom = canvas.at(244, 105), outside = canvas.at(50, 50);
        EXPECT_GT(top[0], 200) << maxDPI;
        EXPECT_LT(top[2], 60) << maxDPI;
        EXPECT_GT(bottom[2], 200) << maxDPI;
        EXPECT_LT(bottom[0], 60) << maxDPI;
        EXPECT_EQ(outside[0] + outside[1] + outside[2], 0) << maxDPI;
        EXPECT_EQ(temporaryPrintFiles(), 0) << maxDPI;
    }
    print_test::Canvas canvas(false);
    for (NSRect r : {NSMakeRect(0, 0, 0, 100), NSMakeRect(0, 0, NAN, 100), NSMakeRect(0, 0, 1e30, INFINITY)})
        controller->drawPhotoAtIndex(0, r, false, false);
    controller->drawPhotoAtIndex(4, NSMakeRect(0, 0, 300, 300), false, false);
    EXPECT_EQ(canvas.reddish(), 0);
}

// On screen the thumbnail is drawn; a rect of the other orientation than
// the photo turns it a quarter, so the top-to-bottom gradient runs across.
TEST_F(PrintControllerPhotosTest, TheSampleDrawsTheThumbnailTurnedToTheRect) {
    makePicture("Thumbs/wide.jpg", 360, 240);
    setPicture(wide, kKRImageThumbnail, "Thumbs/wide.jpg", kJPEG, 360, 240);
    controller->setPhotos(&list);
    {
        print_test::Canvas canvas(true);
        controller->drawPhotoAtIndex(0, NSMakeRect(100, 100, 288, 192), true, false);
        auto top = canvas.at(244, 285), bottom = canvas.at(244, 105);
        EXPECT_GT(top[0], 200);
        EXPECT_GT(bottom[2], 200);
    }
    print_test::Canvas canvas(true);
    controller->drawPhotoAtIndex(0, NSMakeRect(100, 100, 192, 288), true, false);
    auto left = canvas.at(105, 244), right = canvas.at(285, 244), up = canvas.at(105, 380), down = canvas.at(105, 105);
    EXPECT_GT(std::abs(left[0] - right[0]), 150);
    EXPECT_LT(std::abs(up[0] - down[0]), 40);
    EXPECT_FLOAT_EQ(wide->imageRotation(kKRImageThumbnail), 0);  // set back after drawing
}

// On screen a pending turn of the thumbnail is written into its file before
// the sample is drawn: the sample shows the photo turned once, and the photo
// keeps no turn left to apply.
TEST_F(PrintControllerPhotosTest, TheSampleWritesAPendingThumbnailTurnIntoItsFileFirst) {
    makePicture("Pictures/pier.jpg", 1500, 1000);
    KRPhotoInfo *pier = addPhoto(3, "Pictures/pier.jpg", kJPEG, "", {}, 1000, 1000, "", 5);
    setPicture(pier, kKRImageCurrent, "Pictures/pier.jpg", kJPEG, 1500, 1000);
    makePicture("Thumbs/pier.jpg", 360, 240);
    setPicture(pier, kKRImageThumbnail, "Thumbs/pier.jpg", kJPEG, 360, 240);
    mStore->beginWriteTransaction();
    pier->setImageRotation(kKRImageThumbnail, 90, false);
    KRPhotoInfo::flushPendingChanges(pier, false);
    mStore->endTransaction();
    KRPhotoList one;
    one.insertPhoto(pier, false, -1, false, false);
    controller->setPhotos(&one);
    print_test::Canvas canvas(true);
    controller->drawPhotoAtIndex(0, NSMakeRect(100, 100, 288, 192), true, false);
    auto left = canvas.at(105, 196), right = canvas.at(383, 196), up = canvas.at(244, 287), down = canvas.at(244, 105);
    EXPECT_GT(std::abs(left[0] - right[0]), 150);
    EXPECT_LT(std::abs(up[0] - down[0]), 40);
    EXPECT_FLOAT_EQ(pier->imageRotation(kKRImageThumbnail), 0);
    const std::string size = export_test::run("identify -format %wx%h " + export_test::shellQuoted(path("Thumbs/pier.jpg")));
    const auto x = size.find('x');
    ASSERT_NE(x, std::string::npos) << size;
    EXPECT_GT(std::stoi(size.substr(x + 1)), std::stoi(size.substr(0, x))) << size;  // the file itself is upright
}

}  // namespace
