// Import sessions into an upgraded library: the walk's rules, pause, stop
// and cancel with the workers running, duplicates and the failed-file list.
#include "Album/AlbumMgr.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "DB/DBServices.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportArchiveController.h"
#include "Import/ImportSession2.h"
#include "model/KRHolders.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using import_test::writeAll;

// A PNG laid out by hand from the format's byte layout: signature, IHDR,
// one IDAT holding a zlib stream of stored (uncompressed) blocks, IEND.
uint32_t crc32Of(const std::vector<uint8_t> &bytes, size_t from) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void putChunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
    putBig32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putBig32(out, crc32Of(body, 0));
}

// An RGB picture of the given size; `rows` rows of pixel data are stored
// (fewer than the height leave the image short).
std::vector<uint8_t> handPNG(uint32_t width, uint32_t height, uint32_t rows) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBig32(header, width);
    putBig32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    putChunk(png, "IHDR", header);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < rows; ++y) {
        raw.push_back(0);  // filter: none
        for (uint32_t x = 0; x < width; ++x) raw.insert(raw.end(), {uint8_t(x * 20), uint8_t(y * 20), 128});
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        zlib.insert(zlib.end(), {uint8_t(at + n >= raw.size()), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        zlib.insert(zlib.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (raw.empty()) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(zlib, (b << 16) | a);
    putChunk(png, "IDAT", zlib);
    putChunk(png, "IEND", {});
    return png;
}

class ImportSessionTest : public import_test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        openLibrary();
    }
    void openLibrary() {
        db = upgrade();
        before = std::stoi(photoCount());
        auto *center = NSNotificationCenter::defaultCenter().get();
        for (const char *name : {"ICImportStarted", "ICImportFinishing", "ICImportDone", "ICPostImport"})
            tokens.push_back(center->addObserverForName(NSString::stringWithUTF8String(name), nullptr,
                                                        [this, name](NSNotification *note) {
                                                            posted.push_back(name);
                                                            if (note->userInfo())
                                                                finishingTotal = kr_cast<NSNumber>(
                                                                    note->userInfo()->objectForKey("total"_ns))
                                                                                     ->intValue();
                                                        }));
    }
    void TearDown() override {
        for (const id &token : tokens) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        LibraryTest::TearDown();
    }
    Ref<ImportSession2> makeSession() {
        auto session = makeRef<ImportSession2>();
        session->initWithDB(db, nullptr);
        session->setRootPath(db->root());
        session->setCopyToLibrary(true);
        session->setAutoRotate(true);
        return session;
    }
    static Ref<NSArray> list(const std::vector<std::string> &paths) {
        auto array = NSMutableArray::array();
        for (const std::string &p : paths) array->addObject(NSString::stringWithUTF8String(p));
        return array;
    }
    bool ended() const { return std::count(posted.begin(), posted.end(), "ICPostImport") > 0; }
    // Starts the session and serves it until it has ended.
    bool run(const Ref<ImportSession2> &session, const std::vector<std::string> &paths) {
        if (!session->importFiles(list(paths), true)) return false;
        return NSRunLoop::runUntil([this] { return ended(); }, 120);
    }
    // n JPEG files of different sizes in a folder of the scratch place.
    std::vector<std::string> makeJPEGs(const std::string &folder, int n) {
        fs::create_directories(outside.file(folder));
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) {
            paths.push_back(outside.file(folder + "/IMG_" + std::to_string(1000 + i) + ".jpg"));
            writeAll(paths.back(), kr_test::patternJPEG(16 + i, 12, kr_test::Pattern::Gradient));
        }
        return paths;
    }
    int added() { return std::stoi(photoCount()) - before; }
    bool allExist(const std::vector<std::string> &paths) {
        return std::all_of(paths.begin(), paths.end(), [](const std::string &p) { return fs::exists(p); });
    }

    ImageDB *db = nullptr;
    int before = 0;
    import_test::ScratchFolder outside;
    std::vector<id> tokens;
    std::vector<std::string> posted;
    int finishingTotal = -1;
};

// The sessions that run their workers while the test acts on them (these
// also run under the thread sanitizer).
class ImportSessionThreadTest : public ImportSessionTest {};

TEST(ImportSessionFlagsTest, EachControlSetsItsFlagAndClearsTheOthers) {
    struct Step {
        void (ImportSession2::*control)();
        bool paused, cancelled, stopped;
    };
    const Step steps[] = {
        {&ImportSession2::pause, true, false, false},   {&ImportSession2::resume, false, false, false},
        {&ImportSession2::stop, false, false, true},    {&ImportSession2::pause, true, false, false},
        {&ImportSession2::cancel, false, true, false},  {&ImportSession2::resume, false, true, false},
        {&ImportSession2::pause, true, false, false},   {&ImportSession2::stop, false, false, true},
    };
    auto session = makeRef<ImportSession2>();
    for (const Step &step : steps) {
        (session.get()->*step.control)();
        EXPECT_EQ(session->isPaused(), step.paused);
        EXPECT_EQ(session->isCancelled(), step.cancelled);
        EXPECT_EQ(session->isStopped(), step.stopped);
        EXPECT_EQ(session->isStoppedOrCancelled(), step.cancelled || step.stopped);
    }
}

TEST_F(ImportSessionThreadTest, CancelledWhilePausedCommitsNothing) {
    const auto sources = makeJPEGs("A", 6);
    auto session = makeSession();
    session->pause();
    ASSERT_TRUE(session->importFiles(list({outside.file("A")}), true));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return session->endedTaskCount() == 0 && session->startedTaskCount() > 0; }, 60));
    session->cancel();
    ASSERT_TRUE(NSRunLoop::runUntil([this] { return ended(); }, 60));
    EXPECT_EQ(added(), 0);
    EXPECT_EQ(session->completedCount(), 0);
    EXPECT_EQ(session->remainingCount(), 6);  // none was taken
    EXPECT_EQ(session->endedTaskCount(), session->startedTaskCount());
    EXPECT_TRUE(allExist(sources));
    EXPECT_FALSE(has("Import"));
    EXPECT_EQ(posted, (std::vector<std::string>{"ICImportStarted", "ICImportDone", "ICPostImport"}));
}

