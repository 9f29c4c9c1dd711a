// Shared pieces of the output tests: a library of photos over real image
// files made by ImageMagick and tagged by the exiv2 program, and what the
// outside readers (identify, exiv2, djpeg) find in written files.
#pragma once

#include "Album/Album.h"
#include "Export/ExportHost.h"
#include "model/KRAlbumList.h"
#include "model/KRImage.h"
#include "model/KRSelectionList.h"
#include "model/KRPhotoInfo.h"
#include "SqDB/SqDB.h"
#include "platform/Foundation/NSTimeZone.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace export_test {

// The standard output of a command ("" when it fails).
inline std::string run(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

inline std::string shellQuoted(const std::string &path) { return "'" + path + "'"; }

// "width height quality format" of a file, as identify reads it.
inline std::string identify(const std::string &path) {
    std::string out = run("identify -format '%w %h %Q %m' " + shellQuoted(path) + " 2>/dev/null");
    return out;
}

// The metadata items of a file by key, as the exiv2 program reads them.
inline std::multimap<std::string, std::string> metadataOf(const std::string &path) {
    std::multimap<std::string, std::string> items;
    std::string out = run("exiv2 -q -PEIXkv " + shellQuoted(path) + " 2>/dev/null; true");
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        size_t space = line.find(' ');
        if (space != std::string::npos) {
            size_t value = line.find_first_not_of(' ', space);
            items.emplace(line.substr(0, space), value == std::string::npos ? "" : line.substr(value));
        }
        start = end + 1;
    }
    return items;
}

inline std::vector<std::string> valuesOf(const std::multimap<std::string, std::string> &items, const std::string &key) {
    std::vector<std::string> out;
    for (auto [it, end] = items.equal_range(key); it != end; ++it) out.push_back(it->second);
    return out;
}

// The decoded pixels of a JPEG file, as djpeg gives them (PPM).
inline std::string djpegPixels(const std::string &path) { return run("djpeg -pnm " + shellQuoted(path)); }

// A photo library in a private folder, with photos over picture files.
class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
        mRoot = fixtures::makeTempFolder("krexport");
        ASSERT_FALSE(mRoot.empty());
        setenv("HOME", mRoot.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (mRoot + "/defaults").c_str(), 1);
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        mStore = makeRef<fixtures::FakeLibraryStore>(mRoot);
        ASSERT_TRUE(mStore->opened());
    }

    void TearDown() override {
        EXPECT_EQ(mStore->violations(), 0) << mStore->lastViolation();
        mStore = nullptr;
        fixtures::removeTree(mRoot);
    }

    std::string path(const std::string &rel) const { return mRoot + "/" + rel; }

    // A picture file made by ImageMagick (a gradient, so that scaling shows),
    // then tagged by the exiv2 program with the -M commands given.
    std::string makePicture(const std::string &rel, int width, int height, const std::string &exivCommands = "") {
        const std::string file = path(rel);
        std::string dir = file.substr(0, file.rfind('/'));
        run("mkdir -p " + shellQuoted(dir));
        std::string made = run("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                               " gradient:red-blue -quality 92 " + shellQuoted(file) + " && echo ok");
        EXPECT_EQ(made, "ok\n") << rel;
        if (!exivCommands.empty()) {
            EXPECT_EQ(run("exiv2 " + exivCommands + " " + shellQuoted(file) + " && echo ok"), "ok\n");
        }
        return file;
    }

    // A photo over the picture (a path inside the library; empty: no picture), with a title,
    // comments, keywords, a place (latitude 91 or more: none) and an event (0: none).
    KRPhotoInfo *addPhoto(uint32_t key, const std::string &rel, uint32_t format, const std::string &title = "",
                          const std::vector<std::string> &keywords = {}, double latitude = 1000,
                          double longitude = 1000, const std::string &comments = "", uint32_t eventKey = 0) {
        auto *p = new KRPhotoInfo(mStore.get(), nullptr);
        mStore->beginWriteTransaction();
        p->setKey(key, false);
        SqPhotoInfoSetPrimaryKey(p->record(), key);
        SqPhotoInfoSetIsVisible(p->record(), true);
        SqPhotoInfoSetEvent(p->record(), eventKey);
        if (!rel.empty())
            p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), NSSTR(rel), format)), false, false);
        if (!title.empty()) p->setCaption(NSSTR(title), false, true);
        if (!comments.empty()) p->setComments(NSSTR(comments), false, true);
        p->insertIntoDatabase(mStore->sqDB(), false);
        if (!keywords.empty()) {
            auto titles = NSMutableArray::array();
            for (const std::string &k : keywords) {
                titles->addObject(NSSTR(k));
                addKeywordRecord(NSSTR(k));
            }
            p->setKeywordStrings(titles, true, false, true);
        }
        p->setGpsLatitude(latitude, false);
        p->setGpsLongitude(longitude, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        mStore->adoptPhoto(p);
        return p;
    }

    // Gives the photo's image of the kind (current or thumbnail) a file and its pixel size.
    void setPicture(KRPhotoInfo *p, int32_t kind, const std::string &rel, uint32_t format, int width, int height) {
        mStore->beginWriteTransaction();
        if (kind != kKRImageCurrent)
            p->setImage(kind, new KRFileImage(KRFileInfo(mStore->root(), NSSTR(rel), format)), false, false);
        p->setImageSize(kind, float(width), float(height), false);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
    }

    // The library's keyword of the title, with its database record (inside a write transaction).
    void addKeywordRecord(const Ref<NSString> &title) {
        if (mStore->findKeywordByString(title) != KRLibraryStore::kKeywordNotFound) return;
        SqKeyword *record = SqKeywordCreate();
        SqKeywordSetPrimaryKey(record, mStore->findOrAddKeywordByString(title));
        SqKeywordSetTitle(record, title);
        EXPECT_TRUE(mStore->sqDB()->addKeyword(record, true));
    }

    std::string mRoot;
    Ref<fixtures::FakeLibraryStore> mStore;
};

// A document host over a fixed set of photos and no albums.
class FakeDocumentHost : public ExportDocumentHost {
public:
    KRLibraryStore *store = nullptr;
    std::vector<KRPhotoInfo *> photos;
    std::vector<Ref<Album>> albums;
    KRLibraryStore *db(NSDocument *) override { return store; }
    std::unique_ptr<KRSelectionList> selection(NSDocument *) override {
        auto list = std::make_unique<KRSelectionList>();
        for (KRPhotoInfo *photo : photos) list->insertSelectable(photo, true, list->count());
        return list;
    }
    std::unique_ptr<KRAlbumList> selectedAlbums(NSDocument *) override {
        auto list = std::make_unique<KRAlbumList>();
        for (const Ref<Album> &album : albums) list->insertAlbum(album.get(), true, list->count(false));
        return list;
    }
    NSWindow *window(NSDocument *) override { return nullptr; }
};

}  // namespace export_test
