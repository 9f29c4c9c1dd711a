// Pasteboards: named boards, types, change counts, promised data asked of
// the owner once, and owners that write the board while they provide.
#include "KitTestSupport.h"

#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSNumber.h"

using namespace krtest;

namespace {
inline constexpr NSStringConstant kRowsType{"KRTestRowsPboardType"};
inline constexpr NSStringConstant kNameType{"KRTestNamePboardType"};

// Provides promised types; what it does while providing is up to the test.
class Owner : public NSObject, public NSPasteboardOwner {
public:
    void pasteboardProvideDataForType(NSPasteboard *board, const Ref<NSString> &type) override {
        ++asked;
        if (whileProviding) whileProviding(board, type);
        else board->setString(NSSTR("provided"), type);
    }
    void pasteboardChangedOwner(NSPasteboard *) override { ++lostBoard; }
    int asked = 0, lostBoard = 0;
    std::function<void(NSPasteboard *, const Ref<NSString> &)> whileProviding;
};

Ref<NSArray> typesOf(std::initializer_list<NSStringConstant> list) {
    auto a = NSMutableArray::array();
    for (auto t : list) a->addObject(t);
    return a;
}

class PasteboardTest : public KitTest {
protected:
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    void TearDown() override {
        board->releaseGlobally();
        KitTest::TearDown();
    }
};
}  // namespace

TEST_F(PasteboardTest, BoardsByNameAndChangeCounts) {
    EXPECT_EQ(NSPasteboard::pasteboardWithName(board->name()), board);
    EXPECT_NE(NSPasteboard::pasteboardWithUniqueName(), board);
    EXPECT_EQ(NSPasteboard::generalPasteboard(), NSPasteboard::pasteboardWithName(NSGeneralPboard));
    NSInteger first = board->declareTypes(typesOf({kRowsType, kNameType}), nullptr);
    NSInteger second = board->declareTypes(typesOf({kNameType}), nullptr);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(board->addTypes(typesOf({kRowsType}), nullptr), second);  // adding keeps the count
    EXPECT_TRUE(board->types()->isEqual(typesOf({kNameType, kRowsType})));
    EXPECT_TRUE(board->availableTypeFromArray(typesOf({NSStringPboardType, kRowsType}))->isEqualToString(kRowsType));
    EXPECT_EQ(board->availableTypeFromArray(typesOf({NSStringPboardType})), nullptr);
}

TEST_F(PasteboardTest, ValuesReadInEveryForm) {
    board->declareTypes(typesOf({NSStringPboardType, kRowsType}), nullptr);
    EXPECT_FALSE(board->setString(NSSTR("x"), kNameType));  // not declared
    EXPECT_EQ(board->stringForType(kNameType), nullptr);
    ASSERT_TRUE(board->setString(NSSTR("Été"), NSStringPboardType));
    Ref<NSData> data = board->dataForType(NSStringPboardType);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(data->bytes()), data->length()), "\xC3\x89t\xC3\xA9");
    auto rows = NSArray::arrayWithObjects(NSNumber::numberWithInt(3), NSNumber::numberWithInt(7));
    ASSERT_TRUE(board->setPropertyList(rows, kRowsType));
    EXPECT_TRUE(board->propertyListForType(kRowsType)->isEqual(rows));
    std::string xml(reinterpret_cast<const char *>(board->dataForType(kRowsType)->bytes()),
                    board->dataForType(kRowsType)->length());
    EXPECT_NE(xml.find("<integer>7</integer>"), std::string::npos);
    EXPECT_FALSE(board->setPropertyList(makeRef<NSObject>(), kRowsType));  // not a property list
}

// A property list given as text in its XML form (as it comes from another
// program's clipboard) reads as the list; other text stays text.
TEST_F(PasteboardTest, XMLPropertyListTextReadsAsTheList) {
    board->declareTypes(typesOf({NSStringPboardType}), nullptr);
    ASSERT_TRUE(board->setString(NSSTR("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<plist version=\"1.0\"><array><dict><key>Class</key>"
                                       "<string>KRTextElement</string></dict></array></plist>\n"),
                                 NSStringPboardType));
    auto list = kr_cast<NSArray>(board->propertyListForType(NSStringPboardType));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1u);
    auto element = kr_cast<NSDictionary>(list->objectAtIndex(0));
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->objectForKey(NSSTR("Class"))->isEqual(NSSTR("KRTextElement")));
    for (const char *text : {"plain words", "word", "(1, 2)", "<plist"}) {
        ASSERT_TRUE(board->setString(NSString::stringWithUTF8String(text), NSStringPboardType));
        auto value = kr_cast<NSString>(board->propertyListForType(NSStringPboardType));
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(value->UTF8String(), text);
    }
}