TEST_F(ImportSessionThreadTest, StopKeepsExactlyWhatWasCompleted) {
    const auto sources = makeJPEGs("A", 30);
    auto session = makeSession();
    session->setDeleteSource(true);
    session->pause();
    ASSERT_TRUE(session->importFiles(list({outside.file("A")}), true));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return session->startedTaskCount() > 0; }, 60));
    session->resume();
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return session->completedCount() >= 3; }, 60));
    session->stop();
    ASSERT_TRUE(NSRunLoop::runUntil([this] { return ended(); }, 60));
    const int completed = session->completedCount();
    EXPECT_EQ(added(), completed);
    EXPECT_EQ(finishingTotal, 2 * completed);
    EXPECT_EQ(completed + session->failedCount() + session->canceledCount() + session->remainingCount(), 30);
    EXPECT_EQ(int(session->outcome().deleted.size()), completed);
    int kept = 0;
    for (const std::string &path : sources) kept += fs::exists(path);
    EXPECT_EQ(kept, 30 - completed);  // only committed sources went
}

TEST_F(ImportSessionTest, WalkGroupsFoldersIntoNamedEventsAndSkipsThumbsAndData) {
    const auto inX = makeJPEGs("X", 2);
    const auto skipped = makeJPEGs("X/Thumbs", 1);
    const auto data = makeJPEGs("X/Data", 1);
    const auto loose = makeJPEGs("loose", 1);
    std::vector<int> remaining;  // what each photo's progress said was left
    int withSourcePhoto = 0;     // a file has no photo it came from
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "IDBCopiedPhoto"_ns, nullptr, [&](NSNotification *note) {
            auto left = note->userInfo() ? kr_cast<NSNumber>(note->userInfo()->objectForKey("remaining_count"_ns)) : nullptr;
            remaining.push_back(left ? left->intValue() : -1);
            withSourcePhoto += note->userInfo() && note->userInfo()->objectForKey("IDBOriginalPhoto"_ns);
        });
    auto session = makeSession();
    const bool ran = run(session, {outside.file("X"), loose[0]});
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    ASSERT_TRUE(ran);
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(withSourcePhoto, 0);
    EXPECT_EQ(added(), 3);
    EXPECT_EQ(query("SELECT name FROM SqEvent ORDER BY primaryKey DESC LIMIT 2"),
              (std::vector<std::string>{"X", ""}));  // the loose roll first, unnamed
    EXPECT_TRUE(allExist({skipped[0], data[0]}));
    EXPECT_EQ(original("IMG_1001.jpg"), import_test::readAll(inX[1]));
}

// The failed-file panel: the count, the reason as the string table words it
// and the paths one to a line; an unknown file beside photos shows nothing.
TEST_F(ImportSessionTest, FailedFileListShowsOnlyWhenItMatters) {
    const std::string note = outside.file("note.txt");
    writeAll(note, {'h', 'i'});
    const auto photos = makeJPEGs("P", 1);
    const std::string unknown = "These files are not in a format that can be imported, or could not be read:";
    const std::string inLibrary = "These items are already in your photo library folder and cannot be imported:";
    struct Case {
        std::vector<std::string> paths;
        std::string reason, listed;  // "" when no panel shows
        int added;
    };
    const Case cases[] = {
        {{note}, unknown, note + "\n", 0},
        {{note, photos[0]}, "", "", 1},
        {{root}, inLibrary, root + "\n", 0},  // the library itself
    };
    for (const Case &c : cases) {
        posted.clear();
        const int start = added();
        import_test::PanelScreen panels;
        auto session = makeSession();
        std::string reason, listed;
        int count = -1;
        if (!c.reason.empty()) {
            panels.screen->script(
                [&] {
                    NSWindow *shown = NSApp->modalWindow();
                    if (!shown || shown != session->mFailedPanel) return false;
                    reason = session->mFailedReasonField->stringValue()->UTF8String();
                    listed = session->mFailedText->string()->UTF8String();
                    count = session->mFailedCount->intValue();
                    return true;
                },
                "the failed list");
            panels.click("failedPanelOK:");
        }
        ASSERT_TRUE(run(session, c.paths));
        EXPECT_TRUE(panels.screen->scriptFinished()) << panels.screen->scriptFailure();
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(count, c.reason.empty() ? -1 : 1);
        if (c.reason.empty()) {
            EXPECT_EQ(session->mFailedPanel, nullptr);
        }
        EXPECT_FALSE(session->isInFailedImportEvent());
        EXPECT_EQ(added() - start, c.added);
    }
}

// The duplicate panel shows the new photo beside the library's; its buttons
// answer for one photo, or for all with the box on; Cancel before any was
// let through cancels the session.
TEST_F(ImportSessionThreadTest, TheDuplicatePanelShowsBothPhotosAndItsButtonsDecide) {
    makeJPEGs("D", 2);
    ASSERT_TRUE(run(makeSession(), {outside.file("D")}));
    ASSERT_EQ(added(), 2);
    struct Case {
        const char *what;
        std::vector<const char *> clicks;  // "box" switches the apply-to-all box
        int shown, added;
        bool cancelled;
    };
    const Case cases[] = {
        {"skip each", {"skipPhoto:", "skipPhoto:"}, 2, 0, false},
        {"import each", {"duplicatePhoto:", "duplicatePhoto:"}, 2, 2, false},
        {"import all", {"box", "duplicatePhoto:"}, 1, 2, false},
        {"skip all", {"box", "skipPhoto:"}, 1, 0, false},
        {"cancel", {"cancelImport:"}, 1, 0, true},
    };
    for (const Case &c : cases) {
        posted.clear();
        const int start = added();
        import_test::PanelScreen panels;
        auto session = makeSession();
        int shown = 0;
        bool bothPhotos = true;
        bool nextIsNewPanel = true;
        for (const char *click : c.clicks) {
            if (nextIsNewPanel)
                panels.screen->script(
                    [&] {
                        NSWindow *window = NSApp->modalWindow();
                        if (!window || window != session->mDuplicateImagePanel) return false;
                        ++shown;
                        bothPhotos = bothPhotos && session->checkDuplicate() && session->checkExisting() &&
                                     session->mImportImageView->image() && session->mExistingImageView->image();
                        return true;
                    },
                    "the duplicate panel");
            nextIsNewPanel = std::string(click) != "box";
            if (nextIsNewPanel)
                panels.click(click);
            else
                panels.screen->scriptClick([&] { return session->mApplyToAllCheckbox; }, "apply to all");
        }
        ASSERT_TRUE(run(session, {outside.file("D")})) << c.what;
        EXPECT_TRUE(panels.screen->scriptFinished()) << c.what << ": " << panels.screen->scriptFailure();
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_TRUE(bothPhotos) << c.what;
        EXPECT_EQ(session->isCancelled(), c.cancelled) << c.what;
        EXPECT_EQ(added() - start, c.added) << c.what;
        EXPECT_FALSE(session->mDuplicateImagePanel->isVisible()) << c.what;
        EXPECT_EQ(session->checkDuplicate(), nullptr) << c.what;
    }
}

