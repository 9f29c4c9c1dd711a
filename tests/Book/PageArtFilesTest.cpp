// Image files dropped on a page become art elements at their pixel size,
// placed at the drop point; a file that is no picture adds nothing.
#include "BookElementFakes.h"

#include "Book/Elements/KRArtElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "images/KRJPEGCodec.h"
#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

void writeJPEG(const std::string &path, int w, int h) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 128), jpeg;
    ASSERT_TRUE(KREncodeJPEG({pixels.data(), w, h, size_t(w) * 4}, 90, {}, jpeg));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
}

TEST(PageArtFiles, EachImageFileBecomesAnArtElementAtItsPixelSize) {
    const std::string folder = book_test::scratchFolder() + "/art-files";
    std::filesystem::create_directories(folder);
    writeJPEG(folder + "/wide.jpg", 64, 24);
    writeJPEG(folder + "/tall.jpg", 10, 50);
    std::ofstream(folder + "/notes.jpg") << "not a picture";
    auto book = KRBook::initWithDictionary(NSDictionary::dictionary(), false);
    book->setNotificationActive(true);
    auto page = KRPage::initWithBook(book.get(), {});
    book->addPage(page);
    auto paths = NSMutableArray::array();
    for (const char *name : {"wide.jpg", "notes.jpg", "tall.jpg"})
        paths->addObject(NSString::stringWithUTF8String((folder + "/" + name).c_str()));
    int posted = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(BookPageContentsChanged.str(), page.get(),
                                                                          [&](NSNotification *) { ++posted; });
    page->addElementsForFiles(paths, {30, 40});
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    ASSERT_EQ(page->elements().size(), 2u);
    struct Expect {
        const char *name;
        NSSize size;
    } expected[] = {{"wide.jpg", {64, 24}}, {"tall.jpg", {10, 50}}};
    for (size_t i = 0; i < 2; ++i) {
        auto *art = dynamic_cast<KRArtElement *>(page->elements()[i].get());
        ASSERT_TRUE(art) << i;
        EXPECT_EQ(art->size(), expected[i].size) << expected[i].name;
        EXPECT_EQ(art->location(), (NSPoint{30, 40})) << expected[i].name;
        EXPECT_TRUE(art->imageName()->hasSuffix(NSString::stringWithUTF8String(expected[i].name)));
    }
    EXPECT_EQ(posted, 3);  // one per element added, one more at the end
    EXPECT_EQ(page->addArtElementForImageNamed(nullptr, {0, 0}), nullptr);
}

}  // namespace