TEST_F(PasteboardTest, PromisedDataIsAskedOnceOfItsOwner) {
    auto owner = makeRef<Owner>();
    board->declareTypes(typesOf({kNameType}), owner.get());
    EXPECT_EQ(owner->asked, 0);
    EXPECT_TRUE(board->stringForType(kNameType)->isEqualToString(NSSTR("provided")));
    EXPECT_TRUE(board->stringForType(kNameType)->isEqualToString(NSSTR("provided")));
    EXPECT_EQ(owner->asked, 1);
    board->declareTypes(typesOf({kNameType}), nullptr);
    EXPECT_EQ(owner->lostBoard, 1);
}

TEST_F(PasteboardTest, FreedOwnerPromisesNothing) {
    {
        auto owner = makeRef<Owner>();
        board->declareTypes(typesOf({kNameType}), owner.get());
    }
    EXPECT_EQ(board->stringForType(kNameType), nullptr);
    EXPECT_TRUE(board->availableTypeFromArray(typesOf({kNameType})));  // still offered
}

TEST_F(PasteboardTest, OwnerWritingTheBoardWhileProviding) {
    struct Case {
        const char *what;
        std::function<void(NSPasteboard *, const Ref<NSString> &)> act;
        const char *read;  // what the reader gets (nullptr: nil)
    };
    const Case cases[] = {
        {"declares new types", [](NSPasteboard *b, const Ref<NSString> &) {
             b->declareTypes(typesOf({NSStringPboardType}), nullptr);
             b->setString(NSSTR("other"), NSStringPboardType);
         }, nullptr},
        {"reads the type it provides", [](NSPasteboard *b, const Ref<NSString> &t) {
             EXPECT_EQ(b->stringForType(t), nullptr);
             b->setString(NSSTR("late"), t);
         }, "late"},
        {"adds and fills more types", [](NSPasteboard *b, const Ref<NSString> &t) {
             for (int i = 0; i < 50; ++i)
                 b->addTypes(NSArray::arrayWithObjects(NSString::stringWithFormat("KRExtra%d", i)), nullptr);
             b->setString(NSSTR("kept"), t);
         }, "kept"},
    };
    for (const Case &c : cases) {
        auto owner = makeRef<Owner>();
        owner->whileProviding = c.act;
        NSInteger count = board->declareTypes(typesOf({kNameType}), owner.get());
        Ref<NSString> got = board->stringForType(kNameType);
        if (c.read) {
            ASSERT_TRUE(got) << c.what;
            EXPECT_TRUE(got->isEqualToString(NSString::stringWithUTF8String(c.read))) << c.what;
        } else {
            EXPECT_EQ(got, nullptr) << c.what;
            EXPECT_EQ(board->changeCount(), count + 1) << c.what;
        }
        EXPECT_EQ(owner->asked, 1) << c.what;
    }
}

TEST_F(PasteboardTest, FieldEditorCopiesThroughTheGeneralBoard) {
    auto window = makeWindow();
    auto field = makeRef<NSTextField>(NSMakeRect(10, 10, 200, 24));
    window->contentView()->addSubview(field);
    field->setStringValue(NSSTR("abc"));
    window->makeFirstResponder(field.get());
    field->selectAll(nullptr);
    field->copy(nullptr);
    auto general = NSPasteboard::generalPasteboard();
    EXPECT_TRUE(general->stringForType(NSStringPboardType)->isEqualToString(NSSTR("abc")));
    general->declareTypes(typesOf({NSStringPboardType}), nullptr);
    general->setString(NSSTR("xyz"), NSStringPboardType);
    field->paste(nullptr);
    EXPECT_TRUE(field->displayedString()->isEqualToString(NSSTR("xyz")));
}
