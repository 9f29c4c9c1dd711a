// Album attributes, comments, slideshow settings (getters, setters, the
// settings XML and the disc-authoring codes) and the publish settings.
#include "AlbumSampleLibrary.h"

#include "Album/Album.h"
#include "Album/AlbumSlideshow.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumXML.h"
#include "platform/DravikCore/DVThread.h"
#include "tests/fixtures/MainThreadFence.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSValue.h"

namespace {

// Every change mask an album announces.
struct AnnouncedFields {
    explicit AnnouncedFields(Album &album) {
        MessageReceiverInit(
            &listener,
            [](uint32_t code, SupportWord, SupportWord data2, SupportWord, void *self) {
                if (code == kMsgAlbumChanged)
                    static_cast<AnnouncedFields *>(self)->masks.push_back(*reinterpret_cast<const uint64_t *>(data2));
            },
            this);
        MessageSenderAddReceiver(album.messageSender(), &listener);
    }
    ~AnnouncedFields() { MessageReceiverDispose(&listener); }
    MessageReceiver listener{};
    std::vector<uint64_t> masks;
};

// Maps the engine's identifiers "X-<name>" to the older "<name>" and back.
class PrefixEngine : public AlbumSlideshowEngine {
public:
    PrefixEngine() { AlbumSetSlideshowEngine(this); }
    ~PrefixEngine() override { AlbumSetSlideshowEngine(nullptr); }
    Ref<NSString> oldTransitionIDFromXylaraTransitionID(const Ref<NSString> &id) override {
        return id->hasPrefix("X-"_ns) ? id->substringFromIndex(2) : nullptr;
    }
    Ref<NSString> oldTransitionIDToXylaraTransitionID(const Ref<NSString> &id) override {
        return ns("X-")->stringByAppendingString(id);
    }
};

constexpr uint32_t code(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint8_t(c[3]);
}

std::string text(const id &v) {
    if (auto s = kr_cast<NSString>(v)) return s->UTF8String();
    if (auto n = kr_cast<NSNumber>(v)) return n->stringValue()->UTF8String();
    return "<nil>";
}

}  // namespace

TEST(AlbumSlideshowTest, AttributeChangesAnnounceOnlyRealChanges) {
    AlbumTestPinEnvironment();
    auto album = makeRef<Album>();
    AnnouncedFields heard(*album);
    album->setAttribute("K"_ns, ns("v"));
    album->setAttribute("K"_ns, ns("v"));          // equal: nothing
    album->setAttribute("K"_ns, nullptr);          // nil value: ignored
    album->setAttribute(nullptr, ns("v"));         // nil key: ignored
    album->removeAttribute("Absent"_ns);           // absent: nothing
    EXPECT_EQ(heard.masks, std::vector<uint64_t>{kAlbumChangedAttribute});
    EXPECT_TRUE(album->hasAttribute("K"_ns));
    album->removeAttribute("K"_ns);
    EXPECT_FALSE(album->hasAttribute("K"_ns));
    heard.masks.clear();
    album->setComments(ns("Beach"));
    album->setComments(ns("Beach"));  // equal text: still announced
    ASSERT_EQ(heard.masks.size(), 3u);
    EXPECT_EQ(heard.masks[0], kAlbumChangedAttribute);
    EXPECT_EQ(heard.masks[1], 0x40000000u);
    EXPECT_EQ(heard.masks[2], 0x40000000u);
    EXPECT_EQ(text(album->attribute("AAnnotation"_ns)), "Beach");
    album->setComments(nullptr);
    EXPECT_FALSE(album->comments());
}

