#include "Key/KeyMgr.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Keys = std::vector<Key>;

Ref<KeyMgr> listOf(const Keys &keys) { return KeyMgr::keyMgrWithKeys(keys.data(), keys.size()); }

std::vector<uint8_t> bytesOf(const Ref<NSData> &d) { return std::vector<uint8_t>(d->bytes(), d->bytes() + d->length()); }

class CountingKeyMgr : public KeyMgr {
    KR_DECLARE_CLASS(CountingKeyMgr, KeyMgr)
public:
    CountingKeyMgr() = default;
};
KR_DEFINE_CLASS(CountingKeyMgr, KeyMgr)

// Writes a key list the way the oldest libraries did: class version 0, the
// array of numbers itself.
class OldKeyList : public NSObject {
    KR_DECLARE_CLASS(OldKeyList, NSObject)
public:
    OldKeyList() = default;
    void encodeWithCoder(NSCoder &coder) const override
    {
        coder.encodeObject(NSArray::arrayWithObjects(NSNumber::numberWithInt(11), NSNumber::numberWithInt(12)));
    }
};
KR_DEFINE_CLASS(OldKeyList, NSObject)

}  // namespace

TEST(KeyMgrTest, KeyListBytes)
{
    auto list = listOf({5, 1, 5});
    auto d = NSMutableDictionary::dictionary();
    list->encodeWithDictionary(d);
    auto data = kr_cast<NSData>(d->objectForKey("KeyList"_ns));
    ASSERT_TRUE(data);
    EXPECT_EQ(bytesOf(data), (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 5}));
    EXPECT_TRUE(list->listString()->isEqualToString("5,1,5"_ns));
    list->remove(5);
    EXPECT_EQ(list->keys(), (Keys{1, 5}));
}

TEST(KeyMgrTest, DictionaryForms)
{
    auto numbers = [](std::initializer_list<int> v) {
        auto a = NSMutableArray::array();
        for (int i : v)
            a->addObject(NSNumber::numberWithInt(i));
        return a;
    };
    auto keyList = [](std::vector<uint8_t> b) { return NSData::dataWithVector(std::move(b)); };
    struct Case {
        const char *name;
        Ref<NSDictionary> dictionary;
        Keys expected;
    } cases[] = {
        {"KeyList", NSDictionary::dictionaryWithObject(keyList({0, 0, 0, 2, 0, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0xFF}), "KeyList"_ns),
         {9, 0xFFFFFFFF}},
        {"KeyList count beyond the data", NSDictionary::dictionaryWithObject(keyList({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 7, 0, 0}), "KeyList"_ns),
         {7}},
        {"KeyList shorter than its count field", NSDictionary::dictionaryWithObject(keyList({0, 0}), "KeyList"_ns), {}},
        {"Keys", NSDictionary::dictionaryWithObject(numbers({4, 2}), "Keys"_ns), {4, 2}},
        {"Key_Array", NSDictionary::dictionaryWithObject(numbers({8}), "Key_Array"_ns), {8}},
        {"Keys wins over Key_Array",
         NSDictionary::dictionaryWithObjectsAndKeys(numbers({1}), "Keys"_ns, numbers({2}), "Key_Array"_ns), {1}},
        {"objects that are not numbers carry no key",
         NSDictionary::dictionaryWithObject(NSArray::arrayWithObjects("x"_ns, NSNumber::numberWithInt(3)), "Keys"_ns), {3}},
        {"empty dictionary", NSDictionary::dictionary(), {}},
    };
    for (const auto &c : cases) {
        auto list = listOf({99});
        list->initWithDictionary(c.dictionary);
        EXPECT_EQ(list->keys(), c.expected) << c.name;
    }
}

TEST(KeyMgrTest, ArchiveRoundTripAndOldestForm)
{
    auto list = listOf({3, 3, 7});
    auto back = kr_cast<KeyMgr>(NSUnarchiver::unarchiveObjectWithData(NSArchiver::archivedDataWithRootObject(list)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->keys(), (Keys{3, 3, 7}));
    EXPECT_FALSE(back->isModified());
    back->add(1);  // the decoded list has its own lock
    EXPECT_EQ(back->count(), 4u);

    // Class version 0 archives hold the array of numbers itself.
    auto data = NSMutableData::data();
    auto archiver = NSArchiver::initForWritingWithMutableData(data);
    archiver->encodeClassName("OldKeyList", "KeyMgr");
    archiver->encodeRootObject(makeRef<OldKeyList>());
    auto old = kr_cast<KeyMgr>(NSUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->keys(), (Keys{11, 12}));

    auto key = kr_cast<KeyClass>(NSUnarchiver::unarchiveObjectWithData(
        NSArchiver::archivedDataWithRootObject(KeyClass::keyWithUnsignedLong(0xFFFFFFF0))));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->unsignedLongValue(), 0xFFFFFFF0u);
}

