// A fake library for the thumbnail manager: a folder of thumbnail files, a
// store that answers its root, photos of the real model with distinct flat
// colours, and a host that hands out the library album and records progress.
#pragma once
#include "ImageTestPictures.h"
#include "ImagesTestSupport.h"
#include "images/ImageHost.h"
#include "images/ThumbnailManager.h"
#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "Utils/KRFaultSteps.h"

#include <algorithm>
#include <array>
#include <sys/stat.h>

#include <functional>
#include <mutex>

namespace kr_test {

class FakeStore : public KRLibraryStore {
public:
    Ref<NSString> root() const override { return mRoot; }
    bool isTemporary() const override { return mTemporary; }
    KRPhotoList *newPhotoListInKeyOrder() override {
        std::vector<KRPhotoInfo *> sorted = mPhotos;
        std::sort(sorted.begin(), sorted.end(), [](KRPhotoInfo *a, KRPhotoInfo *b) { return a->key() < b->key(); });
        auto *list = new KRPhotoList();
        for (KRPhotoInfo *photo : sorted) list->insertPhoto(photo, false, list->count(), false, false);
        return list;
    }
    Ref<NSString> mRoot;
    bool mTemporary = false;
    std::vector<KRPhotoInfo *> mPhotos;
};

class FakeHost : public ImageHost {
public:
    KRPhotoList *newLibraryAlbumPhotoList(KRLibraryStore *) override {
        if (!album) return nullptr;
        auto *list = new KRPhotoList();
        list->insertList(album, false, 0, false, false);
        return list;
    }
    bool isMounted(KRLibraryStore *) override { return mounted; }
    void setProgressStateWithText(const Ref<NSString> &text, double value) override {
        std::lock_guard<std::mutex> guard(lock);
        (text ? texts : values).push_back(value);
    }
    void keepResponsive() override {
        if (onResponsive) onResponsive();
    }
    KRPhotoList *album = nullptr;
    bool mounted = false;
    std::mutex lock;
    std::vector<double> texts, values;
    std::function<void()> onResponsive;
};

// Photo i's thumbnail colour (R, G, B).
inline std::array<uint8_t, 3> colourOf(int i) {
    return {uint8_t(20 + (i * 37) % 216), uint8_t(20 + (i * 91) % 216), uint8_t(20 + (i / 216) * 50 % 216)};
}

enum class Kind { Normal, NoEvent, Network, MissingFile, Large };

class ThumbnailLibrary {
public:
    explicit ThumbnailLibrary(const std::vector<Kind> &kinds) : mStore(makeRef<FakeStore>()) {
        mStore->mRoot = mFolder.path();
        mkdir(mFolder.file("Thumbs").c_str(), 0700);
        mHost.album = &mAlbum;
        ImageHost::setShared(&mHost);
        for (size_t i = 0; i < kinds.size(); ++i) addPhoto(int(i), kinds[i]);
    }
    ~ThumbnailLibrary() {
        ImageHost::setShared(nullptr);
        mAlbum.removeAll();
        for (KRPhotoInfo *photo : mPhotos) KRSelectableDelete(photo);
    }
    KRPhotoInfo *photo(int i) const { return mPhotos[size_t(i)]; }
    int count() const { return int(mPhotos.size()); }
    Ref<ThumbnailManager> manager() { return ThumbnailManager::initWithDB(mStore.get()); }
    FakeHost &host() { return mHost; }
    FakeStore &store() { return *mStore; }
    const ScratchFolder &folder() const { return mFolder; }
    KRPhotoList &album() { return mAlbum; }

private:
    void addPhoto(int i, Kind kind) {
        KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(kind == Kind::NoEvent ? 0 : 7, mStore.get(), 0);
        std::string name = "Thumbs/" + std::to_string(i) + ".jpg";
        if (kind == Kind::Network) {
            photo->storeImage(kKRImageThumbnail, new KRNetworkImage(nullptr, true));
        } else {
            photo->storeImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(mFolder.path(), NSSTR(name), FourCC("JPEG"))));
            if (kind != Kind::MissingFile) writeAll(mFolder.file(name.c_str()), jpegFor(i, kind));
        }
        photo->setKey(uint32_t(100000 - i), false);  // keys fall as the album goes on
        mPhotos.push_back(photo);
        mStore->mPhotos.push_back(photo);
        mAlbum.insertPhoto(photo, false, mAlbum.count(), false, false);
    }
    static std::vector<uint8_t> jpegFor(int i, Kind kind) {
        int w = kind == Kind::Large ? 400 : 24, h = kind == Kind::Large ? 300 : 18;
        std::vector<uint8_t> pixels(size_t(w * h * 4), 255);
        auto c = colourOf(i);
        for (size_t p = 0; p < pixels.size(); p += 4) pixels[p] = c[2], pixels[p + 1] = c[1], pixels[p + 2] = c[0];
        std::vector<uint8_t> jpeg;
        KREncodeJPEG({pixels.data(), w, h, size_t(w) * 4}, 95, {}, jpeg);
        return jpeg;
    }

    ScratchFolder mFolder;
    Ref<FakeStore> mStore;
    FakeHost mHost;
    KRPhotoList mAlbum;
    std::vector<KRPhotoInfo *> mPhotos;
};

}  // namespace kr_test
