// The themed show's document: id tables, the older names, the stored form
// (read back, kept when unreadable), settings into options and back, and
// older saved slideshows converted (a python-written plist among them).
#include "SlideShow/KRXylaraSlideshow.h"

#include "SlideShowGLSupport.h"
#include "XylaraShowSupport.h"

#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "DB/DBDocument.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSKeyedArchiver.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"

#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

extern char **environ;

namespace {

using namespace xylaratest;

TEST_F(XylaraDocumentTest, IdTablesHoldTheirIdsInOrder) {
    Ref<NSArray> menu = KRXylaraSlideshow::transitionIDs();
    ASSERT_EQ(menu->count(), 13u);
    EXPECT_EQ(Text(menu->objectAtIndex(0)), "Cube/ToLeft");
    EXPECT_EQ(Text(menu->objectAtIndex(5)), "TileFlip/LargeToLeft");
    EXPECT_EQ(Text(menu->objectAtIndex(12)), "Wipe/ToLeft");
    Ref<NSArray> random = KRXylaraSlideshow::randomTransitionIDs();
    ASSERT_EQ(random->count(), 35u);
    EXPECT_EQ(Text(random->objectAtIndex(14)), "TileFlip/SmallToBottom");
    EXPECT_EQ(Text(random->objectAtIndex(34)), "Wipe/ToLeft");
    EXPECT_FALSE(random->containsObject(S("Wipe/ToRight")));
    Ref<NSArray> styles = KRXylaraSlideshow::allStyleIDs();
    ASSERT_EQ(styles->count(), 6u);
    EXPECT_EQ(Text(styles->objectAtIndex(1)), "KenBurns");
    EXPECT_EQ(Text(styles->objectAtIndex(5)), "Snapshots");
    EXPECT_EQ(KRXylaraSlideshow::styleIDs()->count(), 6u);
}

TEST_F(XylaraDocumentTest, OlderNamesMapBothWays) {
    const std::pair<const char *, const char *> forward[] = {
        {"Cube", "Cube"}, {"Fade Through Black", "Fade"}, {"Mosaic Flip Small", "TileFlip"},
        {"Mosaic Flip Large", "TileFlip"}, {"Page Flip", "PageFlip"}, {"Wipe", "Wipe"},
        {"Ripple", "Dissolve"}, {"cube", "Dissolve"},
    };
    for (auto [old, xylara] : forward)
        EXPECT_EQ(Text(KRXylaraSlideshow::oldTransitionIDToXylaraTransitionID(S(old))), xylara) << old;
    EXPECT_EQ(Text(KRXylaraSlideshow::oldTransitionIDToXylaraTransitionID(nullptr)), "Dissolve");
    const std::pair<const char *, const char *> back[] = {
        {"TileFlip/SmallToLeft", "Mosaic Flip Large"}, {"PageFlip/BottomToLeft", "Page Flip"},
        {"Fade/Default", "Fade Through Black"},        {"Cube/ToLeft", "Cube"},
        {"MoveIn/ToTop", "MoveIn"},
    };
    for (auto [xylara, old] : back)
        EXPECT_EQ(Text(KRXylaraSlideshow::oldTransitionIDFromXylaraTransitionID(S(xylara))), old) << xylara;
    auto show = makeRef<KRXylaraSlideshow>();
    const char *presets[] = {"Default", "ToRight", "ToLeft", "ToBottom", "ToTop", "Default"};
    for (int d = 0; d < 6; ++d) EXPECT_EQ(Text(show->_oldDirectionToXylaraPresetID(d)), presets[d]);
    EXPECT_EQ(Text(show->_oldDirectionToXylaraPresetID(-1)), "Default");
}

TEST_F(XylaraDocumentTest, AssetPathsCarryThePhotoKey) {
    EXPECT_EQ(Text(KRXylaraSlideshow::_assetPathForIndex(42)), "kestro://42");
    EXPECT_EQ(KRXylaraSlideshow::_indexForAssetPath(S("kestro://42")), 42);
    EXPECT_EQ(KRXylaraSlideshow::_indexForAssetPath(S("kestro://0")), 0);
    EXPECT_EQ(KRXylaraSlideshow::_indexForAssetPath(S("kestro://x7")), 0);
    EXPECT_EQ(KRXylaraSlideshow::_indexForAssetPath(S("kes")), 0);
}

TEST_F(XylaraDocumentTest, ANewAlbumShowHasTheDefaultOptions) {
    auto show = showWith({3, 1, 2});
    show->initWithNewAlbum(album.get());
    ASSERT_TRUE(show->xmDocument());
    EXPECT_EQ(slidePaths(show.get()), (std::vector<std::string>{"kestro://3", "kestro://1", "kestro://2"}));
    auto titles = kr_cast<NSArray>(option(show.get(), kXMAuthoringTitleStrings));
    ASSERT_TRUE(titles);
    EXPECT_EQ(Text(titles->objectAtIndex(0)), "Summer");
    EXPECT_EQ(Text(titles->objectAtIndex(1)), "");
    EXPECT_EQ(kr_cast<NSNumber>(option(show.get(), kXMAuthoringImageOrderingMode))->intValue(), 2);
    EXPECT_EQ(kr_cast<NSNumber>(option(show.get(), kXMAuthoringMinimumEffectDuration))->doubleValue(), 1.0);
    EXPECT_EQ(kr_cast<NSArray>(show->xmDocument()->documentAttributeForKey(S("randomTransitionList")))->count(), 35u);
    EXPECT_EQ(Text(show->xmDocument()->styleID()), "Classic");
    EXPECT_GT(show->seed(), 0);
    // The album holds the settings.
    EXPECT_EQ(Text(album->attribute(S("XylaraTransitionID"))), "Default");
}

// Settings into options: one row of the table per case.
TEST_F(XylaraDocumentTest, SettingsBecomeAuthoringOptions) {
    auto show = showWith({1});
    show->initWithNewAlbum(album.get());
    show->setTransitionID(S("None"));
    show->_applyDefaults();
    EXPECT_EQ(kr_cast<NSArray>(option(show.get(), kXMAuthoringTransitionList))->count(), 0u);
    show->setTransitionID(S("Cube/ToTop"));
    show->setTransitionDuration(2.5);
    show->setShuffleSlides(true);
    show->setRepeatSlideshow(false);
    show->setShowTitleSlides(false);
    show->setBackgroundColor(S("Light"));
    show->setPlaysMusic(false);
    show->_applyDefaults();
    EXPECT_EQ(Text(kr_cast<NSArray>(option(show.get(), kXMAuthoringTransitionList))->objectAtIndex(0)), "Cube/ToTop");
    EXPECT_EQ(kr_cast<NSNumber>(option(show.get(), kXMAuthoringTransitionDuration))->doubleValue(), 2.5);
    EXPECT_EQ(kr_cast<NSNumber>(option(show.get(), kXMAuthoringImageOrderingMode))->intValue(), 3);
    EXPECT_FALSE(kr_cast<NSNumber>(option(show.get(), NSStringConstant{"kXMAuthoringUseLoopTransition"}))->boolValue());
    EXPECT_EQ(show->xmDocument()->loopingMode(), 4);
    EXPECT_FALSE(kr_cast<NSNumber>(option(show.get(), kXMAuthoringUseTitleEffect))->boolValue());
    EXPECT_EQ(Text(option(show.get(), kXMAuthoringColorScheme)), "Light");
    EXPECT_FALSE(kr_cast<NSNumber>(option(show.get(), kXMAuthoringUseDefaultAudio))->boolValue());
    // A style that cannot be customised keeps no transition entries.
    show->setStringValue(S("Shatter"), S("XylaraStyle"));
    show->_applyDefaults();
    EXPECT_FALSE(option(show.get(), kXMAuthoringTransitionList));
    EXPECT_FALSE(option(show.get(), kXMAuthoringTransitionDuration));
}

// The stored form read back: slides, order, per-slide settings and the
// settings the options hold.
TEST_F(XylaraDocumentTest, AStoredShowReadsBackWithItsSlidesAndSettings) {
    Ref<NSMutableDictionary> stored = storedSampleShow();
    ASSERT_TRUE(kr_cast<NSData>(stored->objectForKey(S("xylara-document"))));
    EXPECT_FALSE(stored->objectForKey(S("LastViewedSlideIndex")));

    // A new album with other settings: the stored options decide.
    auto other = makeRef<Album>();
    auto second = showWith({});
    second->initWithDictionary(stored, nullptr, other.get(), false);
    EXPECT_EQ(slidePaths(second.get()), (std::vector<std::string>{"kestro://5", "kestro://4", "kestro://6"}));
    EXPECT_TRUE(flag_(second->xmDocument()->allSlides()[1].get(), "keepDuration"));
    EXPECT_EQ(Text(second->transitionID()), "Push/ToLeft");
    EXPECT_EQ(second->transitionDuration(), 0.5);
    EXPECT_EQ(Text(second->xmDocument()->styleID()), "Classic");
}

// A photo's date among its media properties (the framework's creation date,
// as the show sets it for every dated photo) is stored with the show's
// document and read back with it: 2027-01-04 00:00:00 UTC, 9499 days after
// the reference date.
TEST_F(XylaraDocumentTest, AShowWhosePhotosCarryTheirDatesIsStoredWithThem) {
    auto show = showWith({5});
    show->initWithNewAlbum(album.get());
    const NSTimeInterval taken = 9499.0 * 86400;
    show->xmDocument()->setProperties(
        NSDictionary::dictionaryWithObject(NSDate::dateWithTimeIntervalSinceReferenceDate(taken), S("kXMMetaDataCreationDate")),
        S("kestro://5"));
    auto stored = NSMutableDictionary::dictionary();
    show->encodeWithDictionary(stored);
    ASSERT_TRUE(kr_cast<NSData>(stored->objectForKey(S("xylara-document")))) << "the document is stored";
    auto other = makeRef<Album>();
    auto second = showWith({});
    second->initWithDictionary(stored, nullptr, other.get(), false);
    Ref<NSDictionary> properties = second->xmDocument()->propertiesForMediaPath(S("kestro://5"));
    auto date = properties ? kr_cast<NSDate>(properties->objectForKey(S("kXMMetaDataCreationDate"))) : nullptr;
    ASSERT_TRUE(date);
    EXPECT_EQ(date->timeIntervalSinceReferenceDate(), taken);
}

// What a show read from a stored dictionary says of its slides and settings,
// one line each.
std::string Described(KRXylaraSlideshow *show) {
    std::ostringstream out;
    for (const Ref<XMSlide> &slide : show->xmDocument()->allSlides()) {
        auto keep = kr_cast<NSNumber>(slide->userInfoAttributeForKey(S("keepDuration")));
        out << Text(slide->path()) << (keep && keep->boolValue() ? " keepDuration" : "") << "\n";
    }
    out << Text(show->transitionID()) << " " << show->transitionDuration() << " " << Text(show->xmDocument()->styleID())
        << "\n";
    return out.str();
}

// Run again as its own child (the variable names the stored file), the test
// reads the show there and writes what it found next to it.
TEST_F(XylaraDocumentTest, AStoredShowReadInANewProcessKeepsItsSlidesOrderAndSettings) {
    if (const char *stored = std::getenv("KR_XYLARA_STORED_SHOW")) {
        auto dictionary = kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(
            NSData::dataWithContentsOfFile(S(stored)), NSPropertyListImmutable));
        ASSERT_TRUE(dictionary);
        auto show = showWith({});
        show->initWithDictionary(dictionary, nullptr, album.get(), false);
        std::ofstream(std::string(stored) + ".read") << Described(show.get());
        return;
    }
    Ref<NSMutableDictionary> stored = storedSampleShow();
    const std::string path = mHome + "/stored-show.plist";
    ASSERT_TRUE(NSPropertyListSerialization::dataFromPropertyList(stored, NSPropertyListBinaryFormat_v1_0)
                    ->writeToFile(S(path.c_str()), true));