TEST(AlbumSlideshowTest, GettersReadEngineKeysThenDefaults) {
    AlbumTestPinEnvironment();
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::pair<const char *, id> set[] = {{"XylaraRepeatSlideshow", NSNumber::numberWithBool(true)},
                                               {"BackgroundMusicPath", ns("/music/default.mp3")},
                                               {"XylaraStyle", ns("KenBurns")},
                                               {"XylaraTransitionDuration", NSNumber::numberWithFloat(2.5f)}};
    for (const auto &[key, value] : set) defaults->setObject(value, ns(key));
    auto album = makeRef<Album>();
    EXPECT_TRUE(album->repeatSlideShow());
    EXPECT_TRUE(album->slideShowAutoPanAndZoom());
    EXPECT_EQ(text(album->slideshowSongPath()), "/music/default.mp3");
    EXPECT_FLOAT_EQ(album->slideShowTransitionSpeed(), 2.5f);
    EXPECT_FALSE(album->slideshowPlaylistName());
    // Fixed answers whatever the attributes say.
    EXPECT_FALSE(album->slideShowUseRankings());
    EXPECT_FALSE(album->slideShowShowControls());
    EXPECT_FALSE(album->reducedSlideshowOptions());
    EXPECT_FALSE(album->slideshowPreviewDelegate());
    album->setAttribute("XylaraRepeatSlideshow"_ns, NSNumber::numberWithBool(false));
    album->setAttribute("XylaraStyle"_ns, ns("Classic"));
    album->setAttribute("XylaraSongPathsAttr"_ns, NSArray::arrayWithObject(ns("/music/a.mp3")));
    album->setAttribute("XylaraPlaylistNameAttr"_ns, ns("Summer"));
    album->setAttribute("XylaraHasPlaylist"_ns, NSNumber::numberWithBool(true));
    EXPECT_FALSE(album->repeatSlideShow());
    EXPECT_FALSE(album->slideShowAutoPanAndZoom());
    EXPECT_EQ(text(album->slideshowSongPath()), "/music/a.mp3");
    EXPECT_EQ(text(album->slideshowPlaylistName()), "Summer");
    // The older keys written by the setters do not change what the getters answer.
    album->setRepeatSlideShow(true);
    EXPECT_EQ(text(album->attribute("Repeat_Show"_ns)), "1");
    EXPECT_FALSE(album->repeatSlideShow());
    // Song title: the stored title, else the playlist name, else the empty text.
    EXPECT_EQ(text(album->slideShowSongTitle()), "");
    album->setSlideShowPlaylistName(ns("Road"));
    EXPECT_EQ(text(album->slideShowSongTitle()), "Road");
    album->setAttribute("Song_Title"_ns, ns("Theme"));
    EXPECT_EQ(text(album->slideShowSongTitle()), "Theme");
    for (const auto &[key, value] : set) defaults->removeObjectForKey(ns(key));
}

TEST(AlbumSlideshowTest, SecondsPerSlideDependsOnlyOnTheSharedLibraryGroup) {
    AlbumTestPinEnvironment();
    auto album = makeRef<Album>();
    album->setAttribute("Seconds_Per_Slide"_ns, NSNumber::numberWithInt(9));
    EXPECT_EQ(album->secondsPerSlide(), 3);
    album->setGroup(kDPAPGroup);
    EXPECT_EQ(album->secondsPerSlide(), 5);
}

TEST(AlbumSlideshowTest, SettingsXMLWritesPresentKeysInOrder) {
    AlbumTestPinEnvironment();
    auto album = makeRef<Album>();
    album->setSlideShowSongPath(ns("/m/s.mp3"));
    album->removeAttribute("Song_Title"_ns);
    EXPECT_EQ(text(album->slideshowSettingsXML()->XMLString()),
              "<slideshowSettings><Song_Path>/m/s.mp3</Song_Path></slideshowSettings>");
    album->setAttribute("Transition_Speed"_ns, NSNumber::numberWithFloat(1.5f));
    album->setAttribute("Background_Music"_ns, NSNumber::numberWithBool(true));
    EXPECT_EQ(text(album->slideshowSettingsXML()->XMLString()),
              "<slideshowSettings><Background_Music>1</Background_Music><Song_Path>/m/s.mp3</Song_Path>"
              "<Transition_Speed>1.5</Transition_Speed></slideshowSettings>");
}

TEST(AlbumSlideshowTest, SettingsXMLReadsNumbersAndTexts) {
    AlbumTestPinEnvironment();
    auto album = makeRef<Album>();
    album->setSlideshowSettings(ns("<slideshowSettings><Seconds_Per_Slide>7.9</Seconds_Per_Slide>"
                                   "<Transition_Speed>1.5</Transition_Speed><Transition_ID>Cube</Transition_ID>"
                                   "<Unknown>4</Unknown><Repeat_Show>1</Repeat_Show></slideshowSettings>"));
    EXPECT_EQ(text(album->attribute("Seconds_Per_Slide"_ns)), "7");
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(album->attribute("Transition_Speed"_ns))->doubleValue(), 1.5);
    EXPECT_EQ(text(album->attribute("Transition_ID"_ns)), "Cube");
    EXPECT_EQ(text(album->attribute("Repeat_Show"_ns)), "1");
    EXPECT_FALSE(album->hasAttribute("Unknown"_ns));
    // Text that does not parse leaves the attributes as they are.
    auto before = album->attributes();
    album->setSlideshowSettings(ns("<slideshowSettings><Repeat_Show>0</Repeat_Show>"));
    EXPECT_TRUE(album->attributes()->isEqual(before));
}