TEST_F(ImportSessionThreadTest, DuplicatesAreAskedAboutOnceWithApplyToAll) {
    const auto sources = makeJPEGs("D", 2);
    ASSERT_TRUE(run(makeSession(), {outside.file("D")}));
    ASSERT_EQ(added(), 2);
    struct Case {
        ImportDuplicateAnswer answer;
        int asked, added;
    };
    const Case cases[] = {
        {{ImportDuplicateAnswer::Skip, true}, 1, 0},
        {{ImportDuplicateAnswer::Import, false}, 2, 2},
        {{ImportDuplicateAnswer::Import, true}, 1, 2},
    };
    for (const Case &c : cases) {
        posted.clear();
        const int start = added();
        int asked = 0;
        auto session = makeSession();
        session->setDuplicateQuestion([&](const ImportPhoto &, KRPhotoInfo *existing) {
            EXPECT_NE(existing, nullptr);
            ++asked;
            return c.answer;
        });
        ASSERT_TRUE(run(session, {outside.file("D")}));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(added() - start, c.added);
    }
    // The same name with another size is another photo: not asked.
    writeAll(sources[0], kr_test::patternJPEG(90, 90, kr_test::Pattern::Noise));
    int asked = 0;
    posted.clear();
    auto session = makeSession();
    session->setDuplicateQuestion([&](const ImportPhoto &, KRPhotoInfo *) {
        ++asked;
        return ImportDuplicateAnswer{};
    });
    const int start = added();
    ASSERT_TRUE(run(session, {sources[0]}));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(added() - start, 1);
}

// Cancel at a duplicate after another one was let through asks the stop
// question: keep what came in, remove it, or go on without this duplicate.
TEST_F(ImportSessionThreadTest, CancelAfterALetThroughDuplicateAsksWhatToKeep) {
    makeJPEGs("D", 2);
    ASSERT_TRUE(run(makeSession(), {outside.file("D")}));
    ASSERT_EQ(added(), 2);
    struct Case {
        int button;  // Remove, Go on, Keep
        bool cancelled, stopped;
        int added;
    };
    for (Case c : {Case{0, true, false, 0}, Case{1, false, false, 1}, Case{2, false, true, 1}}) {
        posted.clear();
        const int start = added();
        int asked = 0;
        import_test::ScriptedAlerts alerts({c.button});
        auto session = makeSession();
        session->setDuplicateQuestion([&](const ImportPhoto &, KRPhotoInfo *) {
            return ++asked == 1 ? ImportDuplicateAnswer{ImportDuplicateAnswer::Import, false}
                                : ImportDuplicateAnswer{ImportDuplicateAnswer::Cancel, false};
        });
        ASSERT_TRUE(run(session, {outside.file("D")}));
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(alerts.titles, std::vector<std::string>{"ICStopRequestedTitle"}) << c.button;
        EXPECT_EQ(session->isCancelled(), c.cancelled) << c.button;
        EXPECT_EQ(session->isStopped(), c.stopped) << c.button;
        EXPECT_EQ(added() - start, c.added) << c.button;
    }
}

// The same through the duplicate panel's own buttons: the panel has gone
// when the stop question shows, and its answer decides what is kept.
TEST_F(ImportSessionThreadTest, ThePanelsCancelAfterALetThroughDuplicateAsksWhatToKeep) {
    makeJPEGs("D", 2);
    ASSERT_TRUE(run(makeSession(), {outside.file("D")}));
    ASSERT_EQ(added(), 2);
    struct Case {
        const char *what;
        int button;  // the stop question's: Remove, Go on, Keep
        bool cancelled, stopped;
        int added;
    };
    const Case cases[] = {
        {"remove", 0, true, false, 0},
        {"go on", 1, false, false, 1},
        {"keep", 2, false, true, 1},
    };
    for (const Case &c : cases) {
        posted.clear();
        const int start = added();
        import_test::PanelScreen panels;
        auto session = makeSession();
        int panelsShown = 0;
        bool panelUpAtQuestion = true, panelRunsOn = true;
        import_test::ScriptedAlerts alerts({c.button});
        alerts.onShow = [&] {
            panelUpAtQuestion = session->mDuplicateImagePanel && session->mDuplicateImagePanel->isVisible();
            panelRunsOn = NSApp->modalWindow() == session->mDuplicateImagePanel && !NSApp->isModalStopped();
        };
        for (const char *click : {"duplicatePhoto:", "cancelImport:"}) {
            panels.screen->script(
                [&] {
                    NSWindow *window = NSApp->modalWindow();
                    if (!window || window != session->mDuplicateImagePanel) return false;
                    ++panelsShown;
                    return true;
                },
                "the duplicate panel");
            panels.click(click);
        }
        ASSERT_TRUE(run(session, {outside.file("D")})) << c.what;
        EXPECT_TRUE(panels.screen->scriptFinished()) << c.what << ": " << panels.screen->scriptFailure();
        EXPECT_EQ(panelsShown, 2) << c.what;
        EXPECT_EQ(alerts.titles, std::vector<std::string>{"ICStopRequestedTitle"}) << c.what;
        EXPECT_FALSE(panelUpAtQuestion) << c.what;
        EXPECT_FALSE(panelRunsOn) << c.what;
        EXPECT_EQ(session->isCancelled(), c.cancelled) << c.what;
        EXPECT_EQ(session->isStopped(), c.stopped) << c.what;
        EXPECT_FALSE(session->isPaused()) << c.what;
        EXPECT_EQ(added() - start, c.added) << c.what;
        EXPECT_FALSE(session->mDuplicateImagePanel->isVisible()) << c.what;
    }
}

