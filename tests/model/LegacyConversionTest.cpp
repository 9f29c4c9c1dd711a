// Conversion of old photo records into photos, one table of cases over files
// in a private library root.
#include "tests/model/ModelTestSupport.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSValue.h"

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using fixtures::addEntry;
using fixtures::makePhotoRecord;

Ref<NSData> blob(const char *text) { return NSData::dataWithBytes(text, std::strlen(text)); }

std::string text(const Ref<NSData> &data) {
    return data ? std::string(reinterpret_cast<const char *>(data->bytes()), data->length()) : "(nil)";
}

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

Ref<NSDictionary> editDictionary(KRPhotoInfo *p) {
    return kr_cast<NSDictionary>(SqPhotoInfoEditListDictionary(p->record()));
}

Ref<NSDictionary> dict(std::initializer_list<std::pair<const char *, id>> items) {
    auto d = NSMutableDictionary::dictionary();
    for (auto &[k, v] : items) d->setObject(v, NSSTR(k));
    return d;
}

class LegacyConversionTest : public ModelTest {
protected:
    struct Case {
        const char *name;
        std::function<void(IFFPhotoRecord *)> build;
        std::function<void(KRPhotoInfo *)> check;
    };

    KRPhotoInfo *convert(IFFPhotoRecord *r) {
        mStore->beginWriteTransaction();
        KRPhotoInfo *p = KRPhotoInfo::KRPhotoInfo_fromImageRec(mStore.get(), r);
        mStore->endTransaction();
        return p;
    }

    void run(const std::vector<Case> &cases) {
        uint32_t key = 40;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            auto r = makePhotoRecord(++key, 18);
            c.build(r.get());
            KRPhotoInfo *p = convert(r.get());
            ASSERT_TRUE(KRPhotoInfo::isValid(p));
            mStore->beginTransaction();
            c.check(p);
            mStore->endTransaction();
            p->release();
        }
    }

    void writeArchives(const std::string &dataPath, const Ref<NSDictionary> &data, const Ref<NSDictionary> &attrs) {
        ASSERT_TRUE(fixtures::writeArchive(dataPath, data));
        ASSERT_TRUE(fixtures::writeArchive(dataPath + ".attr", attrs));
    }

    Ref<NSDictionary> oldData() {
        return dict({{"FileName", "IMG_2.jpg"_ns},
                     {"ImageSource", dict({{"Directory", "2004/Roll 7"_ns}, {"Ext", "jpg"_ns}})}});
    }
};

