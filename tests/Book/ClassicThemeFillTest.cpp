// The shipped "Classic" hardcover theme filling a book with twenty photos of
// one orientation: every photo placed once, each in a hole of its own
// orientation. The designs are worked out by hand from the fill's sequence
// (the cover, two text pages and the front flap, then One, Two, OneText,
// One, Two, One, One, Two, OneText, One, Two, One, Two and One: twenty holes)
// and the choice of a design's alternative when its holes do not suit the
// photos (Two's two tall holes turn into Two-Stacked's two wide ones,
// OneText's wide hole into OneText-Portrait's tall one beside the text, and
// so on).
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

class ClassicThemeFill : public book_test::ProjectOnBuiltThemes {
protected:
    void SetUp() override {
        openLibraryOnBuiltThemes("classic-fill");
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Classic-Hardcover"_ns));
        ASSERT_TRUE(theme && theme->themeBundle());
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        book->setProductTypeCode(theme->productTypeCode());
        book->setDoubleSided(true);
    }
    // Twenty photos of the size, with the thumbnail the orientation match reads.
    std::vector<KRPhotoInfo *> photosOf(float w, float h) {
        std::vector<KRPhotoInfo *> made;
        for (uint32_t k = 1; k <= 20; ++k) {
            KRPhotoInfo *p = addPhoto(300 + k + (w > h ? 0 : 100), w, h);
            store->beginWriteTransaction();
            p->setImage(kKRImageThumbnail, new KRFileImage(), false, false);
            p->setImageSize(kKRImageThumbnail, w / 10, h / 10, false);
            KRPhotoInfo::flushPendingChanges(p, false);
            store->endTransaction();
            made.push_back(p);
        }
        return made;
    }
    Ref<KRTemplate> theme;
};

TEST_F(ClassicThemeFill, EveryPhotoLiesInAHoleOfItsOrientation) {
    using Designs = std::vector<std::string>;
    const struct {
        float w, h;
        Designs designs;  // the pages that hold photos, in the order the fill makes them
    } cases[] = {
        {3000, 2000, {"Cover", "One", "Two-Stacked", "OneText", "One", "Two-Stacked", "One", "One", "Two-Stacked",
                      "OneText", "One", "Two-Stacked", "One", "Two-Stacked", "One"}},
        {2000, 3000, {"Cover-Portrait", "One-Portrait", "Two", "OneText-Portrait", "One-Portrait", "Two",
                      "One-Portrait", "One-Portrait", "Two", "OneText-Portrait", "One-Portrait", "Two",
                      "One-Portrait", "Two", "One-Portrait"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.w > c.h ? "landscape" : "portrait");
        const std::vector<KRPhotoInfo *> photos = photosOf(c.w, c.h);
        KRPhotoList list;
        for (KRPhotoInfo *p : photos) list.insertPhoto(p, false, list.count(), false, false);
        theme->fillBook(book.get(), &list, false, true, true);
        Designs filled;
        std::map<KRPhotoInfo *, int> placed;
        for (const auto &page : book->pages()) {
            bool holds = false;
            for (KRPageElement *hole : page->orderedHoleElements()) {
                KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
                if (!photo) continue;
                holds = true;
                ++placed[photo];
                const NSSize size = hole->size();
                EXPECT_EQ(size.width > size.height, c.w > c.h)
                    << page->pageDesign()->UTF8String() << " " << size.width << " x " << size.height;
            }
            if (holds) filled.push_back(page->pageDesign()->UTF8String());
        }
        // Where each page goes is the hardcover cover rule's; the designs chosen are checked here.
        std::sort(filled.begin(), filled.end());
        Designs expected = c.designs;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filled, expected);
        EXPECT_EQ(placed.size(), 20u);
        for (const auto &[photo, times] : placed) EXPECT_EQ(times, 1);
    }
}

}  // namespace
