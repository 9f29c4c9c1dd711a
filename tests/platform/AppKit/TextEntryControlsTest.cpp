// Search fields (the action when typing pauses), secure fields, and number
// formatters, alone and in a text field that checks typing with them.
#include "KitTestSupport.h"

using namespace krtest;

class TextEntryControlsTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 300, 400, 200));
        recorder = makeRef<ActionRecorder>();
    }
    template <class T>
    Ref<T> add() {
        auto v = makeRef<T>(NSMakeRect(20, 100, 200, 22));
        v->setTarget(recorder.get());
        v->setAction(SEL("fire:"));
        window->contentView()->addSubview(v);
        window->makeFirstResponder(v.get());
        drain();
        return v;
    }
    void typeEach(const char *text) {
        for (const char *c = text; *c; ++c) {
            mScreen->type(std::string(1, *c));
            drain();
        }
    }
    Ref<NSWindow> window;
    Ref<ActionRecorder> recorder;
};

TEST_F(TextEntryControlsTest, SearchFieldSendsOnceWhenTypingPauses) {
    auto search = add<NSSearchField>();
    Ref<NSString> sent;
    recorder->onFire = [&] { sent = search->stringValue(); };
    typeEach("abc");  // a, ab, abc
    mClock.clock().advance(NSSearchFieldCell::searchDelay() / 2);
    drain();
    EXPECT_EQ(recorder->fired, 0) << "still typing";
    EXPECT_TRUE(search->hasPendingSearch());
    mClock.clock().advance(NSSearchFieldCell::searchDelay());
    drain();
    EXPECT_EQ(recorder->fired, 1);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->isEqualToString("abc"_ns)) << sent->UTF8String();
    EXPECT_EQ(recorder->lastSender.get(), search.get());
    // Return sends at once and drops the pending send.
    typeEach("d");
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_EQ(recorder->fired, 2);
    mClock.clock().advance(2 * NSSearchFieldCell::searchDelay());
    drain();
    EXPECT_EQ(recorder->fired, 2);
    EXPECT_TRUE(sent->isEqualToString("abcd"_ns));
}

TEST_F(TextEntryControlsTest, SearchFieldSendingImmediatelyOrOnlyTheWholeString) {
    auto search = add<NSSearchField>();
    search->setSendsSearchStringImmediately(true);
    typeEach("ab");
    EXPECT_EQ(recorder->fired, 2);
    search->setSendsSearchStringImmediately(false);
    search->setSendsWholeSearchString(true);
    typeEach("c");
    mClock.clock().advance(2 * NSSearchFieldCell::searchDelay());
    drain();
    EXPECT_EQ(recorder->fired, 2) << "the whole string goes on Return only";
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_EQ(recorder->fired, 3);
    EXPECT_TRUE(search->stringValue()->isEqualToString("abc"_ns));
}

TEST_F(TextEntryControlsTest, SearchFieldReleasedWhileASendIsPending) {
    auto search = add<NSSearchField>();
    typeEach("a");
    EXPECT_TRUE(search->hasPendingSearch());
    window->makeFirstResponder(nullptr);
    search->removeFromSuperview();
    search = nullptr;
    mClock.clock().advance(2 * NSSearchFieldCell::searchDelay());
    drain();
    EXPECT_EQ(recorder->fired, 0) << "the pending send went with the field";
}

TEST_F(TextEntryControlsTest, SecureFieldShowsBulletsAndKeepsItsTextFromThePasteboard) {
    auto secure = add<NSSecureTextField>();
    KRSetPasteboardString("before"_ns);
    mScreen->type("pw\xF0\x9F\x94\x91");  // p, w and a key outside the basic plane
    drain();
    EXPECT_TRUE(secure->displayedString()->isEqualToString("pw\U0001F511"_ns));
    auto *cell = kr_cast<NSSecureTextFieldCell>(secure->cell());
    EXPECT_TRUE(cell->maskedString(secure->displayedString())->isEqualToString("\u2022\u2022\u2022"_ns));
    mScreen->key("a", 0, NSCommandKeyMask);
    mScreen->key("c", 0, NSCommandKeyMask);
    mScreen->key("x", 0, NSCommandKeyMask);
    drain();
    EXPECT_TRUE(KRPasteboardString()->isEqualToString("before"_ns));
    EXPECT_EQ(secure->displayedString()->length(), 4u) << "cut refused";
    cell->setEchosBullets(false);
    EXPECT_EQ(cell->maskedString("pw"_ns)->length(), 0u);
}

