// The outside editor: the first four chosen photos reach it as its
// arguments, the editor check's alerts and their answers, the record of
// photos handed over and the changes taken in when the program is active
// again.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/KRFileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace archive_test;

constexpr double kReferenceDate = 978307200;  // 1 January 2001 in Unix time

class ExternalEditorTest : public ArchiveWindowTest {
protected:
    int photoCount() const override { return 6; }
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // An editor that writes each argument it is given on a line of its log.
        apps = std::string(root.path) + "/Apps";
        bundle = apps + "/Painter.app";
        log = apps + "/arguments.log";
        ASSERT_TRUE(kr::fs::createDirectory(bundle + "/Contents/Linux", true));
        const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n";
        const std::string program = bundle + "/Contents/Linux/Painter";
        ASSERT_TRUE(kr::fs::writeFile(program, script.data(), script.size()));
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        for (const char *key : {"ExternalEditorPath", "EditDoubleClickBehavior", "SendRAWToExternalEditor"})
            defaults->removeObjectForKey(NSString::stringWithUTF8String(key));
        ArchiveWindowTest::TearDown();
    }
    void setEditor(const std::string &path)
    {
        NSUserDefaults::standardUserDefaults()->setObject(NSString::stringWithUTF8String(path),
                                                           "ExternalEditorPath"_ns);
    }
    // Shows the library with its first `count` photos chosen.
    std::vector<KRPhotoInfo *> choose(size_t count)
    {
        Album *library = mgr->archiveAlbum();
        doc->setCurrentAlbum(library);
        c->selectAlbum(library);
        auto rows = NSMutableIndexSet::indexSet();
        for (size_t row = 0; row < count; ++row)
            rows->addIndex(row);
        c->photoView()->selectRowIndexes(rows.get(), false);
        return c->selectedPhotos();
    }
    // The editor's arguments once `count` have come (the test fails after a minute).
    std::vector<std::string> arguments(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::vector<std::string> lines;
        while (std::chrono::steady_clock::now() < deadline) {
            lines.clear();
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }
    // Scripts the answer to the next alert: records its texts, presses the button.
    void answerAlert(const std::string &button, std::vector<std::string> &texts)
    {
        mScreen->script(
            [&texts, button] {
                if (!buttonTitled(button))
                    return false;
                for (NSTextField *field : visibleViews<NSTextField>())
                    texts.push_back(field->stringValue()->UTF8String());
                return true;
            },
            "alert with " + button);
        mScreen->scriptClick([button] { return buttonTitled(button); }, button);
    }
    std::string recordedKeys() const
    {
        std::string keys;
        for (const auto &record : c->externallyEditedImages())
            keys += std::to_string(record.key) + " ";
        return keys;
    }
    static bool contains(const std::vector<std::string> &texts, const std::string &text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::string apps, bundle, log;
};

TEST_F(ExternalEditorTest, SixChosenPhotosHandOverTheFirstFourAsTheEditorsArguments)
{
    setEditor(bundle);
    std::vector<KRPhotoInfo *> chosen = choose(6);
    ASSERT_EQ(chosen.size(), 6u);
    c->editImageInExternalEditor(nullptr);

    // The editor works on the photos' own copies: the originals are kept aside first.
    std::vector<std::string> expected;
    std::string expectedKeys;
    db->beginTransaction();
    for (size_t i = 0; i < 6; ++i) {
        const bool handed = i < 4;
        EXPECT_EQ(chosen[i]->fileImage(kKRImageOriginal) != nullptr, handed) << i;
        if (!handed)
            continue;
        expected.push_back(chosen[i]->imagePath(kKRPathResolve)->UTF8String());
        expectedKeys += std::to_string(chosen[i]->key()) + " ";
    }
    db->endTransaction();

    std::vector<std::string> got = arguments(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], expected[0]) << "the first photo reaches the editor before the others";
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(recordedKeys(), expectedKeys);
    ASSERT_NE(c->externalEditor(), nullptr);
    EXPECT_EQ(std::string(c->externalEditor()->UTF8String()), bundle);
    EXPECT_FALSE(c->externalEditorIsRunning()) << "the editor was not running at the hand-over";
    for (size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(c->lastModifiedTimeForImageFile(chosen[i]), chosen[i]->imageFileModificationDate());
    EXPECT_DOUBLE_EQ(c->lastModifiedTimeForImageFile(chosen[4]), 0.0);
}

TEST_F(ExternalEditorTest, WithoutAUsableEditorTheAlertOffersToChooseToEditHereOrToCancel)
{
    const struct {
        std::string editor;
        const char *button;
        const char *title;
        const char *behaviour;  // "EditDoubleClickBehavior" afterwards (null: unset)
        bool editorKept;
    } cases[] = {
        {"", "Cancel", "No external editor is chosen", nullptr, true},
        {"/nowhere/Gone.app", "Cancel", "The external editor cannot be found", nullptr, true},
        {"", "Edit in Kestro", "No external editor is chosen", "DoubleClickEditTab", false},
        {"/nowhere/Gone.app", "Edit in Kestro", "The external editor cannot be found", "DoubleClickEditTab", false},
    };
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    for (const auto &k : cases) {
        setEditor(k.editor);
        defaults->removeObjectForKey("EditDoubleClickBehavior"_ns);
        choose(1);
        std::vector<std::string> texts;
        answerAlert(k.button, texts);
        c->editImageInExternalEditor(nullptr);
        EXPECT_TRUE(mScreen->scriptFinished()) << k.title << ": " << mScreen->scriptFailure();
        EXPECT_TRUE(contains(texts, k.title)) << k.editor << " / " << k.button;
        Ref<NSString> behaviour = defaults->stringForKey("EditDoubleClickBehavior"_ns);
        EXPECT_EQ(behaviour ? std::string(behaviour->UTF8String()) : std::string("(unset)"),
                  k.behaviour ? k.behaviour : "(unset)")
            << k.editor << " / " << k.button;
        EXPECT_EQ(defaults->stringForKey("ExternalEditorPath"_ns) != nullptr, k.editorKept) << k.button;
        EXPECT_TRUE(c->externallyEditedImages().empty()) << "nothing is handed over";
    }
    EXPECT_FALSE(kr::fs::exists(log));
}

TEST_F(ExternalEditorTest, AnEditorChosenInTheOpenPanelIsKeptAndReceivesThePhoto)
{
    setEditor("");
    std::vector<KRPhotoInfo *> chosen = choose(1);
    ASSERT_EQ(chosen.size(), 1u);
    std::vector<std::string> texts;
    answerAlert("Choose Editor…", texts);
    mScreen->script(
        [this] {
            Ref<NSArray> windows = NSApp->windows();
            for (const id &w : *windows)
                if (auto *panel = kr_cast<NSOpenPanel>(w.get()); panel && panel->isVisible()) {
                    panel->setDirectory(NSString::stringWithUTF8String(apps));
                    const auto &names = panel->entryNames();
                    auto at = std::find(names.begin(), names.end(), "Painter.app");
                    if (at == names.end())
                        return false;
                    panel->selectEntry(NSUInteger(at - names.begin()), false);
                    return true;
                }
            return false;
        },
        "choose Painter.app");
    mScreen->scriptKey("\r", KRKeyCodeReturn);
    c->editImageInExternalEditor(nullptr);
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_TRUE(contains(texts, "No external editor is chosen"));
    Ref<NSString> kept = NSUserDefaults::standardUserDefaults()->stringForKey("ExternalEditorPath"_ns);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(kept->UTF8String()), bundle);
    EXPECT_EQ(arguments(1), std::vector<std::string>{chosen[0]->imagePath(kKRPathResolve)->UTF8String()});
}