    std::string variable = "KR_XYLARA_STORED_SHOW=" + path;
    std::vector<char *> env;
    for (char **e = environ; *e; ++e) env.push_back(*e);
    env.push_back(variable.data());
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=XylaraDocumentTest.AStoredShowReadInANewProcessKeepsItsSlidesOrderAndSettings";
    char self[] = "/proc/self/exe";
    char *argv[] = {self, filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()), 0);
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the reading process did not end within 60 s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reading process ended with status " << status;
    std::ifstream in(path + ".read");
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), "kestro://5\nkestro://4 keepDuration\nkestro://6\nPush/ToLeft 0.5 Classic\n");
}

TEST_F(XylaraDocumentTest, AStyledTitleIsStoredAsItsText) {
    auto show = showWith({1});
    show->initWithNewAlbum(album.get());
    show->setTitle(NSAttributedString::attributedStringWithString(S("Big Trip")));
    auto stored = NSMutableDictionary::dictionary();
    show->encodeWithDictionary(stored);
    auto data = kr_cast<NSData>(stored->objectForKey(S("xylara-document")));
    ASSERT_TRUE(data);
    auto back = kr_cast<XMDocument>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(back);
    auto options = kr_cast<NSDictionary>(back->documentAttributeForKey(kXMDocumentAuthoringOptions));
    EXPECT_EQ(Text(kr_cast<NSArray>(options->objectForKey(S("kXMAuthoringTitleStrings")))->objectAtIndex(0)), "Big Trip");
    // The show itself keeps the styled title.
    auto own = kr_cast<NSDictionary>(show->xmDocument()->documentAttributeForKey(kXMDocumentAuthoringOptions));
    EXPECT_TRUE(kr_cast<NSAttributedString>(kr_cast<NSArray>(own->objectForKey(S("kXMAuthoringTitleStrings")))->objectAtIndex(0)));
}

