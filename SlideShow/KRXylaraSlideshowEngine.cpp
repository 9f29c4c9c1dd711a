// The themed show as the albums' slideshow engine: a slideshow album makes,
// stores and edits its show through these calls.
#include "SlideShow/KRXylaraSlideshow.h"

#include "Album/AlbumSlideshow.h"

namespace {

class XylaraEngine : public AlbumSlideshowEngine {
public:
    Ref<NSString> oldTransitionIDFromXylaraTransitionID(const Ref<NSString> &transitionID) override {
        return KRXylaraSlideshow::oldTransitionIDFromXylaraTransitionID(transitionID);
    }
    Ref<NSString> oldTransitionIDToXylaraTransitionID(const Ref<NSString> &oldName) override {
        return KRXylaraSlideshow::oldTransitionIDToXylaraTransitionID(oldName);
    }
    id slideshowWithDictionary(const Ref<NSDictionary> &stored, ImageDB *db, Album *album,
                               bool reconfigurePhotos) override {
        return KRXylaraSlideshow::slideshowWithDictionary(stored, db, album, reconfigurePhotos);
    }
    id newSlideshowForAlbum(Album *album) override { return KRXylaraSlideshow::slideshowWithNewAlbum(album); }
    Ref<NSDictionary> encodeSlideshow(const id &show) override {
        KRXylaraSlideshow *xylara = of(show);
        if (!xylara) return nullptr;
        Ref<NSMutableDictionary> stored = NSMutableDictionary::dictionary();
        xylara->encodeWithDictionary(stored);
        return stored;
    }
    void updateTitle(const id &show) override {
        if (KRXylaraSlideshow *xylara = of(show)) xylara->updateTitle();
    }
    void setDirty(const id &show, bool dirty) override {
        if (KRXylaraSlideshow *xylara = of(show)) xylara->setDirty(dirty);
    }
    void addPhoto(const id &show, KRPhotoInfo *photo) override {
        if (KRXylaraSlideshow *xylara = of(show)) xylara->addPhoto(photo);
    }
    void addPhotos(const id &show, const std::vector<KRPhotoInfo *> &photos) override {
        if (KRXylaraSlideshow *xylara = of(show)) xylara->addPhotos(photos);
    }
    void removePhoto(const id &show, KRPhotoInfo *photo) override {
        if (KRXylaraSlideshow *xylara = of(show)) xylara->removePhoto(photo);
    }
    void removePhotos(const id &show, const std::vector<KRPhotoInfo *> &photos) override {
        if (KRXylaraSlideshow *xylara = of(show)) xylara->removePhotos(photos);
    }
    void photoImageChanged(const id &show, KRPhotoInfo *photo) override {
        if (KRXylaraSlideshow *xylara = of(show)) xylara->photoImageChanged(photo);
    }
    void photoChanged(const id &show, KRPhotoInfo *photo) override {
        if (KRXylaraSlideshow *xylara = of(show)) xylara->photoChanged(photo);
    }
    void photoPropertiesChanged(const id &show, KRPhotoInfo *photo) override {
        if (KRXylaraSlideshow *xylara = of(show)) xylara->photoPropertiesChanged(photo);
    }
    std::vector<uint32_t> photoList(const id &show) override {
        KRXylaraSlideshow *xylara = of(show);
        return xylara ? xylara->photoList() : std::vector<uint32_t>{};
    }

private:
    static KRXylaraSlideshow *of(const id &show) { return kr_cast<KRXylaraSlideshow>(show).get(); }
};

}  // namespace

void KRXylaraSlideshow::installAlbumSlideshowEngine() {
    static XylaraEngine engine;
    AlbumSetSlideshowEngine(&engine);
}
