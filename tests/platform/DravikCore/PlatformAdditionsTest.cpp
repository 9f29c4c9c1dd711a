// The foundation layer's helpers that the face store and its threads use:
// thread dictionaries and the index paths that name faces.
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <thread>

TEST(PlatformAdditionsTest, EachThreadHasItsOwnDictionary)
{
    auto mine = NSThread::currentThread()->threadDictionary();
    mine->setObject(NSNumber::numberWithInt(1), "k"_ns);
    EXPECT_EQ(NSThread::currentThread()->threadDictionary(), mine);
    bool otherWasEmpty = false;
    std::thread([&] { otherWasEmpty = NSThread::currentThread()->threadDictionary()->count() == 0; }).join();
    EXPECT_TRUE(otherWasEmpty);
    mine->removeObjectForKey("k"_ns);
}

TEST(PlatformAdditionsTest, FaceIndexPathsNamePhotoFaceAndPerson)
{
    auto face = NSIndexPath::indexPathForPhoto(12, 3);
    EXPECT_EQ(face->photoKey(), 12u);
    EXPECT_EQ(face->faceIndex(), 3u);
    EXPECT_EQ(face->faceKey(), 0u);  // a two-position path names no person
    auto single = NSIndexPath::indexPathWithIndex(12);
    EXPECT_EQ(single->photoKey(), 0u);
    EXPECT_EQ(single->faceIndex(), 0u);
    EXPECT_EQ(single->faceKey(), 0u);
    auto named = NSIndexPath::indexPathForPhoto(12, 3, 99);
    EXPECT_EQ(named->faceKey(), 99u);
    EXPECT_TRUE(named->isEqual(NSIndexPath::indexPathWithVector({12, 3, 99})));
}