TEST(AlbumSlideshowTest, DiscAuthoringCodes) {
    AlbumTestPinEnvironment();
    PrefixEngine engine;
    auto album = makeRef<Album>();
    struct Case {
        const char *identifier;
        uint32_t expected;
    } transitions[] = {{"X-Dissolve", code("xdis")}, {"X-Mosaic Flip Large", code("mfll")},
                       {"X-Fade Through Black", code("fdtb")}, {"X-Twirl", code("twrl")},
                       {"X-Ripple", code("none")}, {"NoEngineName", code("none")}};
    for (const auto &c : transitions) {
        album->setAttribute("XylaraTransitionID"_ns, ns(c.identifier));
        EXPECT_EQ(album->slideShowTransitionForExportToDiscora(), c.expected) << c.identifier;
    }
    struct DirectionCase {
        int direction;
        uint32_t expected;
    } directions[] = {{1, code("righ")}, {5, code("righ")}, {2, code("left")}, {6, code("left")},
                      {3, code("down")}, {14, code("down")}, {4, code("up  ")}, {13, code("up  ")},
                      {9, code("none")}, {0, code("none")}};
    for (const auto &c : directions) {
        album->setAttribute("XylaraTransitionDirection"_ns, NSNumber::numberWithInt(c.direction));
        EXPECT_EQ(album->slideShowTransitionDirectionForExportToDiscora(), c.expected) << c.direction;
    }
    EXPECT_EQ(code("up  "), 0x75702020u);
}

TEST(AlbumSlideshowTest, UpgradeCopiesOlderTransitionAndSeconds) {
    AlbumTestPinEnvironment();
    PrefixEngine engine;
    auto album = makeRef<Album>();
    album->setAttribute("Transition_ID"_ns, ns("Push"));
    album->setAttribute("Seconds_Per_Slide"_ns, NSNumber::numberWithDouble(4.7));
    album->upgradeSlideshowAttributes();
    EXPECT_EQ(text(album->attribute("XylaraTransitionID"_ns)), "X-Push");
    EXPECT_EQ(text(album->attribute("XylaraTransitionDuration"_ns)), "4");
    EXPECT_EQ(text(album->slideshowTransitionIdentifier()), "Push");
}

TEST(AlbumSlideshowTest, PublishSettingsAndPublishableGroups) {
    AlbumTestPinEnvironment();
    auto album = makeRef<Album>();
    album->setName(ns("Trip"));
    album->setAttribute("Repeat_Show"_ns, NSNumber::numberWithInt(1));
    auto settings = album->publishSettings();
    EXPECT_EQ(text(settings->objectForKey("KRHPublishSetNameKey"_ns)), "Trip");
    EXPECT_FALSE(settings->objectForKey("KRHPublishSetCommentsKey"_ns));
    EXPECT_EQ(text(settings->objectForKey("KRHPublishSetSlideshowSettingsKey"_ns)),
              "<slideshowSettings><Repeat_Show>1</Repeat_Show></slideshowSettings>");
    struct Case {
        uint64_t group;
        bool publishable;
    } cases[] = {{kFolderGroup, true}, {kSmartGroup, true}, {kUserCreatedGroup, true}, {kShelfGroup, true},
                 {kTrashGroup, false}, {kArchiveAlbumGroup, false}, {kBookGroup, false}};
    for (const auto &c : cases) {
        album->setGroup(c.group);
        EXPECT_EQ(album->canPublish(), c.publishable) << std::hex << c.group;
    }
    EXPECT_FALSE(album->isPublishedToService(ns("KRHPublishServiceCumulo")));
}

TEST(AlbumSlideshowTest, ExportValuesComeFromTheSettingsAlbum) {
    AlbumTestPinEnvironment();
    auto library = makeRef<ArchiveAlbum>();
    auto album = makeRef<SlideshowAlbum>();
    library->setGroup(kDPAPGroup);
    library->setAttribute("XylaraTransitionDirection"_ns, NSNumber::numberWithInt(6));
    album->setAttribute("XylaraShuffleSlides"_ns, NSNumber::numberWithBool(true));
    album->setComments(ns("Notes"));
    AlbumXMLAlbum entry;
    AlbumExportSlideshowValues(entry, *album, *library);
    EXPECT_TRUE(entry.isSlideshow);
    EXPECT_EQ(text(entry.comments), "Notes");
    EXPECT_EQ(entry.end.secondsPerSlide, 5);
    EXPECT_EQ(entry.end.transitionDirection, 6);
    EXPECT_TRUE(entry.end.randomSlideShow);
    AlbumExportSlideshowValues(entry, *album, *album);
    EXPECT_EQ(entry.end.secondsPerSlide, 3);
    EXPECT_EQ(entry.end.transitionDirection, 1) << "a saved slideshow's own fixed answer";
    EXPECT_FLOAT_EQ(entry.end.transitionSpeed, 1.0f);
}

