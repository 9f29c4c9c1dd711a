// Completion candidates: the command rows, copying, and merging the lists of
// the library and the address book into one list without duplicates. The
// expected lists are worked out by hand from the matching rules (same full
// name, or same e-mail, or same name when a full name and an e-mail are
// missing).
#include "FaceDetection/FacePeopleModel.h"
#include "FaceDetection/FaceRecords.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

Ref<NSString> ns(const char *s) { return s ? NSString::stringWithUTF8String(s) : nullptr; }

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "<nil>"; }

Ref<PersonCompletionItem> person(const char *name, const char *email, const char *fullName, int faceKey)
{
    auto item = makeRef<PersonCompletionItem>();
    item->initWithFaceNameInfo(ns(name), ns(email), ns(fullName), faceKey);
    return item;
}

Ref<PersonCompletionItem> contact(const char *name, const char *email)
{
    auto item = makeRef<PersonCompletionItem>();
    item->initWithAddressBookName(ns(name), ns(email));
    return item;
}

Ref<NSMutableArray> listOf(std::initializer_list<Ref<PersonCompletionItem>> items)
{
    auto list = NSMutableArray::array();
    for (const auto &item : items)
        list->addObject(item);
    return list;
}

// "name/fullname/email/key/type" per item.
std::string describe(const Ref<NSArray> &items)
{
    std::string out;
    for (const id &entry : *items) {
        auto *item = kr_cast<PersonCompletionItem>(entry.get());
        out += text(item->name()) + "/" + text(item->fullname()) + "/" + text(item->email()) + "/" +
               std::to_string(item->faceKey()) + "/" + std::to_string(item->itemType()) + " ";
    }
    return out;
}

std::string reconciled(std::initializer_list<Ref<NSMutableArray>> lists)
{
    auto all = NSMutableArray::array();
    for (const auto &list : lists)
        all->addObject(list);
    return describe(PersonCompletionItem::reconcileCompletions(all));
}

}  // namespace

TEST(PersonCompletionItemTest, TypesOfTheInitialisers)
{
    EXPECT_EQ(makeRef<PersonCompletionItem>()->itemType(), 0);
    auto created = PersonCompletionItem::createNewPersonItemWithName("Nora"_ns);
    EXPECT_EQ(created->itemType(), 1);
    EXPECT_EQ(text(created->name()), "Nora");
    EXPECT_EQ(PersonCompletionItem::ignorePersonItem()->itemType(), 2);
    auto entry = contact("Ann Lee", "ann@example.com");
    EXPECT_EQ(entry->itemType(), 3);
    EXPECT_EQ(text(entry->fullname()), "Ann Lee");
    auto named = makeRef<PersonCompletionItem>();
    named->initWithName("Bo"_ns, "bo@example.com"_ns, 4);
    EXPECT_EQ(describe(listOf({named})), "Bo/<nil>/bo@example.com/4/0 ");
    EXPECT_EQ(text(makeRef<PersonCompletionItem>()->description()), "");
}

