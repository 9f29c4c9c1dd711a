// The library window as a speech recognizer's delegate (ratings with their
// undo, the four keywords, the steps through the photos) and the titles an
// instant slideshow is given in the places view.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumKeywords.h"
#include "Album/KeywordMgr.h"
#include "Key/KeyMgr.h"
#include "SqDB/SqDB.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace archive_test;

class WindowSpokenCommandsTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        choose({1});
        ASSERT_EQ(c->selectedPhotos().size(), 1u);
    }
    void choose(std::vector<NSUInteger> rows)
    {
        Album *library = mgr->archiveAlbum();
        doc->setCurrentAlbum(library);
        c->selectAlbum(library);
        auto set = NSMutableIndexSet::indexSet();
        for (NSUInteger row : rows)
            set->addIndex(row);
        c->photoView()->selectRowIndexes(set.get(), false);
    }
    int ratingOf(KRPhotoInfo *photo)
    {
        db->beginTransaction();
        const int rating = photo->rating();
        db->endTransaction();
        return rating;
    }
    void rate(KRPhotoInfo *photo, int rating)
    {
        db->beginWriteTransaction();
        photo->setRating(uint16_t(rating), true, false);
        db->endTransaction();
    }
    static std::vector<Key> keywordKeys(KRPhotoInfo *photo)
    {
        std::vector<Key> keys;
        if (Ref<KeyMgr> set = photo->keywords())
            for (NSUInteger i = 0; i < set->count(); ++i)
                keys.push_back(set->keyAtIndex(i));
        return keys;
    }
};

TEST_F(WindowSpokenCommandsTest, SpokenRatingsRateTheChosenPhotoAsTheMenuDoesAndOtherWordsAreIgnored)
{
    const std::vector<KRPhotoInfo *> chosen = c->selectedPhotos();
    ASSERT_EQ(chosen.size(), 1u);
    KRPhotoInfo *photo = chosen[0];
    const struct {
        const char *words;
        int before, after;
    } cases[] = {
        {"No Stars", 4, 0},    {"One Star", 0, 1},    {"Two Stars", 0, 2},   {"Three Stars", 1, 3},
        {"Four Stars", 0, 4},  {"Five Stars", 2, 5},  {"three stars", 2, 2}, {"Three Stars ", 1, 1},
        {"Six Stars", 1, 1},   {"Stars", 4, 4},       {"", 3, 3},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string("\"") + k.words + "\"");
        rate(photo, k.before);
        c->documentUndoManager()->removeAllActions();
        c->speechRecognizer(nullptr, NSString::stringWithUTF8String(k.words));
        EXPECT_EQ(ratingOf(photo), k.after);
        const bool changed = k.after != k.before || std::string(k.words) == "No Stars";
        EXPECT_EQ(c->documentUndoManager()->canUndo(), changed);
        if (changed) {
            c->documentUndoManager()->undo();
            EXPECT_EQ(ratingOf(photo), k.before) << "undone as the menu's rating is";
        }
    }
    c->speechRecognizer(nullptr, nullptr);  // no words at all: nothing
    EXPECT_FALSE(c->documentUndoManager()->canUndo());
}

// A recognizer set up by someone else with the window as its delegate: the
// commands it hears reach the window's spoken commands; the window keeps the
// recognizer it is given and lets it go when the window goes.
TEST_F(WindowSpokenCommandsTest, ARecognizerWithTheWindowAsDelegateRatesAndTheWindowKeepsIt)
{
    KRPhotoInfo *photo = c->selectedPhotos().at(0);
    auto recognizer = makeRef<NSSpeechRecognizer>();
    recognizer->setCommands(NSArray::arrayWithObjects("Three Stars"_ns, "One Star"_ns));
    recognizer->setDelegate(c);
    recognizer->startListening();
    KRWeak<NSSpeechRecognizer> kept(recognizer.get());
    c->setSpokenCommandRecognizer(recognizer.get());
    recognizer = nullptr;
    ASSERT_NE(kept.get(), nullptr) << "the window keeps its recognizer";
    EXPECT_EQ(c->spokenCommandRecognizer(), kept.get());

    const struct {
        const char *said;
        int before, after;
    } cases[] = {{"Three Stars", 1, 3}, {"One Star", 4, 1}, {"Five Stars", 2, 2}};  // the last is not its command
    for (const auto &k : cases) {
        SCOPED_TRACE(k.said);
        rate(photo, k.before);
        kept->heardPhrase(NSString::stringWithUTF8String(k.said));
        EXPECT_EQ(ratingOf(photo), k.after);
    }

    Ref<ArchiveController> other = makeRef<ArchiveController>(doc.get());
    auto second = makeRef<NSSpeechRecognizer>();
    KRWeak<NSSpeechRecognizer> secondKept(second.get());
    other->setSpokenCommandRecognizer(second.get());
    second = nullptr;
    ASSERT_NE(secondKept.get(), nullptr);
    other = nullptr;
    EXPECT_EQ(secondKept.get(), nullptr) << "let go with the window";
}

