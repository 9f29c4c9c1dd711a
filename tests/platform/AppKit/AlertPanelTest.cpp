// Alerts in their modal, sheet and function forms; the open panel with its
// validator as a modal panel and as a sheet.
#include "KitTestSupport.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSError.h"

using namespace krtest;

namespace {
// The visible button with a title, in any window.
NSButton *findButton(const char *title) {
    std::function<NSButton *(NSView *)> search = [&](NSView *v) -> NSButton * {
        if (auto *b = kr_cast<NSButton>(v); b && !v->isHiddenOrHasHiddenAncestor() &&
                                            b->title()->isEqualToString(NSString::stringWithUTF8String(title)))
            return b;
        for (auto &sub : v->subviewList())
            if (NSButton *found = search(sub.get())) return found;
        return nullptr;
    };
    Ref<NSArray> windows = NSApp->windows();
    for (const id &w : *windows) {
        auto *window = kr_cast<NSWindow>(w.get());
        if (window->isVisible())
            if (NSButton *b = search(window->frameView())) return b;
    }
    return nullptr;
}

// Folders are valid choices, files are not; hidden names are not shown.
struct FolderValidator : NSObject, NSOpenSavePanelDelegate {
    std::vector<std::string> refused;
    bool panelShouldShowFilename(NSSavePanel *, NSString *path) override {
        return path->lastPathComponent()->UTF8String() != std::string("secret");
    }
    bool panelIsValidFilename(NSSavePanel *, NSString *path) override {
        bool isDirectory = false;
        kr::fs::exists(path->UTF8String(), &isDirectory);
        if (!isDirectory) refused.push_back(path->lastPathComponent()->UTF8String());
        return isDirectory;
    }
};

NSUInteger entryIndex(NSSavePanel *panel, const std::string &name) {
    const auto &names = panel->entryNames();
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? NSNotFound : static_cast<NSUInteger>(it - names.begin());
}
}  // namespace

class AlertPanelTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        mFolder = mHome + "/Pictures";
        kr::fs::createDirectory(mFolder + "/Library", true);
        kr::fs::writeFile(mFolder + "/notes.txt", "x", 1);
        kr::fs::writeFile(mFolder + "/secret", "x", 1);
    }
    // Script steps: select an entry, then press a key.
    void scriptChoose(NSSavePanel *panel, const std::string &name, const char *key, unsigned short code) {
        mScreen->script([=] {
            if (!panel->isVisible()) return false;
            panel->selectEntry(entryIndex(panel, name), false);
            return true;
        }, "select " + name);
        mScreen->scriptKey(key, code);
    }
    std::string mFolder;
};

TEST_F(AlertPanelTest, AlertAnswersTheCodeOfItsButton) {
    struct Case {
        const char *press;  // a button title, or "\r" / "\x1b"
        NSInteger expected;
    } cases[] = {{"Second", NSAlertSecondButtonReturn}, {"First", NSAlertFirstButtonReturn},
                 {"Cancel", NSAlertThirdButtonReturn}, {"\r", NSAlertFirstButtonReturn},
                 {"\x1b", NSAlertThirdButtonReturn}};
    for (const Case &c : cases) {
        auto alert = makeRef<NSAlert>();
        alert->setMessageText("Message"_ns);
        alert->setInformativeText("Some longer informative text that wraps over more than one line of the alert."_ns);
        alert->addButtonWithTitle("First"_ns);
        alert->addButtonWithTitle("Second"_ns);
        alert->addButtonWithTitle("Cancel"_ns);
        std::string press = c.press;
        if (press == "\r" || press == "\x1b") {
            mScreen->script([] { return NSApp->modalWindow() != nullptr; }, "alert shown");
            mScreen->scriptKey(press, press == "\r" ? KRKeyCodeReturn : KRKeyCodeEscape);
        } else {
            mScreen->scriptClick([=] { return findButton(c.press); }, press);
        }
        EXPECT_EQ(alert->runModal(), c.expected) << c.press;
        EXPECT_TRUE(mScreen->scriptFinished());
        EXPECT_FALSE(alert->window()->isVisible());
    }
}

