// The film strip's cell lengths after each way a photo's thumbnail geometry
// or the strip's photos can change, each followed at once by a layout.
#include "EditModeTestSupport.h"

#include "Album/AlbumMgr.h"
#include "model/KRImage.h"

#include <array>
#include <functional>

namespace editmode_test {
namespace {

using Frames = std::vector<std::array<CGFloat, 4>>;

class EditStripLayoutTest : public EditModeTest {
protected:
    // Six landscape photos (120 x 90) in an album of their own, in order.
    void openAlbum() {
        open(6);
        for (KRPhotoInfo *p : photos) setSize(p, 120, 90, 0);
        db->beginWriteTransaction();
        own = dynamic_cast<Album *>(dynamic_cast<AlbumMgr *>(doc->albumMgr())->addNewAlbumNamed("Strip"_ns));
        ASSERT_TRUE(own);
        for (KRPhotoInfo *p : photos) own->addPhoto(p->key(), true);
        db->endTransaction();
        mgr->setCurrentAlbum(own);
        strip->rebuildViewWithController(mgr.get(), true);
        ASSERT_EQ(strip->count(), 6);
    }
    void setSize(KRPhotoInfo *p, float w, float h, float rotation) {
        db->beginWriteTransaction();
        p->setImageSize(kKRImageThumbnail, w, h, false);
        p->setImageRotation(kKRImageThumbnail, rotation, false);
        db->endTransaction();
    }
    void setThumbnail(size_t i, KRImage *image) {
        db->beginWriteTransaction();
        photos[i]->setImage(kKRImageThumbnail, image, false, false);
        db->endTransaction();
    }
    void inAlbum(const std::function<void()> &change) {
        db->beginWriteTransaction();
        change();
        db->endTransaction();
        strip->rebuildViewWithController(mgr.get(), true);
    }
    // A thumbnail image of a 3:4 portrait photo, not yet any photo's.
    KRImage *portrait() {
        auto *image = new KRFileImage(KRFileInfo(NSString::stringWithUTF8String(folder.path), "p.jpg"_ns, kKRFormatJPEG));
        image->setSize(CGSize{90, 120});
        return image;
    }
    Frames layout() {
        strip->layoutThumbs(false);
        Frames out;
        for (long i = 0; i < strip->count(); ++i) {
            NSRect f = strip->_thumbAtIndex(i)->frame;
            out.push_back({f.origin.x, f.origin.y, f.size.width, f.size.height});
        }
        return out;
    }
    Album *own = nullptr;
};

std::vector<CGFloat> widthsOf(const Frames &frames) {
    std::vector<CGFloat> out;
    for (const auto &f : frames) out.push_back(f[2]);
    return out;
}

// Cells are 2 x 10 points longer than the thumbnail at 87 points: landscape
// 87 (107), a 3:4 portrait floor(0.75 x 87) = 65 (85), no thumbnail counts as
// 4:3 and a quarter turn swaps. A 120-point strip has 107-point thumbnails:
// landscape 127, portrait floor(0.75 x 107) + 20 = 100. The cases run in
// order, each on what the ones before left.
TEST_F(EditStripLayoutTest, EachChangeShowsInTheNextLayout) {
    openAlbum();
    KRImage *next = nullptr;
    struct Case {
        const char *what;
        std::function<void()> change;
        std::vector<CGFloat> widths;
    } cases[] = {
        {"size of the file image",
         [&] {
             db->beginWriteTransaction();
             photos[1]->fileImage(kKRImageThumbnail)->setSize(CGSize{90, 120});
             db->endTransaction();
         },
         {107, 85, 107, 107, 107, 107}},
        {"size through the photo", [&] { setSize(photos[3], 90, 120, 0); }, {107, 85, 107, 85, 107, 107}},
        {"quarter turn of a portrait", [&] { setSize(photos[1], 90, 120, 90); }, {107, 107, 107, 85, 107, 107}},
        {"three quarters of a landscape", [&] { setSize(photos[4], 120, 90, 270); }, {107, 107, 107, 85, 85, 107}},
        {"a portrait made (no photo's yet)", [&] { next = portrait(); }, {107, 107, 107, 85, 85, 107}},
        {"it replaces a thumbnail", [&] { setThumbnail(0, next); }, {85, 107, 107, 85, 85, 107}},
        {"a thumbnail removed (its image goes)", [&] { setThumbnail(3, nullptr); }, {85, 107, 107, 107, 85, 107}},
        {"another portrait made", [&] { next = portrait(); }, {85, 107, 107, 107, 85, 107}},
        {"it is stored as a thumbnail", [&] { photos[3]->storeImage(kKRImageThumbnail, next); },
         {85, 107, 107, 85, 85, 107}},
        {"album order 3 0 1 2 4 5", [&] { inAlbum([&] { own->movePhotoFromIndex(3, 0); }); },
         {85, 85, 107, 107, 85, 107}},
        {"photo 0 removed", [&] { inAlbum([&] { own->removePhoto(photos[0]->key()); }); }, {85, 107, 107, 85, 107}},
        {"photo 0 added at the end", [&] { inAlbum([&] { own->addPhoto(photos[0]->key(), true); }); },
         {85, 107, 107, 85, 107, 85}},
        {"the strip's first record removed", [&] { strip->thumbs()->remove(0); }, {107, 107, 85, 107, 85}},
        {"a taller strip", [&] { strip->setFrame(NSMakeRect(0, 0, strip->frame().size.width, 120)); },
         {127, 127, 100, 127, 100}},
    };
    for (const Case &c : cases) {
        c.change();
        const Frames frames = layout();
        EXPECT_EQ(widthsOf(frames), c.widths) << c.what;
        CGFloat along = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i][0], along) << c.what << " " << i;
            along += frames[i][2];
        }
        EXPECT_EQ(layout(), frames) << c.what << ": laid out again unchanged";
    }
}

}  // namespace
}  // namespace editmode_test
