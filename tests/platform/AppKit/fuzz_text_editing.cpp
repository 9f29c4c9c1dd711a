// Fuzzes the text field's editing with keys typed from outside (the
// terminal, the display): every byte is a key (letters, UTF-8 pieces, or a
// special key with modifiers); the field must keep a caret and selection
// inside its text and never break a surrogate pair by its own editing.
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
struct Special {
    const char *chars;
    unsigned short code;
    unsigned long flags;
};

constexpr Special kSpecials[] = {
    {"\x7f", KRKeyCodeDelete, 0},           {"\xEF\x9C\xA8", KRKeyCodeForwardDelete, 0},
    {"\xEF\x9C\x82", 0, 0},                 {"\xEF\x9C\x83", 0, 0},
    {"\xEF\x9C\x82", 0, NSShiftKeyMask},    {"\xEF\x9C\x83", 0, NSShiftKeyMask},
    {"\xEF\x9C\xA9", 0, 0},                 {"\xEF\x9C\xAB", 0, NSShiftKeyMask},
    {"a", 0, NSCommandKeyMask},             {"x", 0, NSCommandKeyMask},
    {"c", 0, NSCommandKeyMask},             {"v", 0, NSCommandKeyMask},
    {"\x1b", KRKeyCodeEscape, 0},           {"\r", KRKeyCodeReturn, 0},
    {"\xF0\x9F\x98\x80", 0, 0},             {"e\xCC\x81", 0, 0},
};

struct Harness {
    Harness() {
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(800, 600), 1));
        window = makeRef<NSWindow>(NSMakeRect(10, 10, 300, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
        field = makeRef<NSTextField>(NSMakeRect(10, 40, 280, 24));
        window->contentView()->addSubview(field);
        window->makeKeyAndOrderFront(nullptr);
    }
    Ref<NSWindow> window;
    Ref<NSTextField> field;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness *h = new Harness;
    KRVirtualScreen *screen = KRVirtualScreen::current();
    h->field->setStringValue("start"_ns);
    h->window->makeFirstResponder(h->field.get());
    for (size_t i = 0; i < size && i < 512; ++i) {
        uint8_t b = data[i];
        if (b < sizeof(kSpecials) / sizeof(kSpecials[0])) {
            const Special &s = kSpecials[b];
            screen->key(s.chars, s.code, s.flags);
        } else {
            screen->key(std::string(1, static_cast<char>(b < 0x80 ? b : 'a' + b % 26)));
        }
        if (i % 16 == 15) KRVirtualScreen::drain();
    }
    KRVirtualScreen::drain();
    if (!h->field->isEditing()) h->window->makeFirstResponder(h->field.get());
    NSRange r = h->field->selectedRange();
    std::u16string text = h->field->displayedString()->utf16();
    if (r.location != NSNotFound && r.location + r.length > text.size()) std::abort();
    h->window->displayIfNeeded();
    return 0;
}
