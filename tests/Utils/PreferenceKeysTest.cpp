#include "Utils/KRCurrentEvent.h"
#include "Utils/PreferenceKeys.h"
#include "UtilsTestSupport.h"

#include "platform/Foundation/NSPropertyList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using kr_test::DefaultsFixture;
using kr_test::ScratchFolder;

namespace {

// The registry lists 232 keys; the sharing password is never written, and
// "BackgroundMusicPath" only exists when a music resource does.
constexpr NSUInteger kKeysWithMusic = 231;
constexpr NSUInteger kKeysWithoutMusic = 230;

struct FileFacts {
    std::string bytes;
    ino_t inode = 0;
    struct timespec mtime = {};
};

FileFacts factsOf(const Ref<NSString> &path) {
    FileFacts f;
    std::ifstream in(path->UTF8String(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    f.bytes = ss.str();
    struct stat st;
    if (::stat(path->UTF8String().c_str(), &st) == 0) {
        f.inode = st.st_ino;
        f.mtime = st.st_mtim;
    }
    return f;
}

Ref<NSDictionary> storedDomain(const Ref<NSString> &file) { return NSDictionary::dictionaryWithContentsOfFile(file); }

// One process start: fresh shared defaults reading the files, then registration.
void launch() {
    NSUserDefaults::resetStandardUserDefaults();
    makeRef<PreferenceKeys>()->assureDefaults();
}

class PreferenceKeysTest : public DefaultsFixture {};

}  // namespace

TEST_F(PreferenceKeysTest, FirstRunWritesEveryRegisteredKeyAndSecondRunWritesNothing) {
    struct Case {
        const char *name;
        bool withMusic;
        NSUInteger keys;
    } cases[] = {{"without music", false, kKeysWithoutMusic}, {"with music", true, kKeysWithMusic}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder resources;
        if (c.withMusic) {
            ASSERT_EQ(::symlink((kr_test::repositoryResources()->UTF8String() + "/en.lproj").c_str(),
                                (resources.str() + "/en.lproj").c_str()),
                      0);
            ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(resources / "Music", true, nullptr));
            ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(resources / "Music/Minuet in G.mp3",
                                                                          NSData::data(), nullptr));
            NSBundle::setMainResourcesPath(resources.path());
        } else {
            NSBundle::setMainResourcesPath(kr_test::repositoryResources());
        }
        NSFileManager::defaultManager()->removeItemAtPath(domainFile());

        launch();
        auto first = storedDomain(domainFile());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->count(), c.keys);
        EXPECT_EQ(first->count(), makeRef<PreferenceKeys>()->_defaultPersistentDefaults()->count());
        EXPECT_FALSE(first->objectForKey("DPAPService.password"_ns));
        EXPECT_EQ(first->objectForKey("BackgroundMusicPath"_ns) != nullptr, c.withMusic);

        const FileFacts before = factsOf(domainFile());
        launch();
        const FileFacts after = factsOf(domainFile());
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
        EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
    }
}