TEST_F(LegacyConversionTest, RecordsOfEveryVersion) {
    fixtures::writeTinyJPEG(path("Originals/2005/R/IMG_1.JPG"), 8, 6);
    fixtures::writeBytes(path("Originals/src.cr2"), std::string(10, 'r'));
    fixtures::writeBytes(path("Originals/m.mov"), std::string(20, 'm'));
    mServices.movieDuration = 12.51;
    mStore->setDirectory(3, "2004/Roll 7");

    std::vector<Case> cases = {
        {"v18 entries 1,5,6,7,8",
         [](IFFPhotoRecord *r) {
             for (uint32_t t : {1u, 5u, 6u, 7u, 8u}) addEntry(r, t, "a/" + std::to_string(t) + ".jpg", kKRFormatJPEG, 4, 3);
         },
         [](KRPhotoInfo *p) {
             int32_t slots[] = {0, 1, 3, 2, 4};
             uint32_t types[] = {1, 5, 6, 7, 8};
             for (int i = 0; i < 5; ++i) {
                 auto *f = dynamic_cast<KRFileImage *>(p->imageAtSlot(slots[i]));
                 ASSERT_TRUE(f) << types[i];
                 EXPECT_EQ(str(f->fileInfo().relativePath()), "a/" + std::to_string(types[i]) + ".jpg");
             }
             EXPECT_TRUE(p->image(kKRImageOther));
         }},
        {"v4 type 7",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 4;
             addEntry(r, 6, "a/c.jpg", kKRFormatJPEG, 4, 3);
             addEntry(r, 7, "a/c.jpg", kKRFormatJPEG, 4, 3);
         },
         [](KRPhotoInfo *p) {
             EXPECT_TRUE(p->image(kKRImageCurrent));
             EXPECT_FALSE(p->image(kKRImageOther));
         }},
        {"v12 userData",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 12;
             r->userData = blob("model=A\nexcess=thumb\n");
         },
         [](KRPhotoInfo *p) { EXPECT_EQ(text(SqPhotoInfoUserData(p->record())), "model=A\nexcess=thumb\n"); }},
        {"v11 userData",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 11;
             r->userData = blob("model=A\nexcess=thumb\n");
         },
         [](KRPhotoInfo *p) { EXPECT_EQ(text(SqPhotoInfoUserData(p->record())), "model=A\n"); }},
        {"v15 source+original",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 15;
             addEntry(r, 8, "Originals/src.cr2", fixtures::kFormatRAW, 4, 3);
             addEntry(r, 1, "Originals/2005/R/IMG_1.JPG", kKRFormatJPEG, 8, 6);
         },
         [this](KRPhotoInfo *p) {
             EXPECT_FALSE(p->image(kKRImageOriginal));
             EXPECT_TRUE(p->image(kKRImageSource));
             struct stat st;
             EXPECT_EQ(stat(path("Originals/2005/R/IMG_1.JPG").c_str(), &st), 0);
             ASSERT_EQ(mStore->oldPathsToDelete().size(), 1u);
             EXPECT_EQ(mStore->oldPathsToDelete()[0], path("Originals/2005/R/IMG_1.JPG"));
         }},
        {"v16 source+original",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 16;
             addEntry(r, 8, "Originals/src.cr2", fixtures::kFormatRAW, 4, 3);
             addEntry(r, 1, "Originals/2005/R/IMG_1.JPG", kKRFormatJPEG, 8, 6);
         },
         [this](KRPhotoInfo *p) {
             EXPECT_TRUE(p->image(kKRImageOriginal));
             EXPECT_EQ(mStore->oldPathsToDelete().size(), 1u);  // only the v15 one
         }},
        {"v5 source+current state 0",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 5;
             addEntry(r, 8, "Originals/src.cr2", fixtures::kFormatRAW, 0, 0, 0, 999);
             addEntry(r, 6, "a/c.jpg", kKRFormatJPEG, 640, 480);
         },
         [](KRPhotoInfo *p) {
             EXPECT_EQ(p->imageSize(kKRImageSource, false).width, 640);
             EXPECT_EQ(p->imageSize(kKRImageSource, false).height, 480);
             EXPECT_EQ(p->imageFileSize(kKRImageSource, false), 10u);
         }},
        {"v8 current + original",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 8;
             addEntry(r, 6, "2005/R/IMG_1.JPG", kKRFormatJPEG, 8, 6);
             addEntry(r, 1, "Originals/2005/R/old.jpg", kKRFormatJPEG, 8, 6);
         },
         [](KRPhotoInfo *p) {
             EXPECT_EQ(str(p->archiveFilename()), "IMG_1.JPG");
             EXPECT_EQ(str(p->fileImage(kKRImageOriginal)->fileInfo().relativePath()), "Originals/2005/R/IMG_1.JPG");
         }},
        {"v3 + original",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 3;
             addEntry(r, 6, "a/c.jpg", kKRFormatJPEG, 8, 6);
             addEntry(r, 1, "Originals/2005/R/IMG_1.JPG", kKRFormatJPEG, 8, 6);
         },
         [](KRPhotoInfo *p) { EXPECT_EQ(p->editState(), 2); }},
        {"v7 movie source",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 7;
             addEntry(r, 8, "Originals/m.mov", fixtures::kFormatMovie, 4, 3);
             addEntry(r, 6, "a/c.jpg", kKRFormatJPEG, 4, 3);
         },
         [](KRPhotoInfo *p) { EXPECT_NEAR(p->durationSeconds(), 12.5, 1e-5); }},
        {"no userData keeps camera values",
         [](IFFPhotoRecord *r) {
             r->cameraModel = "X"_ns;
             r->isoSpeedRating = 200;
             r->gpsLatitude = 45.5;
             r->gpsLongitude = 7.25;
         },
         [](KRPhotoInfo *p) {
             EXPECT_EQ(str(p->cameraModel()), "X");
             EXPECT_EQ(p->isoSpeedRating(), 200);
             EXPECT_EQ(p->gpsLatitude(), 45.5);
             EXPECT_EQ(p->gpsLongitude(), 7.25);
         }},
        {"no rating chunk", [](IFFPhotoRecord *r) { r->ranking = 0xFFFF; },
         [](KRPhotoInfo *p) { EXPECT_EQ(p->rating(), 0); }},
    };
    run(cases);
}

