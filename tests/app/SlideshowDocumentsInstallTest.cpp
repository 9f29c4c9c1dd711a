// The library window's slideshow documents as the program installs them:
// an instant show of an album's photos keeps its settings where they belong
// (the album's attributes, an event's, a person's) for as long as it lives;
// no photos make no show; a person needs a face key.
#include "tests/Album/AlbumSampleLibrary.h"

#include "Archive/window/ArchiveSlideshowDocuments.h"
#include "SlideShow/KRXylaraSlideshow.h"
#include "app/AppServices.h"
#include "app/AppSlots.h"
#include "app/ProgramSlideshowDocuments.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SlideshowDocumentsInstallTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { openLibrary(3); }
    KRPhotoList *allPhotos()
    {
        KRPhotoList *list = KRPhotoListNew();
        for (Key key : photos)
            KRPhotoListAddPhoto(list, db->photoForKey(key));
        return list;
    }
};

TEST_F(SlideshowDocumentsInstallTest, TheProgramMakesInstantShowsThatKeepTheirSettings)
{
    KRInstallAppServices();
    ArchiveSlideshowDocuments *documents = ArchiveSlideshowDocumentsShared();
    ASSERT_NE(dynamic_cast<ProgramSlideshowDocuments *>(documents), nullptr);
    bool listed = false;
    for (const KRServiceSlotEntry &slot : KRServiceSlots())
        if (std::string(slot.name) == "Library window slideshow documents")
            listed = slot.isInstalled && slot.isInstalled();
    EXPECT_TRUE(listed);

    Album *library = mgr->archiveAlbum();
    ASSERT_TRUE(library);
    db->beginWriteTransaction();
    KRPhotoList *list = allPhotos();
    KRRoll *event = KRPhotoListPhotoAtIndex(list, 0)->roll();
    ASSERT_TRUE(event);
    auto eventAttributes = makeRef<KREventObjCProxy>();
    eventAttributes->initWithEvent(event);
    const struct {
        const char *what;
        id settings;
    } cases[] = {
        {"the album's", id(library)},
        {"an event's", id(eventAttributes)},
        {"a person's", documents->personSettings(db, 7)},
    };
    for (const auto &k : cases) {
        ASSERT_TRUE(k.settings) << k.what;
        id made = documents->newSlideshow(library, k.settings, list, "Trip"_ns);
        auto *show = kr_cast<KRXylaraSlideshow>(made.get());
        ASSERT_TRUE(show) << k.what;
        EXPECT_TRUE(show->isInstantSlideshow()) << k.what;
        EXPECT_EQ(show->album(), library) << k.what;
        ASSERT_TRUE(show->settingsDelegate()) << k.what;
        EXPECT_EQ(show->settingsDelegate()->db(), static_cast<KRLibraryStore *>(db)) << k.what;
    }
    // A person's settings are the face database's.
    EXPECT_TRUE(kr_cast<PersonSlideshowSettingsDelegate>(documents->personSettings(db, 7).get()));
    EXPECT_FALSE(documents->personSettings(db, 0)) << "no face key";
    EXPECT_FALSE(documents->personSettings(nullptr, 7)) << "no library";
    KRPhotoList *none = KRPhotoListNew();
    EXPECT_FALSE(documents->newSlideshow(library, id(library), none, "Trip"_ns));
    KRPhotoListDelete(none);
    KRPhotoListDelete(list);
    db->endTransaction();
}

}  // namespace
