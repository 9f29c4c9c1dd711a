// A project on a test library of its own: the library in a scratch folder,
// the project a book (product type 7) on it, and photos added by key and
// size with the library's record written.
#pragma once

#include "BookElementFakes.h"
#include "BookTestSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "tests/fixtures/model/FakeLibraryStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace book_test {

class ProjectOnLibrary : public ::testing::Test {
protected:
    // Makes the library in the scratch folder's subfolder `name` and sets it as the project's.
    void openLibrary(const std::string &name) {
        folder = scratchFolder() + "/" + name;
        std::filesystem::create_directories(folder);
        store = makeRef<fixtures::FakeLibraryStore>(folder);
        book->setDB(store.get());
        book->setProductTypeCode(7);
    }
    // The same on a fresh home: its folders emptied (themes a test writes
    // go there) and the theme catalogue read anew.
    void openLibraryOnFreshHome(const std::string &name) {
        booktest::home().apply();
        booktest::home().clear();
        KRTemplate::_resetCatalogue();
        openLibrary(name);
    }
    // A photo of the key and image size, with a caption and a rotation when given.
    KRPhotoInfo *addPhoto(uint32_t key, float w, float h, const char *caption = nullptr, float rotation = 0) {
        auto *p = new KRPhotoInfo(store.get(), nullptr);
        store->beginWriteTransaction();
        p->setKey(key, false);
        SqPhotoInfoSetPrimaryKey(p->record(), key);
        p->setImage(kKRImageCurrent, new KRFileImage(), false, false);
        p->setImageSize(kKRImageCurrent, w, h, false);
        if (rotation != 0) p->setImageRotation(kKRImageCurrent, rotation, false);
        if (caption) p->setCaption(NSString::stringWithUTF8String(caption), false, true);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
        store->adoptPhoto(p);
        return p;
    }

    // Each page's design followed by the index in `photos` of the photo in
    // each of its holes, in hole order ("-" for an empty hole).
    std::vector<std::string> designsAndPhotos(const std::vector<KRPhotoInfo *> &photos) const {
        std::vector<std::string> out;
        for (const auto &p : book->pages()) {
            Ref<NSString> design = p->pageDesign();
            std::string s = design ? design->UTF8String() : "(nil)";
            for (KRPageElement *hole : p->orderedHoleElements()) {
                KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
                s += photo ? std::to_string(std::find(photos.begin(), photos.end(), photo) - photos.begin()) : "-";
            }
            out.push_back(s);
        }
        return out;
    }

    std::string folder;
    Ref<fixtures::FakeLibraryStore> store;
    Ref<KRBook> book = KRBook::init();
};

// A project on the library whose themes are the ones the build draws
// (KR_THEMES_DIR set for the test and given back as it was at its end).
class ProjectOnBuiltThemes : public ProjectOnLibrary {
protected:
    void openLibraryOnBuiltThemes(const std::string &name) {
        openLibraryOnFreshHome(name);
        if (const char *was = std::getenv("KR_THEMES_DIR")) mThemesWere = was;
        setenv("KR_THEMES_DIR", KR_BINARY_DIR "/resources-generated/Themes", 1);
        KRTemplate::_resetCatalogue();
    }
    void TearDown() override {
        book.reset();
        if (mThemesWere) setenv("KR_THEMES_DIR", mThemesWere->c_str(), 1);
        else unsetenv("KR_THEMES_DIR");
        KRTemplate::_resetCatalogue();
    }

private:
    std::optional<std::string> mThemesWere;
};

}  // namespace book_test
