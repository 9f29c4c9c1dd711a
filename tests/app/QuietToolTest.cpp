// What a krtool command prints: its own result alone. The lines meant for
// developers (the face engine's versions, which every library open logs) go
// to the program's log, which writes them only where its defaults ask for
// them: here the log file on the desktop with the domain "Face".
#include "AppTestSupport.h"
#include "RoadLibraries.h"
#include "ToolStreams.h"

#include "platform/Foundation/NSUserDefaults.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace app_test;

namespace {

class QuietToolTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mRoot = mHome + "/Quiet";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(mRoot, 2, 6, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        mOut = mHome + "/Out";
        std::filesystem::create_directories(mOut);
    }
    ToolStreams exportLyon()
    {
        return krtoolStreams({"export", mRoot, "Lyon", mOut},
                             {{"CUPS_SERVER", mHome + "/no-cups.sock"}, {"XDG_DATA_HOME", mHome + "/.local/share"}},
                             mHome, std::chrono::seconds(120));
    }
    // The log files the program wrote on the desktop.
    std::vector<std::string> desktopLogs()
    {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(mHome + "/Desktop"))
            if (entry.path().extension() == ".krlog") found.push_back(entry.path().string());
        return found;
    }
    std::string mRoot, mOut;
};

TEST_F(QuietToolTest, ExportPrintsItsResultAndNothingOnStandardError)
{
    const ToolStreams r = exportLyon();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "export: 3 photos of \"Lyon\" written to " + mOut + "\n");
}

// The logger's file target on, for the domain Face only: the file holds the
// header and the three version lines in the short form (domain, an empty
// field, key, mode 3, message); the command's streams stay as they were.
TEST_F(QuietToolTest, TheFaceEnginesVersionsReachTheLogFileItsDefaultsAskFor)
{
    std::filesystem::create_directories(mHome + "/Desktop");
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "KRLogger_File"_ns);
    defaults->setObject("+,Face"_ns, "KRLogger_File_Filter"_ns);
    defaults->synchronize();
    const ToolStreams r = exportLyon();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "export: 3 photos of \"Lyon\" written to " + mOut + "\n");
    const std::vector<std::string> logs = desktopLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].substr(logs[0].rfind('/') + 1, 7), "krtool_");
    EXPECT_EQ(fileText(logs[0]),
              "<domain>\t<key>\t<mode>\t<message>\t<file:line>\t<current time>\t<thread pointer>\t<main thread "
              "bool>\t<event time>\n"
              "Face\t\tDetecting\t3\tVFACE_GetDtVersion(): 1.0 (err=0)\n"
              "Face\t\tDetecting\t3\tVFACE_GetPtVersion(): 1.0 (err=0)\n"
              "Face\t\tDetecting\t3\tVFACE_GetFrVersion(): 1.0 (err=0)\n");
}

}  // namespace
