// The application delegate's face diagnostics on an upgraded library opened
// as a library document with the program's services: detection is paused
// and resumed, and a detection request over the library records every photo
// as waiting in the face database (read with sqlite3); with no engine
// installed nothing takes the rows up meanwhile.
#include "AppTestSupport.h"
#include "RoadLibraries.h"

#include "DB/DBAlert.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceRecognitionEngine.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/AppController.h"
#include "app/AppServices.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSRunLoop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace app_test;

namespace {

std::string sqliteAnswer(const std::string &file, const std::string &sql)
{
    std::string out;
    if (FILE *p = ::popen(("sqlite3 -cmd '.timeout 5000' '" + file + "' '" + sql + "' 2>&1").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

class FaceCommandsTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(true);
        KRInstallAppServices();
        mRoot = mHome + "/Library";
    }
    std::string mRoot;
};

// The opened face store keeps a thread for the life of the process: a child process.
TEST_F(FaceCommandsTest, DetectionPausesResumesAndRecordsTheLibrarysPhotos)
{
    expectInChildProcess([&] {
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        auto controller = makeRef<AppController>();
        // No library open: every command does nothing.
        for (const char *action : {"_doRunFaceDetectionAndCorrelation:", "_doRunFaceCorrelation:",
                                   "_doRunFaceDetectionAndCorrelationOnSelection:", "_toggleSuspendFaceDetection:"})
            EXPECT_TRUE(NSApp->sendAction(SEL(action), controller.get(), nullptr)) << action;

        // Without an engine nothing is detected: the recorded rows wait.
        FaceSetRecognitionEngineFactory(nullptr);
        auto document = makeRef<ArchiveDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), true));
        NewFaceDetector *faces = controller->libraryFaceStore();
        ASSERT_NE(faces, nullptr);
        ASSERT_FALSE(faces->isFaceDetectionSuspended());
        EXPECT_TRUE(NSApp->sendAction(SEL("_toggleSuspendFaceDetection:"), controller.get(), nullptr));
        EXPECT_TRUE(faces->isFaceDetectionSuspended());

        const std::string waiting = "select count(*) from upgrade_detect where state = 2";
        const std::string before = sqliteAnswer(mRoot + "/face.db", waiting);
        // Correlation alone records nothing to detect.
        EXPECT_TRUE(NSApp->sendAction(SEL("_doRunFaceCorrelation:"), controller.get(), nullptr));
        EXPECT_EQ(sqliteAnswer(mRoot + "/face.db", waiting), before);
        // Detection records each of the library's twelve photos.
        EXPECT_TRUE(NSApp->sendAction(SEL("_doRunFaceDetectionAndCorrelation:"), controller.get(), nullptr));
        EXPECT_EQ(std::stoi(sqliteAnswer(mRoot + "/face.db", waiting)), std::stoi(before) + 12);
        // No library window: no selection, nothing recorded.
        EXPECT_TRUE(
            NSApp->sendAction(SEL("_doRunFaceDetectionAndCorrelationOnSelection:"), controller.get(), nullptr));
        EXPECT_EQ(std::stoi(sqliteAnswer(mRoot + "/face.db", waiting)), std::stoi(before) + 12);

        EXPECT_TRUE(NSApp->sendAction(SEL("_toggleSuspendFaceDetection:"), controller.get(), nullptr));
        EXPECT_FALSE(faces->isFaceDetectionSuspended());
        document->close();
    });
}

// Answers every alert with its second button.
class SecondButtonAlerts : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &request) override
    {
        ++asked;
        return request.buttonKeys.size() > 1 ? 1 : 0;
    }
    int asked = 0;
};

// The purge command finds the open library through the program's relauncher,
// deletes its face data and starts the program again on it (here a script
// that writes down its arguments).
TEST_F(FaceCommandsTest, PurgeDeletesTheOpenLibrarysFaceDataAndRelaunchesOnIt)
{
    expectInChildProcess([&] {
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 4, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        auto controller = makeRef<AppController>();
        auto document = makeRef<ArchiveDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), true));
        NewFaceDetector *faces = controller->libraryFaceStore();
        ASSERT_NE(faces, nullptr);
        faces->writeVersionToBackup();
        const std::string faceBackup = mRoot + "/Metadata Backup/Faces";
        ASSERT_EQ(::access((mRoot + "/face.db").c_str(), F_OK), 0);
        ASSERT_EQ(::access(faceBackup.c_str(), F_OK), 0);

        // The program's alert answers its default, Cancel: nothing changes.
        EXPECT_EQ(NewFaceDetector::purgeAndRelaunch(), 0);
        EXPECT_TRUE(faces->isOpen());
        EXPECT_EQ(::access((mRoot + "/face.db").c_str(), F_OK), 0);

        const std::string argvFile = mHome + "/argv.txt", script = mHome + "/relaunched.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argvFile << ".part'\nmv '" << argvFile
                              << ".part' '" << argvFile << "'\n";
        ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
        AppController::setRelaunchExecutable(script);
        SecondButtonAlerts purge;
        DBSetAlertBackend(&purge);
        const int exitsBefore = mExits;
        EXPECT_EQ(NewFaceDetector::purgeAndRelaunch(), 1);
        DBSetAlertBackend(nullptr);
        EXPECT_EQ(purge.asked, 1);
        EXPECT_FALSE(faces->isOpen());
        EXPECT_NE(::access((mRoot + "/face.db").c_str(), F_OK), 0);
        EXPECT_NE(::access(faceBackup.c_str(), F_OK), 0);
        EXPECT_EQ(::access((mRoot + "/Metadata Backup").c_str(), F_OK), 0);
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return ::access(argvFile.c_str(), F_OK) == 0; }, 10.0,
                                        NSDefaultRunLoopMode));
        AppController::setRelaunchExecutable({});
        EXPECT_EQ(bytesOf(argvFile), "<<BOUNCE>>\n" + std::to_string(::getpid()) + "\n" + mRoot + "\n");
        EXPECT_EQ(mExits, exitsBefore + 1);
        document->close();
    });
}

}  // namespace