TEST_F(LegacyConversionTest, EditStatesAndEditLists) {
    auto sharpness = dict({{"sharpness", dict({{"version", NSNumber::numberWithFloat(1)},
                                               {"sharpness", NSNumber::numberWithFloat(0.3f)}})}});
    std::vector<Case> cases = {
        {"state 0, original turned 90",
         [](IFFPhotoRecord *r) {
             addEntry(r, 6, "a/c.jpg", kKRFormatJPEG, 4, 3);
             addEntry(r, 1, "a/o.jpg", kKRFormatJPEG, 4, 3, 90);
         },
         [](KRPhotoInfo *p) {
             EXPECT_EQ(p->editState(), 4);
             auto d = editDictionary(p);
             ASSERT_TRUE(d);
             EXPECT_EQ(d->count(), 1u);
             EXPECT_FLOAT_EQ(p->editList()->rotation(), 90);
         }},
        {"idE8 as stored",
         [&](IFFPhotoRecord *r) {
             r->editState = 1;
             r->editListObject = sharpness;
         },
         [&](KRPhotoInfo *p) {
             EXPECT_TRUE(editDictionary(p)->isEqual(sharpness));
             EXPECT_EQ(p->editState(), 1);
         }},
        {"idE8 an array",
         [](IFFPhotoRecord *r) {
             r->editState = 1;
             r->editListObject = NSArray::arrayWithObject("x"_ns);
             r->editData.contrast = 0.35f;
         },
         [](KRPhotoInfo *p) { EXPECT_FLOAT_EQ(p->editList()->editForKey("contrast"_ns), 0.35f); }},
        {"contrast 0.35",
         [](IFFPhotoRecord *r) {
             r->editState = 1;
             r->editData.contrast = 0.35f;
         },
         [](KRPhotoInfo *p) {
             EXPECT_EQ(editDictionary(p)->count(), 1u);
             EXPECT_TRUE(editDictionary(p)->objectForKey("contrast"_ns));
             EXPECT_EQ(p->editState(), 1);
         }},
        {"rotate-only state 1", [](IFFPhotoRecord *r) { r->editState = 1; },
         [](KRPhotoInfo *p) { EXPECT_EQ(p->editState(), 4); }},
    };
    run(cases);
}

TEST_F(LegacyConversionTest, UpgradedLibrariesRecomputeEditStates) {
    mStore->setDbWasUpgraded(true);
    std::vector<Case> cases = {
        {"modified after import",
         [](IFFPhotoRecord *r) {
             addEntry(r, 6, "a/c.jpg", kKRFormatJPEG, 4, 3);
             addEntry(r, 1, "a/o.jpg", kKRFormatJPEG, 4, 3);
             r->modificationDate = 200;
             r->archiveDate = 100;
         },
         [](KRPhotoInfo *p) { EXPECT_EQ(p->editState(), 2); }},
        {"modified before import",
         [](IFFPhotoRecord *r) {
             addEntry(r, 6, "a/c.jpg", kKRFormatJPEG, 4, 3);
             addEntry(r, 1, "a/o.jpg", kKRFormatJPEG, 4, 3);
             r->modificationDate = 100;
             r->archiveDate = 200;
         },
         [](KRPhotoInfo *p) { EXPECT_EQ(p->editState(), 0); }},
        {"no original", [](IFFPhotoRecord *r) { r->editState = 2; },
         [](KRPhotoInfo *p) { EXPECT_EQ(p->editState(), 0); }},
    };
    run(cases);
}