// Writes into the library fail (a full disk): the session fails, commits
// nothing, says why, and every source stays.
TEST_F(ImportSessionThreadTest, AFullDiskFailsTheWholeSession) {
    const auto sources = makeJPEGs("F", 5);
    ImportIO::setSystemForTesting({{},
                                   [](int, const void *, size_t) -> ssize_t {
                                       errno = ENOSPC;
                                       return -1;
                                   },
                                   import_test::RoomyDisk::roomy});
    import_test::ScriptedAlerts alerts;
    auto session = makeSession();
    session->setDeleteSource(true);
    const bool ran = run(session, {outside.file("F")});
    ImportIO::setSystemForTesting({{}, {}, import_test::RoomyDisk::roomy});
    ASSERT_TRUE(ran);
    EXPECT_TRUE(session->isFailed());
    EXPECT_EQ(session->importError(), 3);
    EXPECT_EQ(alerts.titles, std::vector<std::string>{"ICOutOfSpace"});
    EXPECT_EQ(added(), 0);
    EXPECT_TRUE(allExist(sources));
    EXPECT_FALSE(has("Import"));
    EXPECT_EQ(posted, (std::vector<std::string>{"ICImportStarted", "ICImportDone", "ICPostImport"}));
}

// An import by reference still copies a file that lies in a temporary
// folder; any other file stays where it is, found through a locator file.
// Neither source is deleted.
TEST_F(ImportSessionTest, ByReferenceOnlyTemporaryFilesAreCopied) {
    const auto temporary = makeJPEGs("T", 1);
    ASSERT_EQ(temporary[0].rfind("/tmp/", 0), 0u);
    // A folder outside /tmp and /var, wherever the build lies: shared memory's, else the build's.
    std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm/kr-import-reference-XXXXXX"
                                                        : fs::absolute("import-reference-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const std::string elsewhere = pattern;
    ASSERT_NE(elsewhere.rfind("/tmp/", 0), 0u) << "the build lies in /tmp and no other folder is writable";
    writeAll(elsewhere + "/kept.jpg", jpeg);
    auto session = makeSession();
    session->setCopyToLibrary(false);
    session->setDeleteSource(true);
    ASSERT_TRUE(run(session, {temporary[0], elsewhere + "/kept.jpg"}));
    EXPECT_EQ(added(), 2);
    auto committed = session->outcome().committed;
    std::sort(committed.begin(), committed.end());
    EXPECT_EQ(committed, (std::vector<std::string>{elsewhere + "/kept.jpg", temporary[0]}));
    EXPECT_TRUE(session->outcome().failed.empty());
    EXPECT_TRUE(session->outcome().deleted.empty());
    EXPECT_EQ(query("SELECT count(*) FROM SqFileInfo WHERE relativePath = '" + elsewhere + "/kept.jpg'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(query("SELECT count(*) FROM SqFileInfo WHERE relativePath LIKE 'Originals/%/IMG_1000.jpg'"),
              std::vector<std::string>{"1"});
    EXPECT_TRUE(fs::exists(elsewhere + "/kept.jpg"));
    EXPECT_TRUE(allExist(temporary));
    fs::remove_all(elsewhere);
}

// The failed files of a drop are listed half a second later; none, never.
TEST(ImportSessionFlagsTest, TheFailedListOfADropShowsHalfASecondLater) {
    import_test::PanelScreen panels;
    auto session = ImportSession2::importSession();
    double shownAfter = -1;
    std::string listed;
    int count = -1;
    const double started = NSDate::timeIntervalSinceReferenceDateNow();
    panels.screen->script(
        [&] {
            NSWindow *window = NSApp->modalWindow();
            if (!window || window != session->mFailedPanel) return false;
            shownAfter = NSDate::timeIntervalSinceReferenceDateNow() - started;
            listed = session->mFailedText->string()->UTF8String();
            count = session->mFailedCount->intValue();
            return true;
        },
        "the failed list");
    panels.click("failedPanelOK:");
    session->displayFailedImageList({"/x/a.jpg", "/x/b.tif"});
    EXPECT_EQ(NSApp->modalWindow(), nullptr);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return panels.screen->scriptFinished(); }, 10));
    EXPECT_GE(shownAfter, 0.45);
    EXPECT_EQ(listed, "/x/a.jpg\n/x/b.tif\n");
    EXPECT_EQ(count, 2);
    session->displayFailedImageList({});
    NSRunLoop::runUntil([] { return false; }, 0.7);
    EXPECT_FALSE(session->mFailedPanel->isVisible());
    EXPECT_FALSE(session->isInFailedImportEvent());  // the list's OK closed it
}

// The failed-file list holds its session while it shows: a session whose
// last other reference goes meanwhile stays whole until the OK.
TEST(ImportSessionFlagsTest, TheFailedListKeepsItsSessionUntilItsOK) {
    ImportSession2 *shown = nullptr;
    bool inEventDuringList = false;
    import_test::PanelScreen panels;
    {
        auto session = ImportSession2::importSession();
        shown = session.get();
        panels.screen->script(
            [&] {
                NSWindow *window = NSApp->modalWindow();
                if (!window || window != shown->mFailedPanel) return false;
                inEventDuringList = shown->isInFailedImportEvent();
                return true;
            },
            "the failed list");
        panels.click("failedPanelOK:");
        session->displayFailedImageList({"/x/a.jpg"});
        session = nullptr;  // the drop target lets go at once
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return panels.screen->scriptFinished(); }, 10));
    }
    EXPECT_TRUE(inEventDuringList);
}