TEST_F(PreferenceKeysTest, StoredValuesSurviveWhateverTheirKind) {
    // Seeded before the first run: a changed number, a boolean where the
    // registry has a string, and an old password that only the keychain layer
    // may move.
    auto seeded = NSMutableDictionary::dictionary();
    seeded->setObject(NSNumber::numberWithInt(24), "NumberOfMonths"_ns);
    seeded->setObject(NSNumber::numberWithBool(true), "ShowCaptions"_ns);
    seeded->setObject("c2VjcmV0"_ns, "DPAPService.password"_ns);
    seeded->setObject("kept"_ns, "NoLongerRegistered"_ns);
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(mRoot / "Preferences", true, nullptr));
    ASSERT_TRUE(seeded->writeToFile(domainFile(), true));

    launch();
    auto stored = storedDomain(domainFile());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->objectForKey("NumberOfMonths"_ns)->isEqual(NSNumber::numberWithInt(24)));
    auto captions = kr_cast<NSNumber>(stored->objectForKey("ShowCaptions"_ns));
    ASSERT_TRUE(captions);
    EXPECT_TRUE(captions->isBoolean());
    EXPECT_TRUE(stored->objectForKey("NoLongerRegistered"_ns));
    EXPECT_TRUE(stored->objectForKey("DPAPService.password"_ns));
    EXPECT_EQ(stored->count(), kKeysWithoutMusic + 2);  // plus the two unregistered keys
    // The rest arrived with the registry's kinds.
    EXPECT_TRUE(stored->objectForKey("ShowArchive"_ns)->isEqual("YES"_ns));
    EXPECT_EQ(kr_cast<NSNumber>(stored->objectForKey("MaxThumbSize"_ns))->intValue(), 360);
    EXPECT_TRUE(kr_cast<NSNumber>(stored->objectForKey("WarnTransactions3"_ns))->isBoolean());
    EXPECT_TRUE(kr_cast<NSString>(stored->objectForKey("DPAPService.databaseName"_ns))->hasSuffix("'s Photos"_ns));
    EXPECT_TRUE(kr_cast<NSArray>(stored->objectForKey("CurrentAlbums"_ns))->firstObject()->isEqual("Photo Library"_ns));
    EXPECT_TRUE(kr_cast<NSData>(stored->objectForKey("BackgroundColors"_ns)));
}

// The print-project editor's shelf starts at a placard of 60 points, unpinned;
// the first run stores both with the other defaults.
TEST_F(PreferenceKeysTest, TheBookShelfPlacardStartsAtSixtyPointsUnpinned) {
    NSBundle::setMainResourcesPath(kr_test::repositoryResources());
    NSFileManager::defaultManager()->removeItemAtPath(domainFile());
    launch();
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FLOAT_EQ(defaults->floatForKey("BookThumbSize"_ns), 60.0f);
    EXPECT_FALSE(defaults->boolForKey("BookThumbSizePinned"_ns));
    auto stored = storedDomain(domainFile());
    ASSERT_TRUE(stored);
    auto size = kr_cast<NSNumber>(stored->objectForKey("BookThumbSize"_ns));
    ASSERT_TRUE(size);
    EXPECT_FLOAT_EQ(size->floatValue(), 60.0f);
}

TEST_F(PreferenceKeysTest, FlagsAndValuesFallBackOnlyWhenAbsent) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(PreferenceKeys::flagWithKey("Absent"_ns, true));
    EXPECT_FLOAT_EQ(PreferenceKeys::floatWithKey("Absent"_ns, 2.5f), 2.5f);
    defaults->setObject("NO"_ns, "Flag"_ns);
    defaults->setFloat(0.25f, "Value"_ns);
    EXPECT_FALSE(PreferenceKeys::flagWithKey("Flag"_ns, true));
    EXPECT_FLOAT_EQ(PreferenceKeys::floatWithKey("Value"_ns, 2.5f), 0.25f);
    PreferenceKeys::setFlagWithKey("Flag"_ns, true);
    EXPECT_TRUE(PreferenceKeys::flagWithKey("Flag"_ns, false));

    EXPECT_FALSE(PreferenceKeys::reverseGeocodeAllowedToProceed());
    defaults->setInteger(2, "GeocodeLookupPreference"_ns);
    EXPECT_TRUE(PreferenceKeys::reverseGeocodeAllowedToProceed());
}

TEST_F(PreferenceKeysTest, NewFaceLayerNeedsBothSteps) {
    PreferenceKeys::setVisitedPinmesa();  // before the layer was shown: no change
    EXPECT_TRUE(PreferenceKeys::showNewFaceLayer());
    PreferenceKeys::setShownNewFaceLayer();
    EXPECT_TRUE(PreferenceKeys::showNewFaceLayer());
    PreferenceKeys::setVisitedPinmesa();
    EXPECT_FALSE(PreferenceKeys::showNewFaceLayer());
}

