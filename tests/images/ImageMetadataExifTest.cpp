// EXIF blocks read into user-data lists, built byte by byte.
#include "images/ImageMetadataIO.h"
#include "images/ImageUserData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A little-endian TIFF block with one directory of 12-byte entries whose
// values fit in their entries.
struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value;  // at most four bytes
};

std::vector<uint8_t> tiffBlock(const std::vector<Entry> &entries) {
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0, uint8_t(entries.size()), 0};
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    for (const auto &e : entries) {
        le(e.tag, 2), le(e.type, 2), le(e.count, 4);
        std::vector<uint8_t> v = e.value;
        v.resize(4, 0);
        b.insert(b.end(), v.begin(), v.end());
    }
    le(0, 4);
    return b;
}

// The camera's make, model and software become length-prefixed texts; a
// tag of those whose value is not text, or has no bytes, gives none.
TEST(ImageMetadataExifTest, MakeModelAndSoftwareTextsComeOnlyFromTheirBytes) {
    const std::vector<uint8_t> block = tiffBlock({
        {0x010F, 3, 0, {}},                 // make: no shorts at all
        {0x0110, 2, 4, {'C', 'a', 'm', 0}},  // model: "Cam"
        {0x0131, 2, 1, {0}},                 // software: an empty text
    });
    auto list = KRUserDataFromExif(block.data(), block.size());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->item(kImageUserDataMake), nullptr);
    ASSERT_NE(list->item(kImageUserDataModel), nullptr);
    EXPECT_EQ(*list->item(kImageUserDataModel), (std::vector<uint8_t>{0, 3, 0, 0, 'C', 'a', 'm'}));
    EXPECT_EQ(list->item(kImageUserDataSoftware), nullptr);
}

}  // namespace
