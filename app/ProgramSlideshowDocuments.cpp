#include "app/ProgramSlideshowDocuments.h"

#include "Album/AlbumKinds.h"
#include "DB/ImageDB.h"
#include "SlideShow/KRXylaraSlideshow.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"

#include <climits>
#include <memory>

namespace {

// An event's attributes as a show's settings (the event is not held: its
// attribute object forgets it when it goes).
class EventSettings : public KRAttributeProtocol {
public:
    explicit EventSettings(const Ref<KREventObjCProxy> &event) : mEvent(event) {}
    KRLibraryStore *db() const override { return mEvent->db(); }
    id attributeForKey(const Ref<NSString> &key) override { return mEvent->attributeForKey(key); }
    void setAttribute(const id &value, const Ref<NSString> &key) override { mEvent->setAttribute(value, key); }

private:
    Ref<KREventObjCProxy> mEvent;
};

// An instant show that keeps its settings for as long as it lives.
class InstantSlideshow : public KRXylaraSlideshow {
public:
    std::unique_ptr<KRAttributeProtocol> ownedSettings;
    id settingsObject;  // a settings object that is itself an object
};

ProgramSlideshowDocuments gDocuments;

}  // namespace

id ProgramSlideshowDocuments::savedSlideshow(SlideshowAlbum *album)
{
    if (!album)
        return nullptr;
    Ref<NSMutableDictionary> stored = album->slideshowDict();
    if (!stored)
        return nullptr;
    return KRXylaraSlideshow::slideshowWithDictionary(stored, album->imageDB(), album, true);
}

id ProgramSlideshowDocuments::personSettings(ImageDB *db, Key personKey)
{
    if (!db || personKey == 0 || personKey > Key(INT32_MAX))
        return nullptr;
    return PersonSlideshowSettingsDelegate::initWithDB(db, int32_t(personKey));
}

id ProgramSlideshowDocuments::newSlideshow(Album *album, const id &settings, const KRPhotoList *photos,
                                           const Ref<NSString> &title)
{
    if (!album || !photos || KRPhotoListCount(photos) == 0)
        return nullptr;
    auto show = makeRef<InstantSlideshow>();
    KRAttributeProtocol *attributes = nullptr;
    if (auto *person = kr_cast<PersonSlideshowSettingsDelegate>(settings.get())) {
        show->settingsObject = settings;
        attributes = person;
    } else if (auto *event = kr_cast<KREventObjCProxy>(settings.get())) {
        show->ownedSettings = std::make_unique<EventSettings>(Ref<KREventObjCProxy>(event));
        attributes = show->ownedSettings.get();
    } else {
        auto *of = kr_cast<Album>(settings.get());
        show->ownedSettings = std::make_unique<KRAlbumSettingsDelegate>(of ? of : album);
        attributes = show->ownedSettings.get();
    }
    std::vector<KRPhotoInfo *> list;
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i)
        list.push_back(KRPhotoListPhotoAtIndex(photos, i));
    show->initWithExistingAlbum(album, attributes, list, title);
    return show;
}

void ProgramInstallSlideshowDocuments() { ArchiveSlideshowDocumentsSetShared(&gDocuments); }