TEST_F(ExternalEditorTest, NamesWithBlanksAndQuotesReachTheEditorAsOneArgument)
{
    // The photo's file under a name a shell would split and expand.
    std::vector<KRPhotoInfo *> chosen = choose(1);
    ASSERT_EQ(chosen.size(), 1u);
    const std::string odd = apps + "/it's a \"photo\" $HOME;.jpg";
    ASSERT_TRUE(kr::fs::copyItem(chosen[0]->imagePath(kKRPathResolve)->UTF8String(), odd));
    ASSERT_TRUE(NSWorkspace::sharedWorkspace()->openFile(NSString::stringWithUTF8String(odd),
                                                         NSString::stringWithUTF8String(bundle)));
    EXPECT_EQ(arguments(1), std::vector<std::string>{odd});
    EXPECT_FALSE(NSWorkspace::sharedWorkspace()->openFile(NSString::stringWithUTF8String(odd), "/nowhere/Gone.app"_ns));
    EXPECT_FALSE(NSWorkspace::isApplicationAtPath(NSString::stringWithUTF8String(apps)))
        << "a folder without an executable is no application";
    EXPECT_TRUE(NSWorkspace::isApplicationAtPath(NSString::stringWithUTF8String(bundle)));
}

TEST_F(ExternalEditorTest, ARecordPerPhotoHeldByKeyAndDroppedWithThePhoto)
{
    std::vector<KRPhotoInfo *> chosen = choose(2);
    ASSERT_EQ(chosen.size(), 2u);
    KRPhotoInfo *first = chosen[0];
    EXPECT_FALSE(c->isExternallyEditedImage(first));
    EXPECT_DOUBLE_EQ(c->lastModifiedTimeForImageFile(first), 0.0);
    c->recordExternallyEditedImage(first, 100.0);
    c->recordExternallyEditedImage(chosen[1], 50.0);
    c->recordExternallyEditedImage(first, 250.0);
    ASSERT_EQ(c->externallyEditedImages().size(), 2u);
    EXPECT_TRUE(c->isExternallyEditedImage(first));
    EXPECT_DOUBLE_EQ(c->lastModifiedTimeForImageFile(first), 250.0);
    EXPECT_DOUBLE_EQ(c->lastModifiedTimeForImageFile(chosen[1]), 50.0);

    // The second photo leaves the library: its record no longer answers and
    // taking in changes passes it over.
    const uint32_t gone = chosen[1]->key();
    db->beginWriteTransaction();
    db->removeImageWithKey(gone, false);
    db->endTransaction();
    db->beginTransaction();
    ASSERT_EQ(db->photoForKey(gone), nullptr);
    db->endTransaction();
    c->updateExternallyEditedImages();
    c->markExternallyEditedImagesModifiedTime();
    ASSERT_EQ(c->externallyEditedImages().size(), 2u);
    EXPECT_DOUBLE_EQ(c->externallyEditedImages()[1].modificationTime, 50.0);

    c->forgetExternallyEditedImage(first);
    EXPECT_FALSE(c->isExternallyEditedImage(first));
    EXPECT_EQ(c->externallyEditedImages().size(), 1u);
}