TEST_F(TextEntryControlsTest, NumberFormatterWritesAndReadsByItsPattern) {
    struct Case {
        const char *format;
        double value;
        const char *text;
    } cases[] = {
        {"#,##0", 1234567, "1,234,567"}, {"##0", 12.6, "13"},       {"0.00", 3.14159, "3.14"},
        {"0.00", -0.001, "0.00"},        {"0.###", 2.5, "2.5"},     {"#,##0.###", -1234.5, "-1,234.5"},
        {"000", 7, "007"},               {"#,##0", 999, "999"},     {"#,##0", 1000, "1,000"},
    };
    auto f = makeRef<NSNumberFormatter>();
    for (const Case &c : cases) {
        f->setFormat(NSString::stringWithUTF8String(c.format));
        Ref<NSString> text = f->stringForObjectValue(NSNumber::numberWithDouble(c.value));
        EXPECT_TRUE(text->isEqualToString(NSString::stringWithUTF8String(c.text)))
            << c.format << " " << c.value << " gave " << text->UTF8String();
    }
    EXPECT_FALSE(f->stringForObjectValue("12"_ns)) << "not a number";
    id value;
    Ref<NSString> error;
    EXPECT_TRUE(f->getObjectValue(&value, "1,234"_ns, &error));
    EXPECT_EQ(kr_cast<NSNumber>(value)->integerValue(), 1234);
    EXPECT_FALSE(f->getObjectValue(&value, "12a"_ns, &error));
    EXPECT_TRUE(error->isEqualToString("Invalid number"_ns));
    f->setAllowsFloats(false);
    EXPECT_FALSE(f->getObjectValue(&value, "1.5"_ns, &error));
    f->setMaximum(NSNumber::numberWithInt(10));
    EXPECT_FALSE(f->getObjectValue(&value, "11"_ns, &error));
    EXPECT_TRUE(error->isEqualToString("Value too large"_ns));
    EXPECT_FALSE(f->isPartialStringValid("1x"_ns, nullptr, &error));
    EXPECT_TRUE(f->isPartialStringValid("-1,2"_ns, nullptr, &error));
}

TEST_F(TextEntryControlsTest, TextFieldChecksTypingWithItsFormatter) {
    auto field = add<NSTextField>();
    auto f = makeRef<NSNumberFormatter>();
    f->setFormat("##0"_ns);
    f->setAllowsFloats(false);
    field->cell()->setFormatter(f);
    field->setObjectValue(NSNumber::numberWithInt(5));
    EXPECT_TRUE(field->stringValue()->isEqualToString("5"_ns)) << "shown through the formatter";
    window->makeFirstResponder(nullptr);
    window->makeFirstResponder(field.get());
    NSUInteger beeps = KRBeepCount();
    typeEach("1a2");
    EXPECT_TRUE(field->displayedString()->isEqualToString("12"_ns)) << field->displayedString()->UTF8String();
    EXPECT_EQ(KRBeepCount(), beeps + 1) << "the refused letter beeps";
    KRSetPasteboardString("3x"_ns);
    mScreen->key("v", 0, NSCommandKeyMask);
    drain();
    EXPECT_TRUE(field->displayedString()->isEqualToString("12"_ns)) << "a paste with a letter is refused";
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_EQ(recorder->fired, 1);
    auto number = kr_cast<NSNumber>(field->objectValue());
    ASSERT_TRUE(number);
    EXPECT_EQ(number->integerValue(), 12);
}

// A formatter that completes "fa" to "family" with the rest selected.
class CompletingFormatter : public NSFormatter {
public:
    bool isPartialStringValid(Ref<NSString> *partial, NSRange *selection, const Ref<NSString> &, NSRange,
                              Ref<NSString> *) const override {
        if (!(*partial)->isEqualToString("fa"_ns)) return true;
        *partial = "family"_ns;
        *selection = NSMakeRange(2, 4);
        return false;
    }
};

TEST_F(TextEntryControlsTest, FormatterReplacementTakesTheEditsPlace) {
    auto field = add<NSTextField>();
    field->cell()->setFormatter(makeRef<CompletingFormatter>());
    typeEach("fa");
    EXPECT_TRUE(field->displayedString()->isEqualToString("family"_ns));
    EXPECT_EQ(field->selectedRange().location, 2u);
    EXPECT_EQ(field->selectedRange().length, 4u);
    typeEach("t");
    EXPECT_TRUE(field->displayedString()->isEqualToString("fat"_ns)) << "typing replaces the completion";
}

TEST_F(TextEntryControlsTest, PlaceholderShowsInAnEmptyFieldEditedOrNot) {
    auto field = add<NSSearchField>();
    auto inkOf = [&] {
        field->display();
        CGImageRef image = KRCopyViewImage(field.get());
        // Dark pixels in the text rect (the placeholder is grey 153).
        int ink = 0;
        NSRect text = field->searchFieldCell()->searchTextRectForBounds(field->bounds());
        for (int x = static_cast<int>(NSMinX(text)); x < static_cast<int>(NSMaxX(text)); ++x)
            for (int y = 4; y < 18; ++y) {
                uint8_t argb[4];
                KRImageGetPixelARGB(image, static_cast<size_t>(x), static_cast<size_t>(y), argb);
                ink += argb[1] < 200;
            }
        CGImageRelease(image);
        return ink;
    };
    ASSERT_TRUE(field->isEditing());
    int none = inkOf();
    field->textFieldCell()->setPlaceholderString("Search"_ns);
    int editing = inkOf();
    window->makeFirstResponder(nullptr);
    int idle = inkOf();
    EXPECT_GT(editing, none + 10);
    EXPECT_GT(idle, 10);
}