// Songs are described once, by the framework's asset manager.
TEST_F(XylaraDocumentTest, AReadShowDescribesItsSongs) {
    struct Songs : XMAssetManager {
        double durationForAssetAtPath(const Ref<NSString> &) override { return 42.5; }
        double startTimeForAssetAtPath(const Ref<NSString> &) override { return 1.5; }
    } songs;
    XMAssetManager::setSharedManager(&songs);
    auto document = makeRef<XMDocument>();
    document->setAudioPaths(NSArray::arrayWithObjects(S("/music/a.m4a"), S("/music/b.m4a")));
    document->setProperties(NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(9), S("kXMMetaDataMediaType")),
                            S("/music/b.m4a"));
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(NSKeyedArchiver::archivedDataWithRootObject(document), S("xylara-document"));
    auto show = showWith({});
    show->initWithDictionary(stored, nullptr, album.get(), false);
    XMAssetManager::setSharedManager(nullptr);
    Ref<NSDictionary> a = show->xmDocument()->propertiesForMediaPath(S("/music/a.m4a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(kr_cast<NSNumber>(a->objectForKey(S("kXMMetaDataMediaType")))->intValue(), 1);
    EXPECT_EQ(kr_cast<NSNumber>(a->objectForKey(S("kXMMetaDataDuration")))->doubleValue(), 42.5);
    EXPECT_EQ(kr_cast<NSNumber>(a->objectForKey(S("kXMMetaDataStartTime")))->doubleValue(), 1.5);
    EXPECT_EQ(kr_cast<NSNumber>(a->objectForKey(S("kXMMetaDataStopTime")))->doubleValue(), 42.5);
    Ref<NSDictionary> b = show->xmDocument()->propertiesForMediaPath(S("/music/b.m4a"));
    EXPECT_EQ(kr_cast<NSNumber>(b->objectForKey(S("kXMMetaDataMediaType")))->intValue(), 9);  // kept
}

TEST_F(XylaraDocumentTest, StoredTransitionListsSynchroniseToNoneOrDefault) {
    struct Case {
        id list;
        const char *expected;
    } cases[] = {{NSArray::array(), "None"}, {nullptr, "Default"}, {NSArray::arrayWithObject(S("Flip/ToTop")), "Flip/ToTop"}};
    for (const Case &c : cases) {
        auto document = makeRef<XMDocument>();
        auto options = NSMutableDictionary::dictionary();
        if (c.list) options->setObject(c.list, S(kXMAuthoringTransitionList.UTF8String()));
        document->setDocumentAttribute(options, kXMDocumentAuthoringOptions);
        auto stored = NSMutableDictionary::dictionary();
        stored->setObject(NSKeyedArchiver::archivedDataWithRootObject(document), S("xylara-document"));
        auto owner = makeRef<Album>();
        owner->setAttribute(S("XylaraTransitionID"), S("Cube/ToLeft"));
        auto show = showWith({});
        show->initWithDictionary(stored, nullptr, owner.get(), false);
        EXPECT_EQ(Text(show->transitionID()), c.expected);
        // A document read back gains the random list.
        EXPECT_TRUE(show->xmDocument()->documentAttributeForKey(S("randomTransitionList")));
    }
}

// A stored document that cannot be read is written back as it came until
// the show is edited; the edited show stores a readable one.
TEST_F(XylaraDocumentTest, AnUnreadableStoredDocumentIsKeptUntilEdited) {
    const char bytes[] = "not an archive of any kind";
    Ref<NSData> unreadable = NSData::dataWithBytes(bytes, sizeof bytes);
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(unreadable, S("xylara-document"));
    stored->setObject(NSNumber::numberWithInt(7), S("LastViewedSlideIndex"));
    auto show = showWith({1, 2});
    show->initWithDictionary(stored, nullptr, album.get(), false);
    ASSERT_TRUE(show->readError());
    EXPECT_EQ(slidePaths(show.get()).size(), 2u);  // the default document plays meanwhile
    auto again = NSMutableDictionary::dictionary();
    show->encodeWithDictionary(again);
    EXPECT_TRUE(unreadable->isEqual(again->objectForKey(S("xylara-document"))));
    EXPECT_EQ(kr_cast<NSNumber>(again->objectForKey(S("LastViewedSlideIndex")))->intValue(), 7);

    show->setTransitionID(S("Cube/ToLeft"));
    auto edited = NSMutableDictionary::dictionary();
    show->encodeWithDictionary(edited);
    auto data = kr_cast<NSData>(edited->objectForKey(S("xylara-document")));
    ASSERT_TRUE(data);
    EXPECT_FALSE(unreadable->isEqual(data));
    EXPECT_TRUE(kr_cast<XMDocument>(NSKeyedUnarchiver::unarchiveObjectWithData(data)));
}

// The main window's library window, which the shows' alerts are sheets on.
class LibraryWindowHost : public AlbumAppHost {
public:
    LibraryWindowHost() { AlbumSetAppHost(this); }
    ~LibraryWindowHost() override { AlbumSetAppHost(nullptr); }
    DBDocument *archiveDocument() override { return document.get(); }
    NSWindow *documentWindow(DBDocument *d) override { return d && d == document.get() ? window.get() : nullptr; }
    Ref<DBDocument> document = makeRef<DBDocument>();
    Ref<NSWindow> window;
};

// The texts of the text fields and buttons in a window, in view order.
void collectTexts(NSView *view, std::vector<std::string> &texts, NSButton **button) {
    if (auto *field = kr_cast<NSTextField>(view); field && field->stringValue() && field->stringValue()->length())
        texts.push_back(field->stringValue()->UTF8String());
    if (auto *b = kr_cast<NSButton>(view)) {
        texts.push_back("[" + Text(b->title()) + "]");
        *button = b;
    }
    const Ref<NSArray> subviews = view->subviews();
    for (NSUInteger i = 0; subviews && i < subviews->count(); ++i)
        collectTexts(kr_cast<NSView>(subviews->objectAtIndex(i)).get(), texts, button);
}

// A stored document the framework reports it cannot read comes up as an
// alert sheet on the library window, made from the framework's error; its
// button ends it. A document that reads shows nothing.
TEST_F(XylaraDocumentTest, AStoredDocumentThatCannotBeReadIsShownAsAnAlertSheet) {
    fixtures::VirtualScreenSession session;
    ASSERT_TRUE(session.begin("xylara-alert", NSMakeSize(1024, 768)));
    LibraryWindowHost host;
    host.window = makeRef<NSWindow>(NSMakeRect(100, 100, 700, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
    host.window->setReleasedWhenClosed(false);
    host.window->makeKeyAndOrderFront(nullptr);
    const char bytes[] = "not an archive of any kind";
    const struct {
        const char *what;
        Ref<NSData> stored;
        std::vector<std::string> sheet;  // empty: no sheet
    } cases[] = {
        {"readable", kr_cast<NSData>(storedSampleShow()->objectForKey(S("xylara-document"))), {}},
        {"damaged", NSData::dataWithBytes(bytes, sizeof bytes), {"The slideshow could not be read.", "[OK]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.stored);
        auto stored = NSMutableDictionary::dictionary();
        stored->setObject(c.stored, S("xylara-document"));
        auto show = showWith({1, 2});
        show->initWithDictionary(stored, nullptr, album.get(), false);
        KRVirtualScreen::drain();
        NSWindow *sheet = host.window->attachedSheet();
        if (c.sheet.empty()) {
            EXPECT_EQ(sheet, nullptr);
            continue;
        }
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        std::vector<std::string> texts;
        NSButton *ok = nullptr;
        collectTexts(sheet->contentView(), texts, &ok);
        EXPECT_EQ(texts, c.sheet);
        ASSERT_TRUE(ok);
        session.screen->clickView(ok);
        EXPECT_EQ(host.window->attachedSheet(), nullptr);
        EXPECT_EQ(slidePaths(show.get()).size(), 2u);  // the default document plays
    }
    host.window->close();
    session.finish(nullptr);
}

// Archives that are cut short, hold another root, or hold options of the
// wrong kinds: the show plays the default document or the defaults.
TEST_F(XylaraDocumentTest, OutsideArchivesOfTheWrongShapeReadSafely) {
    auto good = showWith({1, 2});
    good->initWithNewAlbum(album.get());
    Ref<NSData> whole = NSKeyedArchiver::archivedDataWithRootObject(good->xmDocument());
    const Ref<NSData> unreadable[] = {
        NSData::dataWithBytes(whole->bytes(), whole->length() / 2),
        NSKeyedArchiver::archivedDataWithRootObject(NSArray::arrayWithObject(S("kestro://1"))),
        NSData::data(),
    };
    for (const Ref<NSData> &data : unreadable) {
        auto stored = NSMutableDictionary::dictionary();
        stored->setObject(data, S("xylara-document"));
        auto show = showWith({3});
        show->initWithDictionary(stored, nullptr, makeRef<Album>().get(), true);
        EXPECT_EQ(slidePaths(show.get()), std::vector<std::string>{"kestro://3"});
    }
    auto document = makeRef<XMDocument>();
    auto options = NSMutableDictionary::dictionary();
    options->setObject(NSNumber::numberWithInt(5), S("kXMAuthoringTransitionList"));
    options->setObject(S("long"), S("kXMAuthoringTransitionDuration"));
    options->setObject(NSArray::array(), S("kXMAuthoringColorScheme"));
    options->setObject(S("3"), S("kXMAuthoringImageOrderingMode"));
    document->setDocumentAttribute(options, kXMDocumentAuthoringOptions);
    document->setVideoPaths(NSArray::arrayWithObjects(S("kestro://1"), NSNumber::numberWithInt(4)));
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(NSKeyedArchiver::archivedDataWithRootObject(document), S("xylara-document"));
    auto owner = makeRef<Album>();
    auto show = showWith({});
    show->initWithDictionary(stored, nullptr, owner.get(), false);
    EXPECT_EQ(Text(show->transitionID()), "Default");
    EXPECT_EQ(show->transitionDuration(), 1.0);
    EXPECT_EQ(Text(show->backgroundColor()), "Dark");
    EXPECT_FALSE(show->shuffleSlides());
    EXPECT_EQ(show->xmDocument()->videoPaths()->count(), 1u);  // the number is no path
}

TEST_F(XylaraDocumentTest, SettingsWithoutSlidesReadAsAThemedDictionary) {
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(NSDictionary::dictionaryWithObject(S("Cube"), S("Transition_ID")), S("Settings"));
    auto show = showWith({1});
    show->initWithDictionary(stored, nullptr, album.get(), false);
    EXPECT_EQ(Text(show->transitionID()), "Default");  // no conversion ran
    EXPECT_EQ(slidePaths(show.get()).size(), 1u);
}

// An older saved slideshow written by python's plistlib, converted.
TEST_F(XylaraDocumentTest, AnOlderSlideshowFromPythonConverts) {
    const std::string plist = mHome + "/older.plist";
    const std::string script = mHome + "/older.py";
    std::ofstream(script) << R"(import plistlib, sys
show = {"Transition_ID": "Mosaic Flip Small", "Transition_Direction": 3, "Transition_Speed": 1.5,
        "Seconds_Per_Slide": 4, "Repeat_Show": False, "Show_Fill_Screen": True, "Show_Use_Titles": True,
        "Play_Music": True, "Song_Path": "/music/song.m4a", "Auto_Pan_And_Zoom": True}
own = {"Transition_ID": "Push", "Transition_Speed": 1.5, "Seconds_Per_Slide": 6,
       "Animatate_PanAndZoom": True, "Zoom": 2.0, "Pan_X": 0.1, "Pan_Y": 0.0,
       "End_Zoom": 1.0, "End_PanX": 0.0, "End_PanY": 0.0}
same = {"Transition_ID": "Mosaic Flip Small", "Transition_Speed": 1.5, "Seconds_Per_Slide": 4}
slides = [{"ImageKey": 1, "Settings": own}, {"ImageKey": 2}, {"ImageKey": 3, "Settings": same}]
plistlib.dump({"Settings": show, "Slides": slides, "LastViewedSlideIndex": 2}, open(sys.argv[1], "wb"))
)";
    ASSERT_EQ(std::system(("python3 " + script + " " + plist).c_str()), 0);
    std::ifstream in(plist, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string raw = bytes.str();
    auto stored = kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(
        NSData::dataWithBytes(raw.data(), raw.size()), NSPropertyListImmutable));
    ASSERT_TRUE(stored);

    auto show = showWith({1, 2, 3});
    show->initWithDictionary(stored, nullptr, album.get(), false);
    EXPECT_EQ(Text(show->transitionID()), "TileFlip/SmallToBottom");
    EXPECT_EQ(Text(show->style()), "KenBurns");
    EXPECT_TRUE(show->scalePhotos());
    EXPECT_TRUE(show->showCaptions());
    EXPECT_FALSE(show->showTitleSlides());
    EXPECT_EQ(show->xmDocument()->loopingMode(), 4);
    EXPECT_EQ(Text(show->xmDocument()->audioPaths()->objectAtIndex(0)), "/music/song.m4a");
    EXPECT_EQ(kr_cast<NSNumber>(option(show.get(), kXMAuthoringCroppingMode))->intValue(), 0);

    auto slides = show->xmDocument()->allSlides();
    ASSERT_EQ(slides.size(), 3u);
    // Slide 0: its own transition under the show's preset, 6 + 0 + 1.5 s.
    XMEffectContainer *c0 = slides[0]->parentEffect()->parentContainer();
    EXPECT_EQ(Text(c0->transition()->transitionID()), "Push");
    EXPECT_EQ(Text(c0->transition()->presetID()), "SmallToBottom");
    EXPECT_DOUBLE_EQ(c0->duration(), 7.5);
    EXPECT_TRUE(flag_(slides[0].get(), "keepTransition"));
    EXPECT_TRUE(flag_(slides[0].get(), "keepDuration"));
    EXPECT_TRUE(flag_(slides[0].get(), "keepKenBurns"));
    // By hand: 3000 x 2000 at zoom 2, pan (0.1, 0) -> centre (0.3, 0.5);
    // the end at zoom 1 sits in the middle.
    XMAnimationPath *centre = slides[0]->animationPathForKey(S(kXMSlideAnimatedCropCenterKey.UTF8String()));
    ASSERT_TRUE(centre);
    ASSERT_EQ(centre->keyframes().size(), 2u);
    EXPECT_NEAR(centre->keyframes()[0].x, 0.3, 1e-6);
    EXPECT_NEAR(centre->keyframes()[0].y, 0.5, 1e-6);
    EXPECT_EQ(centre->keyframes()[1].x, 0.5f);
    EXPECT_EQ(centre->keyframes()[1].y, 0.5f);
    XMAnimationPath *zoom = slides[0]->animationPathForKey(S(kXMSlideAnimatedCropZoomKey.UTF8String()));
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->keyframes()[0].x, 2.0f);
    EXPECT_EQ(zoom->keyframes()[1].time, 1.0);
    // Slide 1 has no settings of its own: untouched.
    EXPECT_FALSE(flag_(slides[1].get(), "keepTransition"));
    EXPECT_FALSE(flag_(slides[1].get(), "keepDuration"));
    // Slide 2 matches the show's transition; its time adds slide 0's 1.5 s:
    // 4 + 1.5 + 1.5 = 7 = the show's 4 + 2 x 1.5.
    XMEffectContainer *c2 = slides[2]->parentEffect()->parentContainer();
    EXPECT_DOUBLE_EQ(c2->duration(), 7.0);
    EXPECT_FALSE(flag_(slides[2].get(), "keepTransition"));
    EXPECT_FALSE(flag_(slides[2].get(), "keepDuration"));
    EXPECT_FALSE(show->xmDocument()->documentAttributeForKey(S("randomTransitionList")));

    auto written = NSMutableDictionary::dictionary();
    show->encodeWithDictionary(written);
    EXPECT_EQ(kr_cast<NSNumber>(written->objectForKey(S("LastViewedSlideIndex")))->intValue(), 2);
}

TEST_F(XylaraDocumentTest, AnUnlistedOlderTransitionConvertsToDissolve) {
    auto settings = NSMutableDictionary::dictionary();
    settings->setObject(S("Ripple"), S("Transition_ID"));
    settings->setObject(NSNumber::numberWithInt(9), S("Transition_Direction"));
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(settings, S("Settings"));
    stored->setObject(NSArray::array(), S("Slides"));
    auto show = showWith({1});
    show->initWithDictionary(stored, nullptr, album.get(), false);
    EXPECT_EQ(Text(show->transitionID()), "Dissolve/Default");
    EXPECT_EQ(Text(show->style()), "Classic");
}

}  // namespace