TEST_F(ExternalEditorTest, AFileSavedWhileAwayMarksItsPhotoEditedAndAnUnsavedOneStaysAsItWas)
{
    std::vector<KRPhotoInfo *> chosen = choose(2);
    ASSERT_EQ(chosen.size(), 2u);
    KRPhotoInfo *saved = chosen[0];
    KRPhotoInfo *untouched = chosen[1];
    const int32_t untouchedState = untouched->editState();
    const double untouchedDate = untouched->modificationDate();
    c->recordExternallyEditedImage(saved, 0);
    c->recordExternallyEditedImage(untouched, 0);
    c->markExternallyEditedImagesModifiedTime();  // the program resigns active
    const double before = c->lastModifiedTimeForImageFile(saved);
    ASSERT_GT(before, 0.0);

    // The editor saves one file later than it was.
    const double savedAt = before + kReferenceDate + 3600;
    ASSERT_TRUE(kr::fs::setModificationTime(saved->imagePath(kKRPathResolve)->UTF8String(), savedAt));
    c->updateExternallyEditedImages();  // the program is active again

    db->beginTransaction();
    EXPECT_EQ(saved->editState(), 2);
    EXPECT_DOUBLE_EQ(saved->modificationDate(), savedAt - kReferenceDate);
    EXPECT_EQ(untouched->editState(), untouchedState);
    EXPECT_DOUBLE_EQ(untouched->modificationDate(), untouchedDate);
    db->endTransaction();
    EXPECT_DOUBLE_EQ(c->lastModifiedTimeForImageFile(saved), savedAt - kReferenceDate);

    // Nothing changed since: a second look changes nothing more.
    c->updateExternallyEditedImages();
    EXPECT_DOUBLE_EQ(c->lastModifiedTimeForImageFile(saved), savedAt - kReferenceDate);
}

