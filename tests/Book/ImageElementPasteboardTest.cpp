// What a photo frame puts on a pasteboard when it is dragged: its photo's key
// as a key list bound to the photo's library, under the photo-key type
// alone, read back by the photo views' own reader. An empty frame writes its
// dictionary as any element does; a masked frame writes what its photo layer
// writes, and nothing without one. The library is a converted sample
// library, the keys are the ones it holds.
#include "tests/Album/AlbumSampleLibrary.h"

#include "Book/Elements/KRCompoundElement.h"
#include "Book/Project/KRImageElement.h"
#include "Browser/KRPhotoPasteboard.h"
#include "DB/OldArchiveRecords.h"
#include "model/KRPhotoInfo.h"

#include "platform/AppKit/NSPasteboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ImageElementPasteboard : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(3);
        ASSERT_EQ(photos.size(), 3u);
    }
    KRPhotoInfo *photo(size_t i) {
        db->beginTransaction();
        KRPhotoInfo *p = db->photoForKey(photos.at(i));
        db->endTransaction();
        return p;
    }
    static std::vector<std::string> types(NSPasteboard *board) {
        std::vector<std::string> out;
        if (Ref<NSArray> declared = board->types())
            for (const id &t : *declared) out.push_back(kr_cast<NSString>(t.get())->UTF8String());
        return out;
    }
};

TEST_F(ImageElementPasteboard, AFrameWithAPhotoWritesItsKeyBoundToItsLibrary) {
    enum Kind { Frame, Masked, MaskedWithoutPhotoLayer };
    // photo -1: none.
    const struct Case {
        int photo;
        Kind kind;
        std::vector<std::string> types;
    } cases[] = {
        {0, Frame, {"KeyMgrPboardType"}},
        {2, Frame, {"KeyMgrPboardType"}},
        {1, Masked, {"KeyMgrPboardType"}},
        {-1, Frame, {"NSStringPboardType"}},
        {-1, Masked, {"NSStringPboardType"}},
        {-1, MaskedWithoutPhotoLayer, {"Marker"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.photo) + " kind " + std::to_string(c.kind));
        Ref<KRImageElement> frame = KRImageElement::initWithPhoto(c.photo >= 0 ? photo(c.photo) : nullptr);
        ASSERT_TRUE(frame);
        Ref<KRPageElement> dragged = frame;
        if (c.kind != Frame)
            dragged = KRCompoundElement::compoundWithElement(c.kind == Masked ? frame.get() : nullptr, nullptr, nullptr);
        ASSERT_TRUE(dragged);
        auto board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObject("Marker"_ns), nullptr);
        board->setString("before"_ns, "Marker"_ns);
        dragged->fillPasteboard(board.get());
        EXPECT_EQ(types(board.get()), c.types);
        Ref<KeyMgr> read = KRKeyMgrFromPasteboard(board.get(), KRKeyMgrPboardType);
        if (c.photo < 0) {
            EXPECT_FALSE(read);
            continue;
        }
        auto *bound = kr_cast<DBKeyMgr>(read.get());
        ASSERT_TRUE(bound);
        EXPECT_EQ(bound->keys(), (std::vector<Key>{photos[c.photo]}));
        EXPECT_EQ(bound->db(), db);
    }
}

}  // namespace
