// The unarchiver's byte order report and its creation of unregistered
// classes as their nearest registered superclass.
#include "ArchiveTestClasses.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A square written under a class name nobody registers, then a string.
Ref<NSData> archiveWithUnknownSubclass() {
    auto square = makeRef<ArchiveTestSquare>();
    square->mSides = 4;
    square->mSide = 2.5;
    Ref<NSArchiver> a(new NSArchiver());
    a->encodeClassName("ArchiveTestSquare", "RetiredSquare");
    a->encodeObject(square);
    a->encodeObject(NSString::stringWithUTF8String("after"));
    return a->archiverData();
}

}  // namespace

TEST(NSUnarchiverOptions, ReportsTheArchiveByteOrder) {
    Ref<NSUnarchiver> little(new NSUnarchiver(NSArchiver::archivedDataWithRootObject(NSString::stringWithUTF8String("x"))));
    EXPECT_FALSE(little->isBigEndianArchive());
    const unsigned char big[] = {4, 11, 't', 'y', 'p', 'e', 'd', 's', 't', 'r', 'e', 'a', 'm', 0x81, 0x03, 0xE8};
    NSUnarchiver header(big, sizeof big);
    EXPECT_TRUE(header.isBigEndianArchive());
    EXPECT_EQ(header.systemVersion(), 1000u);
}

TEST(NSUnarchiverOptions, UnregisteredClassesBecomeTheirNearestRegisteredSuperclass) {
    Ref<NSData> data = archiveWithUnknownSubclass();
    {
        Ref<NSUnarchiver> strict(new NSUnarchiver(data));
        EXPECT_THROW(strict->decodeObject(), NSExceptionError);
    }
    Ref<NSUnarchiver> u(new NSUnarchiver(data));
    std::vector<std::pair<std::string, std::string>> reports;
    u->setDecodesUnknownClassesAsSuperclass(
        [&](const std::string &archived, const std::string &used) { reports.emplace_back(archived, used); });
    id shape = u->decodeObject();
    ASSERT_TRUE(shape);
    EXPECT_TRUE(shape->isMemberOfClass(ArchiveTestShape::classObject()));
    EXPECT_EQ(kr_cast<ArchiveTestShape>(shape)->mSides, 4);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "RetiredSquare");
    EXPECT_EQ(reports[0].second, "ArchiveTestShape");
    // The subclass's own part is passed over; what follows still reads.
    auto after = kr_cast<NSString>(u->decodeObject());
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isEqualToString(NSString::stringWithUTF8String("after")));
}