// The double click's behaviour: only "DoubleClickExternalEditor" hands the
// photo over, and not for a shared library's or a subscription's photos
// (they are edited in the window); nothing at all happens in the trash.
TEST_F(ExternalEditorTest, TheDoubleClickHandsThePhotoOverOnlyWhenThePreferenceAsksAndTheAlbumAllows)
{
    struct Case {
        const char *behaviour;  // null: unset
        uint64_t extraGroup;    // given to the library album for the case
        bool handedOver;
    };
    const Case cases[] = {
        {nullptr, 0, false},
        {"EditTab", 0, false},
        {"DoubleClickEditTab", 0, false},
        {"DoubleClickFullScreen", 0, false},
        {"DoubleClickExternalEditor", 0, true},
        {"DoubleClickExternalEditor", kDPAPGroup, false},
        {"DoubleClickExternalEditor", kSubscriptionGroup, false},
        {"DoubleClickExternalEditor", kTrashGroup, false},
    };
    setEditor(bundle);
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    Album *library = mgr->archiveAlbum();
    const uint64_t group = library->group();
    for (const Case &row : cases) {
        SCOPED_TRACE(std::string(row.behaviour ? row.behaviour : "(unset)") + " group " +
                     std::to_string(row.extraGroup));
        if (row.behaviour)
            defaults->setObject(NSString::stringWithUTF8String(row.behaviour), "EditDoubleClickBehavior"_ns);
        else
            defaults->removeObjectForKey("EditDoubleClickBehavior"_ns);
        std::vector<KRPhotoInfo *> chosen = choose(1);
        ASSERT_EQ(chosen.size(), 1u);
        library->setGroup(group | row.extraGroup);
        c->editImageUsingPreference(nullptr);
        library->setGroup(group);
        EXPECT_EQ(recordedKeys(), row.handedOver ? std::to_string(chosen[0]->key()) + " " : std::string());
        if (row.handedOver) {
            std::vector<std::string> got = arguments(1);
            ASSERT_EQ(got.size(), 1u);
            db->beginTransaction();
            EXPECT_EQ(got[0], chosen[0]->imagePath(kKRPathResolve)->UTF8String());
            db->endTransaction();
            c->forgetExternallyEditedImage(chosen[0]);
        }
    }
}

// The undo stack starts afresh for a double click, outside the trash too.
TEST_F(ExternalEditorTest, TheDoubleClickStartsTheUndoStackAfresh)
{
    NSUndoManager *undo = c->documentUndoManager();
    ASSERT_NE(undo, nullptr);
    for (bool inTrash : {false, true}) {
        SCOPED_TRACE(inTrash ? "in the trash" : "in the library");
        choose(1);
        Album *library = mgr->archiveAlbum();
        const uint64_t group = library->group();
        c->setRankForSelection(3);
        ASSERT_TRUE(undo->canUndo());
        library->setGroup(inTrash ? group | kTrashGroup : group);
        c->editImageUsingPreference(nullptr);
        library->setGroup(group);
        EXPECT_FALSE(undo->canUndo());
    }
}

}  // namespace