TEST_F(AlertPanelTest, OldFunctionsAnswerDefaultAlternateOther) {
    struct Case {
        const char *press;
        NSInteger expected;
    } cases[] = {{"Keep", NSAlertDefaultReturn}, {"Discard", NSAlertAlternateReturn}, {"Later", NSAlertOtherReturn}};
    for (const Case &c : cases) {
        mScreen->scriptClick([=] { return findButton(c.press); }, c.press);
        EXPECT_EQ(NSRunAlertPanel("Title"_ns, "Message"_ns, "Keep"_ns, "Discard"_ns, "Later"_ns), c.expected);
    }
    mScreen->scriptClick([] { return findButton("OK"); }, "OK");
    EXPECT_EQ(NSRunCriticalAlertPanel("Title"_ns, "Message"_ns, nullptr, nullptr, nullptr), NSAlertDefaultReturn);
}

TEST_F(AlertPanelTest, AlertAsASheetTellsItsCompletion) {
    auto window = makeWindow(NSMakeRect(100, 100, 500, 300));
    auto alert = makeRef<NSAlert>();
    alert->setMessageText("Sheet"_ns);
    alert->addButtonWithTitle("OK"_ns);
    alert->addButtonWithTitle("Other"_ns);
    NSInteger result = 0;
    alert->beginSheetModalForWindow(window.get(), [&](NSInteger code) { result = code; });
    EXPECT_EQ(window->attachedSheet(), alert->window());
    click(findButton("Other"));
    EXPECT_EQ(result, NSAlertSecondButtonReturn);
    EXPECT_FALSE(alert->window()->isVisible());
    EXPECT_EQ(window->attachedSheet(), nullptr);
}

TEST_F(AlertPanelTest, AnAlertFromAnErrorShowsItsDescriptionAndSuggestionWithOK) {
    auto info = NSDictionary::dictionaryWithObjectsAndKeys("The slideshow could not be read."_ns,
                                                           "NSLocalizedDescription"_ns, "Try another copy."_ns,
                                                           "NSLocalizedRecoverySuggestion"_ns);
    Ref<NSAlert> alert = NSAlert::alertWithError(NSError::errorWithDomain("TestDomain"_ns, 3, info));
    EXPECT_EQ(std::string(alert->messageText()->UTF8String()), "The slideshow could not be read.");
    EXPECT_EQ(std::string(alert->informativeText()->UTF8String()), "Try another copy.");
    ASSERT_EQ(alert->buttonCount(), 1u);
    mScreen->scriptClick([] { return findButton("OK"); }, "OK");
    EXPECT_EQ(alert->runModal(), NSAlertFirstButtonReturn);
    // Without a description of its own the error's domain and code say it.
    Ref<NSAlert> plain = NSAlert::alertWithError(NSError::errorWithDomain("TestDomain"_ns, 3, nullptr));
    EXPECT_EQ(std::string(plain->messageText()->UTF8String()),
              "The operation could not be completed. (TestDomain error 3.)");
    EXPECT_FALSE(plain->informativeText());
}