// The user's stop button pauses and asks: keep what is done (stop), remove
// it (cancel), or go on.
TEST(ImportSessionFlagsTest, TheStopQuestionDecides) {
    struct Case {
        int button;
        bool paused, cancelled, stopped;
    };
    for (Case c : {Case{0, false, true, false}, Case{1, false, false, false}, Case{2, false, false, true}}) {
        import_test::ScriptedAlerts alerts({c.button});
        auto session = makeRef<ImportSession2>();
        session->requestStop();
        EXPECT_EQ(alerts.titles, std::vector<std::string>{"ICStopRequestedTitle"});
        EXPECT_EQ(session->isPaused(), c.paused);
        EXPECT_EQ(session->isCancelled(), c.cancelled);
        EXPECT_EQ(session->isStopped(), c.stopped);
    }
}

// A library whose originals folder is not a folder takes no import: the
// user is told, nothing starts.
TEST_F(ImportSessionTest, AnInaccessibleLibraryTakesNoImport) {
    const auto sources = makeJPEGs("L", 1);
    fs::remove_all(root + "/Originals");
    writeAll(root + "/Originals", {'x'});
    import_test::ScriptedAlerts alerts;
    auto session = makeSession();
    EXPECT_FALSE(session->importFiles(list({outside.file("L")}), true));
    EXPECT_EQ(alerts.titles, std::vector<std::string>{"ICLibraryPermissionsError"});
    EXPECT_FALSE(has("Import"));
    EXPECT_TRUE(allExist(sources));
}

// A locked (immutable) originals folder fails the library check like an
// unreadable one: the user is told, nothing starts. The tests run as the
// administrator, who alone may set the flag.
TEST_F(ImportSessionTest, ALockedOriginalsFolderTakesNoImport) {
    const auto sources = makeJPEGs("L", 1);
    const std::string originals = root + "/Originals";
    fs::create_directories(originals);
    struct Immutable {
        int fd;
        bool set(bool on) {
            int flags = 0;
            if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ~Immutable() {
            set(false);
            if (fd >= 0) ::close(fd);
        }
    } lock{::open(originals.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    ASSERT_TRUE(lock.set(true)) << "the immutable flag could not be set on " << originals;
    import_test::ScriptedAlerts alerts;
    auto session = makeSession();
    EXPECT_FALSE(session->importFiles(list({outside.file("L")}), true));
    EXPECT_EQ(alerts.titles, std::vector<std::string>{"ICLibraryPermissionsError"});
    EXPECT_FALSE(has("Import"));
    EXPECT_TRUE(allExist(sources));
}

// A tree with a link back to its top, a half-cut JPEG (its decoder only
// warns), a JPEG cut to 200 bytes, a text file, a dangling link and a name
// that is not UTF-8: the failed-file list names exactly the last four (the
// odd name shown with U+FFFD), the top is walked once, and each folder is an
// event of its name.
TEST_F(ImportSessionTest, TreeWithLinksDamageAndOddNames) {
    const std::string top = outside.file("T");
    fs::create_directories(top + "/A");
    const auto whole = kr_test::patternJPEG(160, 120, kr_test::Pattern::Noise);
    writeAll(top + "/A/x.jpg", jpeg);
    writeAll(top + "/A/half.jpg", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)));
    ASSERT_EQ(::symlink(top.c_str(), (top + "/A/top").c_str()), 0);
    writeAll(top + "/small.png", handPNG(6, 4, 4));
    writeAll(top + "/note.txt", {'h', 'i'});
    writeAll(top + "/cut.jpg", cut);
    ASSERT_EQ(::symlink("/no/such/file.jpg", (top + "/gone.jpg").c_str()), 0);
    writeAll(top + "/\xFF.jpg", jpeg);
    import_test::ScriptedAlerts alerts;
    import_test::PanelScreen panels;
    std::string list;
    panels.answerFailedList(list);
    auto session = makeSession();
    ASSERT_TRUE(run(session, {top}));
    ASSERT_TRUE(panels.screen->scriptFinished()) << panels.screen->scriptFailure();
    EXPECT_TRUE(alerts.titles.empty());
    std::vector<std::string> listed;
    std::stringstream lines(list);
    for (std::string line; std::getline(lines, line);) listed.push_back(line);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{top + "/cut.jpg", top + "/gone.jpg", top + "/note.txt",
                                                top + "/\xEF\xBF\xBD.jpg"}));
    EXPECT_EQ(added(), 3);  // x.jpg, half.jpg, small.png
    EXPECT_EQ(query("SELECT name FROM SqEvent ORDER BY primaryKey DESC LIMIT 2"),
              (std::vector<std::string>{"A", "T"}));
    EXPECT_TRUE(fs::exists(top + "/\xFF.jpg"));  // never touched
}

// A JPEG with an EXIF orientation, the APP1 segment laid out by hand (one
// IFD entry, tag 0x0112, SHORT) after the start-of-image marker.
std::vector<uint8_t> orientedJPEG(const std::vector<uint8_t> &jpeg, uint8_t orientation) {
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0,  // marker, length, header
                                       'I', 'I', 42, 0, 8, 0, 0, 0,                 // TIFF header, IFD at 8
                                       1, 0,                                        // one entry
                                       0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0,
                                       0, 0, 0, 0};  // no next IFD
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A photo turned by its orientation tag: the original carries the turn
// (6 → -90, 8 → 90) and the full-size JPEG beside it is upright; an upright
// photo's original is its full-size image.
TEST_F(ImportSessionTest, OrientationTurnsTheFullSizeImage) {
    struct Case {
        uint8_t orientation;
        std::vector<std::string> rotations;  // of kinds 1 and 6, by kind
    };
    const Case cases[] = {{6, {"-90.0", "0.0"}}, {8, {"90.0", "0.0"}}, {1, {"0.0"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.orientation));
        posted.clear();
        const std::string name = "turn" + std::to_string(c.orientation) + ".jpg";
        fs::create_directories(outside.file("O"));
        writeAll(outside.file("O/" + name), orientedJPEG(kr_test::patternJPEG(40, 30, kr_test::Pattern::Gradient), c.orientation));
        ASSERT_TRUE(run(makeSession(), {outside.file("O/" + name)}));
        EXPECT_EQ(query("SELECT rotation FROM SqFileImage WHERE imageType IN (1, 6) AND photoKey = "
                        "(SELECT max(primaryKey) FROM SqPhotoInfo) ORDER BY imageType"),
                  c.rotations);
    }
}

