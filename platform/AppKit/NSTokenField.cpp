#include "platform/AppKit/NSTokenField.h"

#include "platform/AppKit/NSFormatter.h"
#include "platform/Foundation/NSArray.h"

KR_DEFINE_CLASS(NSTokenFieldCell, NSTextFieldCell)
KR_DEFINE_CLASS(NSTokenField, NSTextField)

namespace {

// Shows the token list joined with ", " and reads edited text back through
// the cell's tokenizer.
class TokenListFormatter : public NSFormatter {
public:
    explicit TokenListFormatter(Ref<NSCharacterSet> tokenizing) : mTokenizing(std::move(tokenizing)) {}
    Ref<NSString> stringForObjectValue(const id &value) const override {
        if (auto *list = kr_cast<NSArray>(value.get())) return list->componentsJoinedByString(", "_ns);
        if (auto *text = kr_cast<NSString>(value.get())) return Ref<NSString>(text);
        return nullptr;
    }
    bool getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *) const override {
        if (value) *value = id(NSTokenFieldCell::tokensOfString(string, mTokenizing));
        return true;
    }

private:
    Ref<NSCharacterSet> mTokenizing;
};

}  // namespace

Ref<NSCharacterSet> NSTokenFieldCell::defaultTokenizingCharacterSet() {
    return NSCharacterSet::characterSetWithCharactersInString(","_ns);
}

NSTokenFieldCell::NSTokenFieldCell() : mTokenizing(defaultTokenizingCharacterSet()) {
    setFormatter(makeRef<TokenListFormatter>(mTokenizing));
    NSTextFieldCell::setObjectValue(id(NSArray::array()));
}

void NSTokenFieldCell::setTokenizingCharacterSet(const Ref<NSCharacterSet> &set) {
    mTokenizing = set ? set : defaultTokenizingCharacterSet();
    setFormatter(makeRef<TokenListFormatter>(mTokenizing));
}

Ref<NSArray> NSTokenFieldCell::tokensOfString(const Ref<NSString> &text, const Ref<NSCharacterSet> &tokenizing) {
    Ref<NSMutableArray> tokens = NSMutableArray::array();
    if (!text) return tokens;
    Ref<NSCharacterSet> blank = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    Ref<NSArray> pieces = text->componentsSeparatedByCharactersInSet(tokenizing ? tokenizing : defaultTokenizingCharacterSet());
    for (NSUInteger i = 0; pieces && i < pieces->count(); ++i) {
        auto *piece = kr_cast<NSString>(pieces->objectAtIndex(i).get());
        Ref<NSString> token = piece ? piece->stringByTrimmingCharactersInSet(blank) : nullptr;
        if (token && token->length() > 0) tokens->addObject(id(token));
    }
    return tokens;
}

void NSTokenFieldCell::setObjectValue(const id &value) {
    if (auto *text = kr_cast<NSString>(value.get())) {
        NSTextFieldCell::setObjectValue(id(tokensOfString(Ref<NSString>(text), mTokenizing)));
        return;
    }
    Ref<NSMutableArray> tokens = NSMutableArray::array();
    if (auto *list = kr_cast<NSArray>(value.get()))
        for (NSUInteger i = 0; i < list->count(); ++i)
            if (auto *token = kr_cast<NSString>(list->objectAtIndex(i).get())) tokens->addObject(id(Ref<NSString>(token)));
    NSTextFieldCell::setObjectValue(id(tokens));
}

Ref<NSCell> NSTokenField::makeCell() const {
    auto c = makeRef<NSTokenFieldCell>();
    c->setEditable(true);
    c->setBezeled(true);
    c->setDrawsBackground(true);
    c->setAlignment(NSLeftTextAlignment);
    return c;
}

NSTokenFieldCell *NSTokenField::tokenFieldCell() const { return kr_cast<NSTokenFieldCell>(cell()); }

Ref<NSCharacterSet> NSTokenField::tokenizingCharacterSet() const {
    NSTokenFieldCell *c = tokenFieldCell();
    return c ? c->tokenizingCharacterSet() : NSTokenFieldCell::defaultTokenizingCharacterSet();
}

void NSTokenField::setTokenizingCharacterSet(const Ref<NSCharacterSet> &set) {
    if (NSTokenFieldCell *c = tokenFieldCell()) c->setTokenizingCharacterSet(set);
}