TEST_F(WindowSpokenCommandsTest, SpokenKeywordsGoOntoTheChosenPhotoWhenTheLibraryKnowsThem)
{
    KeywordMgr *keywords = AlbumKeywordManager::managerOf(db);
    ASSERT_NE(keywords, nullptr);
    const struct {
        const char *words, *keyword;
    } cases[] = {{"Keyword Family", "Family"},
                 {"Keyword Friend", "Friend"},
                 {"Keyword Vacation", "Vacation"},
                 {"Keyword Favorite", "Favorite"}};
    KRPhotoInfo *photo = c->selectedPhotos().at(0);
    std::vector<Key> expected = keywordKeys(photo);  // the sample photo's own keywords stay
    for (const auto &k : cases) {
        SCOPED_TRACE(k.words);
        const Key key = keywords->findOrAddKeywordByString(NSString::stringWithUTF8String(k.keyword))->key();
        expected.push_back(key);
        c->speechRecognizer(nullptr, NSString::stringWithUTF8String(k.words));
        std::vector<Key> got = keywordKeys(photo), want = expected;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    // A keyword the library lacks and a word of another kind change nothing.
    c->speechRecognizer(nullptr, "Keyword Work"_ns);
    c->speechRecognizer(nullptr, "Keyword"_ns);
    EXPECT_EQ(keywordKeys(photo).size(), expected.size());
}

TEST_F(WindowSpokenCommandsTest, SpokenStepsGoToThePhotoGridAndBeepOverAnotherDisplay)
{
    c->switchToOrganizeView();
    KRVirtualScreen::drain();
    ASSERT_EQ(c->currentDisplay(), c->photoDisplay());
    const NSUInteger before = mScreen->beepCount();
    c->speechRecognizer(nullptr, "Next"_ns);
    c->speechRecognizer(nullptr, "Previous"_ns);
    EXPECT_EQ(mScreen->beepCount(), before) << "the grid took both";
    auto other = makeRef<KRViewController>();
    c->setDisplayView(other.get());
    c->speechRecognizer(nullptr, "Next"_ns);
    c->speechRecognizer(nullptr, "Previous"_ns);
    c->speechRecognizer(nullptr, "next"_ns);
    EXPECT_EQ(mScreen->beepCount(), before + 2);
    c->setDisplayView(c->photoDisplay());
}

// Slideshow titles over photos whose places are named in the preferred
// language: the keys of the places are the test's own.
class SlideshowTitleTest : public ArchiveWindowTest {
protected:
    enum Level { kPoi, kCity, kCountry };
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        places = mgr->albumWithKey(kPlacesAlbumKey);
        ASSERT_NE(places, nullptr);
    }
    uint32_t place(const char *name)
    {
        for (const auto &[key, known] : placeKeys)
            if (known == name)
                return key;
        const uint32_t key = 900 + uint32_t(placeKeys.size());
        SqPlace *record = SqPlaceCreate();
        SqPlaceSetPrimaryKey(record, key);
        EXPECT_TRUE(db->sqDB()->addPlace(record, false));
        SqPlaceName *text = SqPlaceNameCreate();
        EXPECT_TRUE(db->sqDB()->addPlaceName(text, false));
        SqPlaceNameSetPlace(text, key);
        SqPlaceNameSetLanguage(text, PreferenceKeys::preferredLanguageCode());
        SqPlaceNameSetString(text, NSString::stringWithUTF8String(name));
        placeKeys.emplace_back(key, name);
        return key;
    }
    // Each photo's point of interest, city and country ("" for none).
    std::string titleFor(const std::vector<std::array<const char *, 3>> &named)
    {
        KRPhotoList *list = KRPhotoListNew();
        db->beginWriteTransaction();
        for (size_t i = 0; i < named.size(); ++i) {
            KRPhotoInfo *photo = db->photoForKey(photos[i]);
            SqPhotoInfo *record = photo->record();
            const char *poi = named[i][kPoi], *city = named[i][kCity], *country = named[i][kCountry];
            SqPhotoInfoSetPoi(record, *poi ? place(poi) : 0);
            SqPhotoInfoSetCity(record, *city ? place(city) : 0);
            SqPhotoInfoSetCountry(record, *country ? place(country) : 0);
            KRPhotoListAddPhoto(list, photo);
        }
        db->endTransaction();
        db->beginTransaction();
        Ref<NSString> title = c->descriptiveTitleStringForPhotos(list, nullptr);
        db->endTransaction();
        KRPhotoListDelete(list);
        return title ? title->UTF8String() : "(nil)";
    }
    Album *places = nullptr;
    std::vector<std::pair<uint32_t, std::string>> placeKeys;
};

TEST_F(SlideshowTitleTest, InThePlacesViewTheMostSpecificSharedPlaceOrTheCountriesNameTheSlideshow)
{
    doc->setCurrentAlbum(places);
    c->selectAlbum(places);
    ASSERT_TRUE(c->isInPlacesMode());
    const struct {
        const char *what;
        std::vector<std::array<const char *, 3>> named;
        const char *title;
    } cases[] = {
        {"one city, two sights", {{"Tower", "Lyon", "France"}, {"Bridge", "Lyon", "France"}}, "Lyon"},
        {"one sight", {{"Tower", "Lyon", "France"}, {"Tower", "Lyon", "France"}}, "Tower"},
        {"a sight only one has: the city", {{"Tower", "Lyon", "France"}, {"", "Lyon", "France"}}, "Lyon"},
        {"two countries", {{"", "Lyon", "France"}, {"", "Rome", "Italy"}}, "France and Italy"},
        {"three countries",
         {{"", "Lyon", "France"}, {"", "Rome", "Italy"}, {"", "Porto", "Portugal"}},
         "France, Italy and more"},
        {"a photo without a country", {{"", "Lyon", "France"}, {"", "Rome", ""}}, "Places"},
        {"no place at all", {{"", "", ""}, {"", "", ""}}, "Places"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(titleFor(k.named), k.title);
    }
}

TEST_F(SlideshowTitleTest, OutsideThePlacesViewPlacesDoNotNameTheSlideshow)
{
    doc->setCurrentAlbum(mgr->archiveAlbum());
    c->selectAlbum(mgr->archiveAlbum());
    ASSERT_FALSE(c->isInPlacesMode());
    EXPECT_EQ(titleFor({{"Tower", "Lyon", "France"}, {"Bridge", "Lyon", "France"}}), "(nil)")
        << "no people chosen either";
}

}  // namespace