namespace {
// Answers the music question with a given button and notes what it saw.
struct MusicQuestion : DBAlertBackend {
    explicit MusicQuestion(int button) : answer(button) { DBSetAlertBackend(this); }
    ~MusicQuestion() override { DBSetAlertBackend(nullptr); }
    int runAlert(const DBAlertRequest &request) override {
        titleKey = request.titleKey ? request.titleKey->UTF8String() : std::string();
        buttons = request.buttonKeys.size();
        buttonKeys.clear();
        for (const Ref<NSString> &key : request.buttonKeys) buttonKeys.push_back(key->UTF8String());
        messageKey = request.messageKey ? request.messageKey->UTF8String() : std::string("<none>");
        duringDrag = Album::inDragMusicEvent();
        return answer;
    }
    int answer;
    std::string titleKey;
    size_t buttons = 0;
    std::vector<std::string> buttonKeys;
    std::string messageKey;
    bool duringDrag = false;
};

struct MusicChoices : AlbumLaunchedHost {
    void addSongToMusicChoices(const Ref<NSString> &path) override { added.push_back(path->UTF8String()); }
    std::vector<std::string> added;
};
}  // namespace

TEST(AlbumSlideshowTest, ADroppedSongBecomesTheDefaultOnlyOnOK) {
    AlbumTestPinEnvironment();
    auto defaults = NSUserDefaults::standardUserDefaults();
    struct Case {
        int button;
        bool taken;
    } cases[] = {{0, true}, {1, false}};
    for (const Case &c : cases) {
        defaults->removeObjectForKey(ns("BackgroundMusicPath"));
        auto album = makeRef<Album>();
        MusicChoices host;
        MusicQuestion question(c.button);
        auto timer = NSTimer::timerWithTimeInterval(0.5, nullptr, SEL("validateMusicChange:"), ns("/music/song.m4a"), false);
        EXPECT_FALSE(Album::inDragMusicEvent());
        album->validateMusicChange(timer.get());
        EXPECT_FALSE(Album::inDragMusicEvent());
        EXPECT_TRUE(question.duringDrag);
        EXPECT_EQ(question.titleKey, "SSMusicMakeDefault");
        EXPECT_EQ(question.buttons, 2u);
        EXPECT_EQ(question.buttonKeys, (std::vector<std::string>{"OK", "Cancel"}));
        EXPECT_EQ(question.messageKey, "") << "no message";
        auto stored = kr_cast<NSString>(defaults->objectForKey(ns("BackgroundMusicPath")));
        auto song = kr_cast<NSString>(album->attribute(ns("Song_Path")));
        if (c.taken) {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->UTF8String(), "/music/song.m4a");
            ASSERT_TRUE(song);
            EXPECT_EQ(song->UTF8String(), "/music/song.m4a");
            EXPECT_EQ(host.added, std::vector<std::string>{"/music/song.m4a"});
        } else {
            EXPECT_FALSE(stored);
            EXPECT_FALSE(song);
            EXPECT_TRUE(host.added.empty());
        }
    }
    // No path in the timer: the question is asked, nothing is changed.
    auto album = makeRef<Album>();
    MusicQuestion question(0);
    album->validateMusicChange(nullptr);
    EXPECT_TRUE(question.duringDrag);
    EXPECT_FALSE(album->attribute(ns("Song_Path")));
}