TEST_F(LegacyConversionTest, OldestGenerationFromFilesAndCarriedDictionaries) {
    mStore->setDirectory(3, "2004/Roll 7");
    auto attrs = dict({{"Roll", NSNumber::numberWithInt(7)}});
    writeArchives(path("2004/Roll 7/41"), oldData(), attrs);
    writeArchives(path("2004/Roll 7/Data/42"), oldData(), attrs);
    auto numberCaption = dict({{"Roll", NSNumber::numberWithInt(7)}, {"Caption", NSNumber::numberWithInt(5)}});
    std::vector<Case> cases = {
        {"v0 library 9",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 0;
             r->libraryVersion = 9;
             r->legacyDirectoryKey = 3;
         },
         [this](KRPhotoInfo *p) {
             EXPECT_EQ(str(p->oldDataFilePath()), path("2004/Roll 7/41"));
             EXPECT_EQ(str(p->oldAttributeFilePath()), path("2004/Roll 7/41.attr"));
             EXPECT_EQ(str(p->caption()), "41");
             EXPECT_EQ(p->eventKey(), 7u);
             EXPECT_EQ(p->originalEventKey(), 7u);
             EXPECT_EQ(str(p->imageRelativePath(true)), "2004/IMG_2.jpg");
         }},
        {"v0 library 20",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 0;
             r->libraryVersion = 20;
             r->legacyDirectoryKey = 3;
         },
         [this](KRPhotoInfo *p) {
             EXPECT_EQ(str(p->oldDataFilePath()), path("2004/Roll 7/Data/42"));
             EXPECT_EQ(p->eventKey(), 7u);
             EXPECT_EQ(str(p->imageRelativePath(true)), "2004/Roll 7/IMG_2.jpg");
         }},
        {"v0 library 13 carried",
         [&](IFFPhotoRecord *r) {
             r->recordVersion = 0;
             r->libraryVersion = 13;
             r->legacyAttributes = oldData();
             r->legacyAttributeValues = numberCaption;
         },
         [](KRPhotoInfo *p) {
             EXPECT_FALSE(p->oldDataFilePath());
             EXPECT_EQ(str(p->caption()), "43");  // "Caption" of the wrong type: the file name
             EXPECT_EQ(p->eventKey(), 7u);
             EXPECT_EQ(str(p->imageRelativePath(true)), "2004/Roll 7/IMG_2.jpg");
         }},
    };
    run(cases);
}

// Single keys of the old forms as key objects, and image sources naming a
// folder the library does not have (the camera's, another machine's): the
// photo's own folder (its directory record's) holds its image.
TEST_F(LegacyConversionTest, KeyObjectsAndStaleSourceFolders) {
    mStore->setDirectory(3, "2004/Roll 7");
    const char jpeg[] = "not decoded here";
    ASSERT_TRUE(kr::fs::createDirectory(path("2004/Roll 7"), true));
    ASSERT_TRUE(kr::fs::writeFile(path("2004/Roll 7/IMG_2.jpg"), jpeg, sizeof jpeg));
    auto source = [](id folder) {
        return dict({{"FileName", "IMG_2.jpg"_ns}, {"ImageSource", dict({{"Directory", folder}, {"Ext", "jpg"_ns}})}});
    };
    struct Row {
        const char *name;
        id roll;
        id folder;
        uint32_t event;
        const char *image;
    };
    const Row rows[] = {
        {"number and own folder", NSNumber::numberWithInt(7), "2004/Roll 7"_ns, 7, "2004/Roll 7/IMG_2.jpg"},
        {"key object", KeyClass::keyWithUnsignedLong(9), "2004/Roll 7"_ns, 9, "2004/Roll 7/IMG_2.jpg"},
        {"camera folder", KeyClass::keyWithUnsignedLong(9), "DCIM/100CAMERA"_ns, 9, "2004/Roll 7/IMG_2.jpg"},
        {"folder of another machine", NSNumber::numberWithInt(7), "/Users/someone/Pictures/Roll 7"_ns, 7,
         "2004/Roll 7/IMG_2.jpg"},
        {"a text is no key", "7"_ns, "2004/Roll 7"_ns, 0, "2004/Roll 7/IMG_2.jpg"},
    };
    std::vector<Case> cases;
    for (const Row &row : rows)
        cases.push_back({row.name,
                         [&, row](IFFPhotoRecord *r) {
                             r->recordVersion = 0;
                             r->libraryVersion = 13;
                             r->legacyDirectoryKey = 3;
                             r->legacyAttributes = source(row.folder);
                             r->legacyAttributeValues = dict({{"Roll", row.roll}});
                         },
                         [row](KRPhotoInfo *p) {
                             EXPECT_EQ(p->eventKey(), row.event);
                             EXPECT_EQ(str(p->imageRelativePath(true)), row.image);
                         }});
    run(cases);
}