TEST(PreferenceKeysValuesTest, ComputedDefaultsAndLanguageCodes) {
    EXPECT_TRUE(PreferenceKeys::_cacheAllImagesDefault(256)->isEqualToString("YES"_ns));
    EXPECT_TRUE(PreferenceKeys::_cacheAllImagesDefault(255)->isEqualToString("NO"_ns));
    // A 64-bit figure: more than 4 GB of memory does not wrap.
    EXPECT_GT(PreferenceKeys::megsOfPhysicalMemory(), 0u);

    const char *const codes[][2] = {{"English", "en"}, {"German", "de"}, {"Japanese", "ja"}, {"pt_PT", "pt"},
                                    {"zh_CN", "zh"},   {"zh_TW", "zh-tw"}, {"ko", "ko"}};
    for (const auto &c : codes)
        EXPECT_EQ(PreferenceKeys::_languageCodeForLocalization(NSSTR(c[0]))->UTF8String(), c[1]) << c[0];
    EXPECT_EQ(PreferenceKeys::englishLanguageCode()->UTF8String(), "en");
}

TEST(PreferenceKeysValuesTest, EveryReleaseCheckPasses) {
    // This system behaves as the newest release the checks know.
    EXPECT_GT(PreferenceKeys::systemVersion(), 0x105F);
    EXPECT_TRUE(PreferenceKeys::systemVersionIsPanther());
    EXPECT_TRUE(PreferenceKeys::systemVersionIsTiger());
    EXPECT_TRUE(PreferenceKeys::systemVersionIsFerrow());
    EXPECT_TRUE(PreferenceKeys::systemVersionIsLeopard());
    EXPECT_TRUE(PreferenceKeys::systemVersionIsSnowLeopard());
}

TEST(PreferenceKeysValuesTest, ModifierKeysOfTheCurrentEvent) {
    struct Case {
        uint32_t flags;
        bool caps, shift, control, option, command, any;
    } cases[] = {
        {0, false, false, false, false, false, false},
        {0x10000, true, false, false, false, false, false},  // caps lock alone is no modifier
        {0x20000, false, true, false, false, false, true},
        {0x40000 | 0x10000, true, false, true, false, false, true},
        {0x80000, false, false, false, true, false, true},
        {0x100000, false, false, false, false, true, true},
    };
    static uint32_t current = 0;
    KRSetCurrentEventProvider([] { return KRCurrentEventInfo{true, current, 1.0}; });
    for (const auto &c : cases) {
        current = c.flags;
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(PreferenceKeys::capsLockKeyDown(), c.caps);
        EXPECT_EQ(PreferenceKeys::shiftKeyDown(), c.shift);
        EXPECT_EQ(PreferenceKeys::controlKeyDown(), c.control);
        EXPECT_EQ(PreferenceKeys::optionKeyDown(), c.option);
        EXPECT_EQ(PreferenceKeys::commandKeyDown(), c.command);
        EXPECT_EQ(PreferenceKeys::anyModifierKeyDown(), c.any);
    }
    KRSetCurrentEventProvider(nullptr);
    EXPECT_FALSE(PreferenceKeys::anyModifierKeyDown());
}

TEST(PreferenceKeysValuesTest, BackgroundColoursAreAnArchivedArrayOfFourColours) {
    auto data = PreferenceKeys::defaultBackgroundColorData();
    ASSERT_TRUE(data);
    const std::string bytes(reinterpret_cast<const char *>(data->bytes()), data->length());
    EXPECT_EQ(bytes.find("streamtyped"), 2u);
    EXPECT_NE(bytes.find("NSColor"), std::string::npos);
    EXPECT_EQ(bytes.find("KRArchivedCalibratedColor"), std::string::npos);
    EXPECT_FALSE(PreferenceKeys::canAnimateOnScreen(nullptr));
}