TEST(KeyMgrTest, ListOperations)
{
    EXPECT_TRUE(listOf({1, 2})->isEqualKeys(listOf({2, 1})));
    EXPECT_TRUE(listOf({1, 1})->isEqualKeys(listOf({1, 2})));
    EXPECT_FALSE(listOf({1, 2})->isEqualKeys(listOf({1, 2, 3})));
    EXPECT_FALSE(listOf({1})->isEqualKeys("1"_ns));
    EXPECT_EQ(listOf({1, 2})->uniqueKeys(listOf({2, 3, 3}))->keys(), (Keys{3, 3}));

    auto list = listOf({4});
    EXPECT_FALSE(list->addUnique(4));
    EXPECT_TRUE(list->addUnique(6));
    EXPECT_EQ(list->keys(), (Keys{4, 6}));
    list->insertKey(5, 1);
    list->insertKey(7, 3);
    EXPECT_THROW(list->insertKey(9, 9), NSExceptionError);
    list->replaceKeyAtIndex(0, 3);
    list->replaceKeyAtIndex(10, 3);
    EXPECT_EQ(list->keys(), (Keys{3, 5, 6, 7}));
    EXPECT_EQ(list->findIndexForKey(6), 2u);
    EXPECT_EQ(list->findIndexForKey(42), kKeyNotFound);
    EXPECT_TRUE(list->hasAnyKeys(NSArray::arrayWithObjects(NSNumber::numberWithInt(9), KeyClass::keyWithUnsignedLong(7))));
    EXPECT_FALSE(list->hasAnyKeys(NSArray::arrayWithObjects(NSNumber::numberWithInt(9))));

    try {
        list->keyAtIndex(list->count());
        FAIL() << "no assertion";
    } catch (const NSExceptionError &e) {
        EXPECT_TRUE(e.name()->isEqualToString(NSInternalInconsistencyException));
        EXPECT_TRUE(e.exception()->reason()->isEqualToString("Index past bounds"_ns));
    }

    list->addWithKeyMgr(list);  // adding a list to itself doubles it once
    EXPECT_EQ(list->count(), 8u);
    list->removeWithKeyMgr(listOf({3, 3, 5}));
    EXPECT_EQ(list->keys(), (Keys{6, 7, 5, 6, 7}));
    list->replaceContentsWithKeyMgr(list);
    EXPECT_EQ(list->count(), 5u);
    list->addUniqueWithKeySet(KeySet{1, 7});
    EXPECT_EQ(list->keys().back(), 1u);
    EXPECT_EQ(KeyMgr::keyMgrWithKeySet(KeySet{9, 2, 5})->keys(), (Keys{2, 5, 9}));
    EXPECT_EQ(list->keysAsIndexSet()->count(), 4u);

    // Copies and class forms keep the receiving class.
    auto counting = KeyMgr::keyMgrWithKey<CountingKeyMgr>(8);
    id copy = counting->copy();
    EXPECT_TRUE(copy->isMemberOfClass(CountingKeyMgr::classObject()));
    EXPECT_EQ(kr_cast<KeyMgr>(copy)->keys(), (Keys{8}));
    EXPECT_TRUE(listOf({5, 1})->description()->hasSuffix("\n  5\n  1\n"_ns));
}

TEST(KeyMgrTest, PhotoLists)
{
    struct Photos : KRPhotoListKeys {
        Keys keys;
        NSUInteger photoCount() const override { return keys.size(); }
        Key photoKeyAtIndex(NSUInteger i) const override { return keys[i]; }
    } photos;
    photos.keys = {4, 2, 4};
    auto list = listOf({2});
    list->addUniqueWithPhotoList(photos);
    EXPECT_EQ(list->keys(), (Keys{2, 4}));
    list->addWithPhotoList(photos);
    EXPECT_EQ(list->keys(), (Keys{2, 4, 4, 2, 4}));
}

TEST(KeyClassTest, Forms)
{
    struct Case {
        const char *text;
        Key key;
    } cases[] = {{"12.9", 12}, {"-3", 0}, {"5000000000", 4294967295u}, {"abc", 0}, {"7", 7}};
    for (const auto &c : cases)
        EXPECT_EQ(KeyClass::keyWithString(NSString::stringWithUTF8String(c.text))->unsignedLongValue(), c.key) << c.text;

    auto three = KeyClass::keyWithUnsignedLong(3);
    EXPECT_EQ(three->compare(KeyClass::keyWithUnsignedLong(7)), NSOrderedAscending);
    EXPECT_EQ(three->compare(NSNumber::numberWithInt(1)), NSOrderedDescending);
    EXPECT_TRUE(three->isEqual(NSNumber::numberWithInt(3)));
    EXPECT_FALSE(three->isEqual("3"_ns));
    EXPECT_EQ(makeRef<KeyClass>()->unsignedLongValue(), 1u);
    three->increment();
    EXPECT_EQ(three->unsignedLongValue(), 4u);
    EXPECT_TRUE(three->stringValueWithExtension("jpg"_ns)->isEqualToString("4.jpg"_ns));
    EXPECT_TRUE(three->stringValueWithExtension(NSString::string())->isEqualToString("4"_ns));
    auto sorted = NSArray::arrayWithObjects(KeyClass::keyWithUnsignedLong(9), three)->sortedArrayUsingSelector(SEL("compare:"));
    EXPECT_EQ(sorted->objectAtIndex(0), id(three));

}

// The holder takes over the map it is given and makes an empty one for none.
TEST(KeyKeyMapHolderTest, TakesOverItsMap)
{
    auto given = std::make_unique<KeyKeyMapHolder::Map>(KeyKeyMapHolder::Map{{1, 2}});
    const KeyKeyMapHolder::Map *address = given.get();
    auto held = KeyKeyMapHolder::hold(std::move(given));
    EXPECT_EQ(&held->map(), address);
    EXPECT_EQ(held->map().at(1), 2u);
    EXPECT_TRUE(KeyKeyMapHolder::hold(nullptr)->map().empty());
}

TEST(KeyMgrThreadTest, ConcurrentChanges)
{
    auto list = KeyMgr::keyMgr();
    std::vector<std::thread> threads;
    for (Key t = 0; t < 4; ++t)
        threads.emplace_back([list, t] {
            for (Key i = 0; i < 500; ++i) {
                list->add(t * 1000 + i);
                list->addUnique(7);
                (void)list->hasKey(i);
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(list->count(), 2001u);
}
