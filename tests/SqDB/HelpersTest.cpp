// The small shared helpers: SQL string forms, byte swapping, typed reads.
#include "SqDB/SqDBHelpers.h"

#include "SqDBTestSupport.h"

#include <pthread.h>

#include <cstring>
#include <ctime>
#include <thread>

namespace {

TEST(SqDBHelpers, StringForms) {
    struct Case {
        Ref<NSString> got;
        const char *want;
    } cases[] = {
        {SqUppercaseFirst(str("edit")), "Edit"},
        {SqUppercaseFirst(str("")), ""},
        {SqLowercaseFirst(str("Other")), "other"},
        {SqQuotedString(str("O'Brien")), "'O''Brien'"},
        {SqQuotedString(str("")), "''"},
        {SqQuotedString(nullptr), "NIL"},
        {SqTabFilledString(str("abc"), 8), "abc\t\t"},
        {SqTabFilledString(str("abcdef"), 7), "abcdef "},
        {SqTabFilledString(str("abcdefghi"), 8), "abcdefghi "},
        {SqStringWithDatabaseKeys({3, 10, 200}), "3,10,200"},
        {SqStringWithDatabaseKeys({}), ""},
        {SqStringWithDatabaseKeys({4000000000u}), "4000000000"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got->UTF8String(), c.want);
}

TEST(SqDBHelpers, SwappedBytes) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    struct Case {
        NSUInteger size;
        std::vector<uint8_t> want;
    } cases[] = {{2, {2, 1, 4, 3, 5}}, {4, {4, 3, 2, 1, 5}}, {3, {1, 2, 3, 4, 5}}, {1, {1, 2, 3, 4, 5}}};
    for (const Case &c : cases) {
        Ref<NSData> d = SqDataWithSwappedBytes(bytes, 5, c.size);
        EXPECT_EQ(std::vector<uint8_t>(d->bytes(), d->bytes() + d->length()), c.want) << c.size;
    }
    Ref<NSData> big = SqDataWithBigEndianToHost("\0\0\0\7", 4, 4);
    uint32_t v = 0;
    std::memcpy(&v, big->bytes(), 4);
    EXPECT_EQ(v, 7u);
}

TEST(SqDBHelpers, TypedDictionaryReads) {
    Ref<NSDictionary> d = NSDictionary::dictionaryWithObjectsAndKeys(
        str("12"), str("text"), NSDate::dateWithTimeIntervalSinceReferenceDate(5), str("date"),
        NSNumber::numberWithInt(3), str("number"));
    EXPECT_EQ(SqDictionaryInt(d.get(), str("text"), -1), 12);
    EXPECT_EQ(SqDictionaryInt(d.get(), str("date"), -1), -1);
    EXPECT_EQ(SqDictionaryInt(d.get(), str("missing"), -1), -1);
    EXPECT_EQ(SqDictionaryString(d.get(), str("number"), str("none"))->UTF8String(), "none");
    EXPECT_TRUE(SqDictionaryFirstKeyForObject(d.get(), NSNumber::numberWithInt(3))->isEqual(str("number")));
}

// The second lock is timed, so that a lock that is not recursive fails the
// test (time-out or deadlock error) instead of hanging it; another thread
// gets the lock only once both locks are given back.
TEST(SqDBHelpers, RecursiveMutexLocksTwice) {
    pthread_mutex_t m;
    ASSERT_EQ(RecursiveMutexInit(&m), 0);
    ASSERT_EQ(pthread_mutex_lock(&m), 0);
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 2;
    ASSERT_EQ(pthread_mutex_timedlock(&m, &deadline), 0);
    auto otherThreadGetsIt = [&m] {
        bool got = false;
        std::thread([&] {
            got = pthread_mutex_trylock(&m) == 0;
            if (got) pthread_mutex_unlock(&m);
        }).join();
        return got;
    };
    pthread_mutex_unlock(&m);
    EXPECT_FALSE(otherThreadGetsIt());
    pthread_mutex_unlock(&m);
    EXPECT_TRUE(otherThreadGetsIt());
    pthread_mutex_destroy(&m);
}

}  // namespace