TEST(PersonCompletionItemTest, CopyKeepsAllButTheFullName)
{
    auto item = person("Ann", "ann@example.com", "Ann Lee", 7);
    item->setMatchCount(3);
    item->setItemType(3);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGDataProviderRef data = CGDataProviderCreateWithData(nullptr, pixel, sizeof pixel, nullptr);
    CGImageRef image = CGImageCreate(1, 1, 8, 32, 4, space, kCGImageAlphaPremultipliedLast, data, nullptr, false,
                                     kCGRenderingIntentDefault);
    item->setImage(image);
    CGImageRelease(image);  // the item holds its own reference
    auto copy = kr_cast<PersonCompletionItem>(item->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_EQ(describe(listOf({copy})), "Ann/<nil>/ann@example.com/7/3 ");
    EXPECT_EQ(copy->matchCount(), 3);
    EXPECT_EQ(copy->image(), item->image());
    item = nullptr;
    EXPECT_EQ(CGImageGetWidth(copy->image()), 1u);
    CGDataProviderRelease(data);
    CGColorSpaceRelease(space);
}

TEST(PersonCompletionItemTest, NamesSortIgnoringCaseWithNilAsEmpty)
{
    EXPECT_EQ(person("anna", nullptr, nullptr, 1)->sortNameAscending(*person("ANNA", nullptr, nullptr, 2)), NSOrderedSame);
    EXPECT_EQ(person(nullptr, nullptr, nullptr, 1)->sortNameAscending(*person("", nullptr, nullptr, 2)), NSOrderedSame);
    EXPECT_EQ(person(nullptr, nullptr, nullptr, 1)->sortNameAscending(*person("a", nullptr, nullptr, 2)),
              NSOrderedAscending);
}

TEST(PersonCompletionItemTest, ReconcilingLists)
{
    struct Case {
        const char *what;
        Ref<NSMutableArray> library, book;
        const char *merged;
    } cases[] = {
        {"same e-mail: the library person takes the entry's full name and stays type 0",
         listOf({person("Ann", "ann@example.com", nullptr, 1)}), listOf({contact("Ann Lee", "ann@example.com")}),
         "Ann/Ann Lee/ann@example.com/1/0 "},
        {"same name, different full names and e-mails: two items",
         listOf({person("Max", "max@a.org", "Max Alpha", 2)}), listOf({contact("Max", "max@b.org")}),
         "Max/Max Alpha/max@a.org/2/0 Max/Max/max@b.org/0/3 "},
        {"same name, full names differ, no e-mail on one side: two items",
         listOf({person("Max", nullptr, "Max Alpha", 2)}), listOf({contact("Max", "max@b.org")}),
         "Max/Max Alpha/<nil>/2/0 Max/Max/max@b.org/0/3 "},
        {"same name, one full name and one e-mail missing: one item",
         listOf({person("Max", nullptr, nullptr, 2)}), listOf({contact("Max", "max@b.org")}),
         "Max/Max/max@b.org/2/0 "},
        {"an unmatched entry comes after all library people, whatever its name",
         listOf({person("Zed", nullptr, "Zed Z", 3), person("Bob", nullptr, "Bob B", 4)}),
         listOf({contact("Abe", "abe@example.com")}),
         "Bob/Bob B/<nil>/4/0 Zed/Zed Z/<nil>/3/0 Abe/Abe/abe@example.com/0/3 "},
        {"within a later list an earlier unmatched entry takes in a later one",
         listOf({}), listOf({contact("Cy", "cy@example.com"), contact("Cy", "cy@example.com")}),
         "Cy/Cy/cy@example.com/0/3 "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reconciled({c.library, c.book}), c.merged) << c.what;
    EXPECT_EQ(describe(PersonCompletionItem::reconcileCompletions(nullptr)), "");
    EXPECT_EQ(describe(PersonCompletionItem::reconcileCompletions(NSMutableArray::array())), "");
}

TEST(PersonCompletionItemTest, TheFirstListIsKeptWhole)
{
    // Duplicates within the library's own list are not merged.
    EXPECT_EQ(reconciled({listOf({person("b", "x@y", nullptr, 2), person("a", "x@y", nullptr, 1)})}),
              "a/<nil>/x@y/1/0 b/<nil>/x@y/2/0 ");
}

TEST(PersonToolTipContentTest, FacesLeftToRightThenHigherFirst)
{
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        CGRect a, b;
        NSComparisonResult result;
    } cases[] = {
        {CGRectMake(0.1, 0.1, 0.2, 0.2), CGRectMake(0.3, 0.0, 0.2, 0.2), NSOrderedAscending},   // centre x 0.2 before 0.4
        {CGRectMake(0.3, 0.0, 0.2, 0.2), CGRectMake(0.1, 0.1, 0.2, 0.2), NSOrderedDescending},
        {CGRectMake(0.1, 0.5, 0.2, 0.2), CGRectMake(0.0, 0.1, 0.4, 0.2), NSOrderedAscending},   // same centre x 0.2: y 0.6 before 0.2
        {CGRectMake(0.0, 0.1, 0.4, 0.2), CGRectMake(0.1, 0.5, 0.2, 0.2), NSOrderedDescending},
        {CGRectMake(0.1, 0.1, 0.2, 0.2), CGRectMake(0.0, 0.0, 0.4, 0.4), NSOrderedSame},        // same centre (0.2, 0.2)
        // A centre that is not a number comes after every face, in x and in y.
        {CGRectMake(0.9, 0.1, 0.2, 0.2), CGRectMake(kNaN, 0.1, 0.2, 0.2), NSOrderedAscending},
        {CGRectMake(kNaN, 0.1, 0.2, 0.2), CGRectMake(0.9, 0.1, 0.2, 0.2), NSOrderedDescending},
        {CGRectMake(0.1, 0.1, 0.2, 0.2), CGRectMake(0.1, kNaN, 0.2, 0.2), NSOrderedAscending},
        {CGRectMake(kNaN, kNaN, 0.2, 0.2), CGRectMake(0.1, 0.1, kNaN, kNaN), NSOrderedSame},
    };
    for (const Case &c : cases) {
        auto a = makeRef<KRPersonToolTipContent>(), b = makeRef<KRPersonToolTipContent>();
        a->setFaceRect(c.a);
        b->setFaceRect(c.b);
        EXPECT_EQ(a->sortByFaceRect(*b), c.result) << c.a.origin.x << " " << c.b.origin.x;
    }
}