TEST_F(AlertPanelTest, OpenPanelValidatorRefusesAFileAndAcceptsAFolderModally) {
    auto validator = makeRef<FolderValidator>();
    auto panel = NSOpenPanel::openPanel();
    panel->setCanChooseDirectories(true);
    panel->setDelegate(validator.get());
    panel->setDirectory(NSString::stringWithUTF8String(mFolder));
    EXPECT_EQ(panel->entryNames(), (std::vector<std::string>{"Library", "notes.txt"})) << "the delegate hides secret";
    NSUInteger beeps = KRBeepCount();
    scriptChoose(panel.get(), "notes.txt", "\r", KRKeyCodeReturn);
    scriptChoose(panel.get(), "Library", "\r", KRKeyCodeReturn);
    EXPECT_EQ(panel->runModalForDirectory(NSString::stringWithUTF8String(mFolder), nullptr), NSOKButton);
    EXPECT_EQ(validator->refused, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(KRBeepCount(), beeps + 1);
    ASSERT_EQ(panel->filenames()->count(), 1u);
    EXPECT_TRUE(panel->filename()->isEqualToString(NSString::stringWithUTF8String(mFolder + "/Library")));
    EXPECT_FALSE(panel->isVisible());

    scriptChoose(panel.get(), "Library", "\x1b", KRKeyCodeEscape);
    EXPECT_EQ(panel->runModal(), NSCancelButton);
    EXPECT_EQ(panel->filenames()->count(), 0u);
}

TEST_F(AlertPanelTest, OpenPanelAsASheetWithItsValidator) {
    auto window = makeWindow(NSMakeRect(100, 100, 600, 450));
    auto validator = makeRef<FolderValidator>();
    auto panel = NSOpenPanel::openPanel();
    panel->setCanChooseDirectories(true);
    panel->setDelegate(validator.get());
    NSInteger result = -5;
    panel->beginSheetForDirectory(NSString::stringWithUTF8String(mFolder), nullptr, window.get(),
                                  [&](NSInteger code) { result = code; });
    EXPECT_TRUE(panel->isSheet());
    panel->selectEntry(entryIndex(panel.get(), "notes.txt"), false);
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_EQ(result, -5) << "refused: the sheet stays";
    click(findButton("Up"));
    EXPECT_EQ(panel->directory()->UTF8String(), mHome);
    panel->openEntry(entryIndex(panel.get(), "Pictures"));
    panel->selectEntry(entryIndex(panel.get(), "Library"), false);
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_EQ(result, NSOKButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_TRUE(panel->filename()->isEqualToString(NSString::stringWithUTF8String(mFolder + "/Library")));
}

TEST_F(AlertPanelTest, SavePanelTakesANameInTheFolder) {
    auto panel = NSSavePanel::savePanel();
    mScreen->script([&] { return panel->isVisible(); }, "shown");
    mScreen->script([&] { panel->setNameFieldStringValue("../escape"_ns); return true; }, "bad name");
    mScreen->scriptKey("\r", KRKeyCodeReturn);
    mScreen->script([&] { panel->setNameFieldStringValue("photo.jpg"_ns); return true; }, "good name");
    mScreen->scriptKey("\r", KRKeyCodeReturn);
    NSUInteger beeps = KRBeepCount();
    EXPECT_EQ(panel->runModalForDirectory(NSString::stringWithUTF8String(mFolder), "first"_ns), NSOKButton);
    EXPECT_EQ(KRBeepCount(), beeps + 1) << "a name with a slash is refused";
    EXPECT_TRUE(panel->filename()->isEqualToString(NSString::stringWithUTF8String(mFolder + "/photo.jpg")));
}

TEST(ImageCellTest, ScalingAndAlignmentPlaceTheImage) {
    struct Case {
        NSSize image;
        NSImageScaling scaling;
        NSImageAlignment alignment;
        NSRect expected;  // in a 200 x 200 frame
    } cases[] = {
        {{100, 50}, NSScaleProportionally, NSImageAlignCenter, {{50, 75}, {100, 50}}},
        {{400, 100}, NSScaleProportionally, NSImageAlignCenter, {{0, 75}, {200, 50}}},
        {{100, 50}, NSImageScaleProportionallyUpOrDown, NSImageAlignCenter, {{0, 50}, {200, 100}}},
        {{100, 50}, NSScaleToFit, NSImageAlignCenter, {{0, 0}, {200, 200}}},
        {{100, 50}, NSScaleNone, NSImageAlignBottomLeft, {{0, 0}, {100, 50}}},
        {{100, 50}, NSScaleNone, NSImageAlignTopRight, {{100, 150}, {100, 50}}},
    };
    for (const Case &c : cases) {
        auto cell = makeRef<NSImageCell>();
        cell->setImage(NSImage::imageWithSize(c.image));
        cell->setImageScaling(c.scaling);
        cell->setImageAlignment(c.alignment);
        EXPECT_EQ(cell->imageRectForBounds(NSMakeRect(0, 0, 200, 200)), c.expected)
            << KRStringFromSize(c.image) << " scaling " << c.scaling;
    }
}

TEST_F(AlertPanelTest, OpenPanelChoosesSeveralFilesWhenAllowed) {
    kr::fs::writeFile(mFolder + "/more.txt", "x", 1);
    auto panel = NSOpenPanel::openPanel();
    panel->setAllowsMultipleSelection(true);
    panel->setAllowedFileTypes(NSArray::arrayWithObjects("txt"_ns));
    panel->setDirectory(NSString::stringWithUTF8String(mFolder));
    EXPECT_EQ(panel->entryNames(), (std::vector<std::string>{"Library", "more.txt", "notes.txt"}))
        << "folders stay, files of other types go";
    mScreen->script([&] {
        panel->selectEntry(entryIndex(panel.get(), "more.txt"), false);
        panel->selectEntry(entryIndex(panel.get(), "notes.txt"), true);
        panel->selectEntry(entryIndex(panel.get(), "Library"), true);  // a folder is not a choice here
        return true;
    }, "select three");
    mScreen->scriptKey("\r", KRKeyCodeReturn);
    EXPECT_EQ(panel->runModal(), NSOKButton);
    ASSERT_EQ(panel->filenames()->count(), 2u);
    EXPECT_TRUE(kr_cast<NSString>(panel->filenames()->objectAtIndex(1))->hasSuffix("/notes.txt"_ns));
}