// Old per-photo files that cannot be read are not the conversion's to remove:
// only files that were read are named for removal after the commit.
TEST_F(LegacyConversionTest, DamagedOldFilesAreNotNamedForRemoval) {
    mStore->setDirectory(3, "2004/Roll 7");
    auto attrs = dict({{"Roll", NSNumber::numberWithInt(7)}, {"Caption", "Kept"_ns}});
    const std::string noise(300, '\x5a');
    writeArchives(path("2004/Roll 7/41"), oldData(), attrs);
    ASSERT_TRUE(kr::fs::writeFile(path("2004/Roll 7/41"), noise.data(), 200));  // data damaged
    writeArchives(path("2004/Roll 7/42"), oldData(), attrs);
    ASSERT_TRUE(kr::fs::writeFile(path("2004/Roll 7/42.attr"), noise.data(), noise.size()));  // attributes damaged
    writeArchives(path("2004/Roll 7/43"), oldData(), attrs);
    ::unlink(path("2004/Roll 7/43.attr").c_str());  // no attributes at all
    auto library9 = [](IFFPhotoRecord *r) {
        r->recordVersion = 0;
        r->libraryVersion = 9;
        r->legacyDirectoryKey = 3;
    };
    std::vector<Case> cases = {
        {"data file damaged", library9,
         [](KRPhotoInfo *p) {
             EXPECT_FALSE(p->oldDataFilePath());
             EXPECT_FALSE(p->oldAttributeFilePath());
         }},
        {"attribute file damaged", library9,
         [this](KRPhotoInfo *p) {
             EXPECT_EQ(str(p->oldDataFilePath()), path("2004/Roll 7/42"));
             EXPECT_FALSE(p->oldAttributeFilePath());
         }},
        {"attribute file missing", library9,
         [this](KRPhotoInfo *p) {
             EXPECT_EQ(str(p->oldDataFilePath()), path("2004/Roll 7/43"));
             EXPECT_EQ(str(p->oldAttributeFilePath()), path("2004/Roll 7/43.attr"));
         }},
    };
    run(cases);
}

TEST_F(LegacyConversionTest, OutsideNamesNeverLeaveTheRoot) {
    std::vector<Case> cases = {
        {"entry ../x.jpg",
         [](IFFPhotoRecord *r) {
             addEntry(r, 6, "../x.jpg", kKRFormatJPEG, 4, 3);
             addEntry(r, 5, "Data/../../y.jpg", kKRFormatJPEG, 4, 3);
             addEntry(r, 1, "ok/../o.jpg", kKRFormatJPEG, 4, 3);
         },
         [](KRPhotoInfo *p) {
             EXPECT_FALSE(p->image(kKRImageCurrent));
             EXPECT_FALSE(p->image(kKRImageThumbnail));
             EXPECT_TRUE(p->image(kKRImageOriginal));
         }},
        {"directory key escaping the root",
         [this](IFFPhotoRecord *r) {
             mStore->setDirectory(9, "../../etc");
             r->recordVersion = 0;
             r->legacyDirectoryKey = 9;
         },
         [](KRPhotoInfo *p) { EXPECT_FALSE(p->oldDataFilePath()); }},
    };
    run(cases);
}

TEST_F(LegacyConversionTest, FillImageRecOfAnOutsideEditedPhoto) {
    auto r = makePhotoRecord(7, 18);
    r->editState = 2;
    r->caption = "Lake"_ns;
    r->eventKey = 3;
    addEntry(r.get(), 6, "a/c.jpg", kKRFormatJPEG, 4, 3);
    addEntry(r.get(), 1, "a/o.jpg", kKRFormatJPEG, 4, 3, 90);
    KRPhotoInfo *p = convert(r.get());
    IFFPhotoRecordPtr out(IFFPhotoRecordCreate());
    mStore->beginTransaction();
    p->fillImageRec(out.get());
    mStore->endTransaction();
    EXPECT_FALSE(out->editListObject);
    EXPECT_EQ(out->recordVersion, 18u);
    EXPECT_EQ(out->libraryVersion, 210);
    EXPECT_EQ(out->originalEventKey, 3u);
    EXPECT_EQ(str(out->caption), "Lake");
    ASSERT_EQ(out->fileImages.size(), 2u);
    EXPECT_EQ(out->fileImages[0].imageType, 1u);
    EXPECT_EQ(out->fileImages[0].currentToOriginalRotation, 90);
    EXPECT_EQ(out->fileImages[1].imageType, 6u);
    p->release();
}

}  // namespace
