// The two records that carry decoded images and file bytes: their creation
// values, copies that share (and do not retain) the image, and freeing that
// touches only what the record owns. Under the address sanitizer a retain
// too many shows as a leak and a free of what the record points to as a
// bad free.
#include "images/ImageContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

CGImageRef smallImage()
{
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 4, 3, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGImageRef image = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
    return image;
}

TEST(ImageContainerTest, ANewOrResetContainerHoldsTheCreationValues)
{
    ImageContainer *created = ImageContainerCreate();
    ASSERT_NE(created, nullptr);
    ImageContainer embedded;
    std::memset(&embedded, 0xA5, sizeof embedded);  // garbage, as in an object not yet set
    ImageContainerInit(&embedded);
    for (const ImageContainer *c : std::vector<const ImageContainer *>{created, &embedded}) {
        EXPECT_EQ(c->image, nullptr);
        EXPECT_EQ(c->raster, nullptr);
        EXPECT_EQ(c->rowBytes, 0);
        EXPECT_EQ(c->size.width, 0);
        EXPECT_EQ(c->size.height, 0);
        EXPECT_EQ(c->aFloat, 0);
        EXPECT_EQ(c->pixelFormat, 32u);  // 32-bit ARGB
    }
    ImageContainerInit(nullptr);  // ignored
    ImageContainerFree(created);
}

TEST(ImageContainerTest, ACopyHasEveryFieldAndSharesTheImageWithoutRetainingIt)
{
    CGImageRef image = smallImage();
    ASSERT_NE(image, nullptr);
    uint8_t raster[48] = {};
    ImageContainer original{image, raster, 16, CGSize{4, 3}, 90.0f, 24};
    ImageContainer *copy = ImageContainerCopy(&original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &original);
    EXPECT_EQ(copy->image, image);
    EXPECT_EQ(copy->raster, raster);
    EXPECT_EQ(copy->rowBytes, 16);
    EXPECT_EQ(copy->size.width, 4);
    EXPECT_EQ(copy->size.height, 3);
    EXPECT_EQ(copy->aFloat, 90.0f);
    EXPECT_EQ(copy->pixelFormat, 24u);
    copy->rowBytes = 99;  // independent of the original
    EXPECT_EQ(original.rowBytes, 16);
    // Freeing the copy leaves the image and the raster to their owner; one
    // release is all the image gets (a retained copy would leak it).
    ImageContainerRelease(copy);
    EXPECT_EQ(CGImageGetWidth(image), 4u);
    CGImageRelease(image);
    EXPECT_EQ(ImageContainerCopy(nullptr), nullptr);
    ImageContainerFree(nullptr);
    ImageContainerRelease(nullptr);
    ImageContainerNoop();
}

TEST(HandleDataTest, FreeingDisposesOfTheHandleOnlyWhenThereIsOne)
{
    HandleData *empty = HandleDataCreate();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->handle, nullptr);
    EXPECT_EQ(empty->data, nullptr);
    EXPECT_EQ(empty->size, 0);
    uint8_t elsewhere[4] = {1, 2, 3, 4};
    empty->data = elsewhere;  // bytes the holder does not own
    empty->size = 4;
    HandleDataFree(empty);  // frees only the holder
    EXPECT_EQ(elsewhere[3], 4);

    const char jpegStart[] = "\xFF\xD8\xFF\xE0";
    HandleData *filled = HandleDataCreateWithBytes(jpegStart, 4);
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(filled->handle, nullptr);
    EXPECT_EQ(filled->data, filled->handle->data());
    EXPECT_EQ(filled->size, 4);
    EXPECT_EQ(std::memcmp(filled->data, jpegStart, 4), 0);
    HandleDataFree(filled);  // the handle goes with it
    HandleDataFree(nullptr);
}

}  // namespace