// A PNG comes in like a JPEG; a PNG whose header claims 100000x100000
// pixels is refused before anything decodes it.
TEST_F(ImportSessionTest, PNGComesInAndAHugeRasterIsRefused) {
    fs::create_directories(outside.file("G"));
    const std::vector<uint8_t> small = handPNG(12, 8, 8);
    writeAll(outside.file("G/small.png"), small);
    writeAll(outside.file("G/huge.png"), handPNG(100000, 100000, 1));
    auto session = makeSession();
    ASSERT_TRUE(run(session, {outside.file("G")}));
    EXPECT_EQ(added(), 1);
    EXPECT_EQ(original("small.png"), small);
    EXPECT_EQ(session->outcome().failed, std::vector<std::string>{outside.file("G/huge.png")});
}

// An album that records what joins it.
class RecordingAlbum : public DBAlbum {
public:
    explicit RecordingAlbum(uint64_t group) : mGroup(group) {}
    uint64_t group() const override { return mGroup; }
    bool isInGroup(uint64_t group) const override { return (mGroup & group) != 0; }
    bool containsPhoto(KRPhotoInfo *photo) const override {
        return std::find(photos.begin(), photos.end(), photo) != photos.end();
    }
    void add(KRPhotoInfo *photo) override { photos.push_back(photo); }
    bool doneWithChanges(bool) override { return ++changes > 0; }
    std::vector<KRPhotoInfo *> photos;
    int changes = 0;

private:
    uint64_t mGroup;
};

TEST_F(ImportSessionTest, NewPhotosJoinTheDestinationAlbumOnce) {
    makeJPEGs("E", 3);
    struct Case {
        uint64_t group;
        size_t photos;
    };
    for (Case c : {Case{0x4000, 3}, Case{0x1, 0}}) {  // a user's album; one of the library's own
        posted.clear();
        auto album = makeRef<RecordingAlbum>(c.group);
        auto session = makeSession();
        session->initWithDB(db, album.get());
        session->setDuplicateQuestion([](const ImportPhoto &, KRPhotoInfo *) {
            return ImportDuplicateAnswer{ImportDuplicateAnswer::Import, true};
        });
        EXPECT_EQ(session->importedPhotos()->photoList()->count(), 0);  // nothing before the commit
        ASSERT_TRUE(run(session, {outside.file("E")}));
        EXPECT_EQ(album->photos.size(), c.photos);
        EXPECT_EQ(album->changes, c.photos ? 1 : 0);
        // The session lists the three photos it made, whichever album took them.
        Ref<PLHolder> holder = session->importedPhotos();
        KRPhotoList *made = holder->photoList();
        ASSERT_EQ(made->count(), 3);
        for (KRPhotoInfo *photo : album->photos) EXPECT_TRUE(made->contains(photo));
    }
}

// A cancel that comes while the files are still being looked for: the look
// ends after the file in hand (the first of five), which stays counted as
// remaining; nothing comes in and no worker ever starts.
TEST_F(ImportSessionThreadTest, CancelledBeforeTheWorkersStartLeavesEveryPhotoRemaining) {
    const auto sources = makeJPEGs("B", 5);
    auto session = makeSession();
    session->cancel();
    ASSERT_TRUE(session->importFiles(list({outside.file("B")}), false));
    ASSERT_TRUE(NSRunLoop::runUntil([this] { return ended(); }, 60));
    EXPECT_EQ(session->totalCount(), 1);
    EXPECT_EQ(session->remainingCount(), 1);
    EXPECT_EQ(session->completedCount() + session->failedCount() + session->canceledCount(), 0);
    EXPECT_EQ(session->startedTaskCount(), 0);
    EXPECT_EQ(added(), 0);
    EXPECT_TRUE(allExist(sources));
}

// Pause, resume, stop and cancel at random moments from another thread while
// the workers run: every photo ends one way, every worker ends once, and the
// library holds exactly what was completed (nothing after a cancel).
TEST_F(ImportSessionThreadTest, RandomControlKeepsEveryCountWhole) {
    enum Ending { None, Stop, Cancel };
    for (Ending ending : {None, Stop, Cancel}) {
        SCOPED_TRACE(int(ending));
        const std::string folder = "R" + std::to_string(int(ending));  // no duplicates of an earlier round
        const auto sources = makeJPEGs(folder, 48);
        posted.clear();
        const int start = added();
        auto session = makeSession();
        ASSERT_TRUE(session->importFiles(list({outside.file(folder)}), true));
        std::thread controller([session, ending] {
            std::mt19937 random(unsigned(ending) * 7919u + 1);
            for (int i = 0; i < 40; ++i) {
                if (random() % 2) session->pause();
                else session->resume();
                for (unsigned spin = random() % 2000; spin; --spin) std::this_thread::yield();
            }
            session->resume();
            if (ending == Stop) session->stop();
            if (ending == Cancel) session->cancel();
        });
        const bool finished = NSRunLoop::runUntil([this] { return ended(); }, 120);
        controller.join();
        ASSERT_TRUE(finished);
        // A cancel can come while the files are still being looked for,
        // which ends the look; otherwise every file is found.
        const int completed = session->completedCount();
        EXPECT_EQ(completed + session->failedCount() + session->canceledCount() + session->remainingCount(),
                  session->totalCount());
        if (ending != Cancel) {
            EXPECT_EQ(session->totalCount(), 48);
        }
        EXPECT_EQ(session->endedTaskCount(), session->startedTaskCount());
        // A cancel that came in time commits nothing; one after the commit
        // changes nothing.
        const int committed = int(session->outcome().committed.size());
        EXPECT_EQ(added() - start, committed);
        EXPECT_TRUE(committed == completed || (committed == 0 && session->isCancelled()));
        if (ending == None) {
            EXPECT_EQ(completed, 48);
        }
        EXPECT_TRUE(allExist(sources));
    }
}

