// A copy of a message: the same address and task, a payload of its own, no
// reply route.
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

namespace {

TEST(DVMessageCopyTest, ACopyKeepsTheAddressAndValuesButNotTheReplyRoute) {
    auto target = makeRef<NSObject>();
    auto original = DVMessage::messageWithTarget(target, 7);
    original->setPriority(3);
    original->setValue(NSNumber::numberWithInt(1), "wanted"_ns);
    original->setToBeReturned("back"_ns);
    original->setReplyRoute(DVThread::mainThread(), target, SEL("replied:"));
    Ref<DVMessage> copy = DVMessage::messageWithMessage(original);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->target(), id(target));
    EXPECT_EQ(copy->task(), 7);
    EXPECT_EQ(copy->priority(), 3);
    EXPECT_TRUE(copy->valueForKey("wanted"_ns)->isEqual(NSNumber::numberWithInt(1)));
    EXPECT_TRUE(copy->toBeReturned()->isEqual("back"_ns));
    EXPECT_FALSE(copy->hasReplyRoute());
    copy->setValue(NSNumber::numberWithInt(2), "wanted"_ns);
    EXPECT_TRUE(original->valueForKey("wanted"_ns)->isEqual(NSNumber::numberWithInt(1))) << "a payload of its own";
    EXPECT_FALSE(DVMessage::messageWithMessage(nullptr));
}

}  // namespace