// The library album of a library on disk: the song taken on OK is written in
// a write transaction of its own (none is open afterwards), announced once as
// the song change and read back from the library opened again.
TEST(AlbumSlideshowTest, ASongTakenForTheLibraryAlbumIsStoredInTheLibrary) {
    AlbumTempFolder root;
    auto defaults = NSUserDefaults::standardUserDefaults();
    {
        Ref<DBDocument> doc = AlbumOpenSampleLibrary(root, 3);
        ASSERT_TRUE(doc);
        Album *library = dynamic_cast<AlbumMgr *>(doc->albumMgr())->archiveAlbum();
        ASSERT_TRUE(library);
        AnnouncedFields announced(*library);
        MusicChoices host;
        MusicQuestion question(0);
        auto timer = NSTimer::timerWithTimeInterval(0.5, nullptr, SEL("validateMusicChange:"), ns("/music/Night Song.mp3"),
                                                    false);
        library->validateMusicChange(timer.get());
        EXPECT_FALSE(doc->db()->isInTransaction());
        EXPECT_EQ(text(library->attribute(ns("Song_Path"))), "/music/Night Song.mp3");
        EXPECT_EQ(text(library->attribute(ns("Song_Title"))), "Night Song") << "a file without tags: its name";
        // The transaction's changes are announced together at its end.
        EXPECT_EQ(std::count_if(announced.masks.begin(), announced.masks.end(), [](uint64_t m) { return m & 0x400; }),
                  1);
        doc->close();
    }
    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
    doc->db()->beginTransaction();
    Album *library = dynamic_cast<AlbumMgr *>(doc->albumMgr())->archiveAlbum();
    ASSERT_TRUE(library);
    EXPECT_EQ(text(library->attribute(ns("Song_Path"))), "/music/Night Song.mp3");
    doc->db()->endTransaction();
    doc->close();
    defaults->removeObjectForKey(ns("BackgroundMusicPath"));
}

TEST(AlbumSlideshowTest, ASavedSlideshowGivesItsOwnFixedAnswers) {
    AlbumTestPinEnvironment();
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(ns("/old/music.mp3"), "BackgroundMusicPath"_ns);
    defaults->setObject(NSNumber::numberWithInt(6), "XylaraTransitionDirection"_ns);
    auto show = makeRef<SlideshowAlbum>();
    show->setAttribute("XylaraTransitionDuration"_ns, NSNumber::numberWithDouble(4.5));
    const Album &asAlbum = *show;
    EXPECT_EQ(asAlbum.secondsPerSlide(), 3);
    EXPECT_EQ(asAlbum.slideShowTransitionDirection(), 1);
    EXPECT_FLOAT_EQ(asAlbum.slideShowTransitionSpeed(), 1.0f);
    EXPECT_EQ(text(asAlbum.slideshowSongPath()), "") << "no song: empty, not the user default";
    EXPECT_FALSE(asAlbum.slideshowPlaylistName());
    show->setAttribute("XylaraSongPathsAttr"_ns, NSArray::array());
    EXPECT_EQ(text(asAlbum.slideshowSongPath()), "");
    auto songs = NSMutableArray::array();
    songs->addObject(ns("/a.m4a"));
    songs->addObject(ns("/b.m4a"));
    show->setAttribute("XylaraSongPathsAttr"_ns, songs);
    EXPECT_EQ(text(asAlbum.slideshowSongPath()), "/a.m4a");
    EXPECT_TRUE(asAlbum.allowsMovies());
    auto plain = makeRef<Album>();
    EXPECT_EQ(plain->slideShowTransitionDirection(), 6) << "other albums still follow the defaults";
    defaults->removeObjectForKey("BackgroundMusicPath"_ns);
    defaults->removeObjectForKey("XylaraTransitionDirection"_ns);
}

TEST(AlbumSlideshowTest, ASavedSlideshowsFaceDataSubscriptionEndsWithIt) {
    AlbumTestPinEnvironment();
    auto message = DVMessage::messageWithCategory(DVMessage::registerMessageCategoryForName("NewFaceDetector"_ns), 1);
    ASSERT_TRUE(DVThread::threadsSubscribedTo(message).empty());
    {
        auto show = makeRef<SlideshowAlbum>();
        EXPECT_EQ(DVThread::threadsSubscribedTo(message).size(), 1u);
    }
    EXPECT_TRUE(DVThread::threadsSubscribedTo(message).empty()) << "no message reaches a destroyed album";
    DVThread::mainThread()->sendMessage(message);
    EXPECT_TRUE(DeliverMainThreadMessages());
}

TEST(AlbumSlideshowTest, DictionaryFloats) {
    auto d = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithDouble(2.5), "n"_ns, ns("0.75"), "t"_ns,
                                                        NSArray::array(), "a"_ns);
    EXPECT_FLOAT_EQ(KRDictionaryFloatForKey(d, "n"_ns), 2.5f);
    EXPECT_FLOAT_EQ(KRDictionaryFloatForKey(d, "t"_ns), 0.75f);
    EXPECT_FLOAT_EQ(KRDictionaryFloatForKey(d, "a"_ns), 0.0f);
    EXPECT_FLOAT_EQ(KRDictionaryFloatForKey(d, "missing"_ns), 0.0f);
    EXPECT_FLOAT_EQ(KRDictionaryFloatForKey(nullptr, "n"_ns), 0.0f);
}