// A library with its face store: detection pauses while a session imports
// and goes on afterwards.
class ImportFaceDetectionTest : public ImportSessionTest {
protected:
    void SetUp() override {
        FaceDetectionInstall();
        ImportSessionTest::SetUp();
    }
    void TearDown() override {
        ImportSessionTest::TearDown();
        DBSetFaceDetectorFactory(nullptr);
    }
};

TEST_F(ImportFaceDetectionTest, DetectionPausesWhileImportingAndTheNewPhotosWaitForIt) {
    ImageDBFaceDetector *faces = FaceDetectorOfStore(db);
    ASSERT_TRUE(faces && faces->detector());
    NewFaceDetector *detector = faces->detector();
    std::vector<bool> suspendedAtStart;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "ICImportStarted"_ns, nullptr, [&](NSNotification *) { suspendedAtStart.push_back(detector->isFaceDetectionSuspended()); });
    EXPECT_FALSE(detector->isFaceDetectionSuspended());
    makeJPEGs("F", 2);
    ASSERT_TRUE(run(makeSession(), {outside.file("F")}));
    EXPECT_EQ(suspendedAtStart, std::vector<bool>{true});
    EXPECT_FALSE(detector->isFaceDetectionSuspended());

    // Held by someone else too, detection stays paused after the session's
    // pair (the count is balanced).
    posted.clear();
    detector->suspendFaceDetection();
    makeJPEGs("G", 2);
    ASSERT_TRUE(run(makeSession(), {outside.file("G")}));
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_TRUE(detector->isFaceDetectionSuspended());
    EXPECT_EQ(added(), 4);
    detector->resumeFaceDetection();
    EXPECT_FALSE(detector->isFaceDetectionSuspended());
}

}  // namespace

namespace {

// The library's albums loaded, so that it has its last-import album.
class ImportLastImportThreadTest : public ImportSessionTest {
protected:
    void SetUp() override {
        AlbumMgr::installStoreFactories();
        LibraryTest::SetUp();
        // The older library's album data holds its last-import album.
        auto library = oldlib::sampleLibrary(1, false);
        oldlib::Album last;
        last.key = kLastImportAlbumKey;
        last.name = "Last Import";
        last.group = kLastImportGroup;
        library.albums.push_back(last);
        ASSERT_TRUE(oldlib::writeGeneration3(root, library));
        ImportSessionTest::openLibrary();
    }
    // The album's photos and those of the named event, as the database file
    // holds them.
    std::vector<std::string> lastImport() {
        return query("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 999001 ORDER BY sqPhotoInfo");
    }
    // A session started paused on the folder, its workers waiting.
    Ref<ImportSession2> startPaused(const std::string &folder) {
        posted.clear();
        auto session = makeSession();
        session->pause();
        EXPECT_TRUE(session->importFiles(list({outside.file(folder)}), true));
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return session->startedTaskCount() > 0; }, 60));
        return session;
    }
    std::vector<std::string> eventPhotos(const std::string &event) {
        return query("SELECT p.primaryKey FROM SqPhotoInfo p JOIN SqEvent e ON e.primaryKey = p.event "
                     "WHERE e.name = '" + event + "' ORDER BY p.primaryKey");
    }
};

// After each session the last-import album holds exactly its new photos; a
// cancelled session commits none and leaves the album as it was; a stopped
// one puts in exactly what it committed.
TEST_F(ImportLastImportThreadTest, TheLastImportAlbumHoldsExactlyTheNewPhotos) {
    ASSERT_TRUE(db->albumManager());
    auto *albums = dynamic_cast<AlbumMgr *>(db->albumManager());
    ASSERT_TRUE(albums && albums->lastImportAlbum());
    makeJPEGs("A", 3);
    ASSERT_TRUE(run(makeSession(), {outside.file("A")}));
    ASSERT_EQ(eventPhotos("A").size(), 3u);
    EXPECT_EQ(lastImport(), eventPhotos("A"));

    posted.clear();
    makeJPEGs("B", 2);
    ASSERT_TRUE(run(makeSession(), {outside.file("B")}));
    ASSERT_EQ(eventPhotos("B").size(), 2u);
    EXPECT_EQ(lastImport(), eventPhotos("B"));
    EXPECT_EQ(query("SELECT count(*) FROM SqPhotoInfo WHERE primaryKey IN (" + eventPhotos("B")[0] + ", " +
                    eventPhotos("B")[1] + ") AND isVisible = 1"),
              std::vector<std::string>{"2"});

    makeJPEGs("C", 4);
    auto cancelled = startPaused("C");
    cancelled->cancel();
    ASSERT_TRUE(NSRunLoop::runUntil([this] { return ended(); }, 60));
    EXPECT_TRUE(eventPhotos("C").empty());
    EXPECT_EQ(lastImport(), eventPhotos("B"));

    makeJPEGs("D", 30);
    auto stopped = startPaused("D");
    stopped->resume();
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return stopped->completedCount() >= 2; }, 60));
    stopped->stop();
    ASSERT_TRUE(NSRunLoop::runUntil([this] { return ended(); }, 60));
    ASSERT_EQ(int(eventPhotos("D").size()), stopped->completedCount());
    EXPECT_EQ(lastImport(), eventPhotos("D"));
}

}  // namespace

namespace {

// The application as the session sees it: a registry of stores and a
// terminate queue that records who joined it with which question.
class QueueingApplication : public DBApplicationDelegate {
public:
    QueueingApplication() : mPrevious(DBApplication::delegate()) { DBApplication::setDelegate(this); }
    ~QueueingApplication() override { DBApplication::setDelegate(mPrevious); }
    uint32_t addDB(ImageDB *db) override {
        mStores[++mLastKey] = db;
        return mLastKey;
    }
    void removeDB(ImageDB *db) override {
        for (auto it = mStores.begin(); it != mStores.end(); ++it)
            if (it->second == db) {
                mStores.erase(it);
                return;
            }
    }
    ImageDB *dbWithKey(uint32_t key) override { return mStores.count(key) ? mStores[key] : nullptr; }
    void addToTerminateQueue(NSObject *object, SEL selector) override { queue.emplace_back(object, selector); }
    void removeFromTerminateQueue(NSObject *object) override {
        queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const auto &m) { return m.first == object; }),
                    queue.end());
        ++left;
    }
    std::vector<std::pair<NSObject *, SEL>> queue;
    int left = 0;

private:
    DBApplicationDelegate *mPrevious;
    std::map<uint32_t, ImageDB *> mStores;
    uint32_t mLastKey = 0;
};

class ImportSourceAlbumThreadTest : public ImportSessionTest {
protected:
    void SetUp() override {
        AlbumMgr::installStoreFactories();
        ImportSessionTest::SetUp();
        ImportSetArchiveControllerFinder([this](ImageDB *asked) -> ImportArchiveController * {
            return asked == db ? &window : nullptr;
        });
    }
    void TearDown() override {
        ImportSetArchiveControllerFinder(nullptr);
        ImportSessionTest::TearDown();
    }
    AlbumMgr *albums() { return dynamic_cast<AlbumMgr *>(db->albumManager()); }
    import_test::RecordingWindow window;
};

}  // namespace

// While a file import runs, the source list shows its "Importing" album,
// chosen in the window, and a quit is refused; at the end both are undone.
TEST_F(ImportSourceAlbumThreadTest, AFileImportShowsItsAlbumAndHoldsOffAQuitUntilItEnds) {
    QueueingApplication application;
    import_test::ScriptedAlerts alerts;
    ASSERT_TRUE(albums());
    makeJPEGs("A", 3);
    auto session = makeSession();
    session->pause();
    ASSERT_TRUE(session->importFiles(list({outside.file("A")}), true));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return session->startedTaskCount() > 0; }, 60));

    auto *album = dynamic_cast<ImportAlbum *>(albums()->albumWithKey(999023));
    ASSERT_TRUE(album);
    EXPECT_EQ(album->name()->UTF8String(), "Importing");
    EXPECT_TRUE(album->importing());
    EXPECT_EQ(album->group(), uint64_t(kImportGroup));
    EXPECT_EQ(session->sourceAlbum(), album);
    EXPECT_EQ(window.selected, std::vector<DBAlbum *>{album});
    ASSERT_EQ(application.queue.size(), 1u);
    EXPECT_EQ(application.queue[0].first, session.get());
    EXPECT_EQ(application.queue[0].second, SEL("_canTerminate"));
    // The quit's question: the user is told to wait, and the answer is no.
    id answer = session->performSelector(application.queue[0].second);
    ASSERT_TRUE(kr_cast<NSNumber>(answer));
    EXPECT_EQ(kr_cast<NSNumber>(answer)->intValue(), 0);
    EXPECT_EQ(alerts.titles, std::vector<std::string>{"ImportInProgressTitle"});

    // A quit asked while the photos are committed is refused too.
    int answerAtCommit = -1;
    size_t queuedAtCommit = 0;
    id finishing = NSNotificationCenter::defaultCenter()->addObserverForName(
        "ICImportFinishing"_ns, session.get(), [&](NSNotification *) {
            queuedAtCommit = application.queue.size();
            if (auto n = kr_cast<NSNumber>(session->performSelector(SEL("_canTerminate")))) answerAtCommit = n->intValue();
        });
    session->resume();
    ASSERT_TRUE(NSRunLoop::runUntil([this] { return ended(); }, 60));
    NSNotificationCenter::defaultCenter()->removeObserver(finishing.get());
    EXPECT_EQ(answerAtCommit, 0);
    EXPECT_EQ(queuedAtCommit, 1u);
    EXPECT_EQ(added(), 3);
    EXPECT_EQ(albums()->albumWithKey(999023), nullptr);
    EXPECT_TRUE(application.queue.empty());
    EXPECT_EQ(application.left, 1);
    EXPECT_EQ(query("SELECT count(*) FROM SqAlbum WHERE primaryKey = 999023").at(0), "0");
}

// A walk that finds nothing still shows the album for its short life and
// leaves the queue.
TEST_F(ImportSourceAlbumThreadTest, AnEmptyImportLeavesNoAlbumAndNoQueueEntry) {
    QueueingApplication application;
    fs::create_directories(outside.file("Empty"));
    ASSERT_TRUE(run(makeSession(), {outside.file("Empty")}));
    EXPECT_EQ(window.selected.size(), 1u);
    EXPECT_EQ(albums()->albumWithKey(999023), nullptr);
    EXPECT_TRUE(application.queue.empty());
    EXPECT_EQ(application.left, 1);
}

namespace {

// Only the codes that ask for a turn are kept; every other becomes upright.
TEST(ImportSessionOrientationTest, OnlyTheTurningCodesAreKept) {
    const std::pair<short, short> cases[] = {{1, 1}, {3, 3}, {6, 6}, {8, 8}, {0, 1},
                                             {2, 1}, {4, 1}, {5, 1}, {7, 1}, {9, 1}, {-6, 1}};
    for (const auto &[code, kept] : cases) EXPECT_EQ(ImportSession2::_validateOrientation(code), kept) << code;
}

// The stop question's buttons: remove cancels, keep stops, go on (or a
// closed alert) resumes.
TEST(ImportSessionStopAnswerTest, EachButtonEndsThePauseItsWay) {
    struct Case {
        int32_t button;
        bool cancelled, stopped;
    } cases[] = {{0, true, false}, {1, false, false}, {2, false, true}, {-1, false, false}};
    for (const Case &c : cases) {
        auto session = makeRef<ImportSession2>();
        session->pause();
        session->_stopRequestSheetEnded(c.button);
        EXPECT_FALSE(session->isPaused()) << c.button;
        EXPECT_EQ(session->isCancelled(), c.cancelled) << c.button;
        EXPECT_EQ(session->isStopped(), c.stopped) << c.button;
    }
}

}  // namespace
