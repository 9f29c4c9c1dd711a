#include "platform/AppKit/NSPasteboard.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSUUID.h"

#include <algorithm>
#include <map>

KR_DEFINE_CLASS(NSPasteboard, NSObject)

namespace {
std::map<std::string, Ref<NSPasteboard>> &boards() {
    static auto *named = new std::map<std::string, Ref<NSPasteboard>>;
    return *named;
}

Ref<NSData> utf8Data(const Ref<NSString> &s) {
    std::string bytes = s->UTF8String();
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

std::string bytesOf(const Ref<NSData> &d) {
    return d ? std::string(reinterpret_cast<const char *>(d->bytes()), d->length()) : std::string();
}

// What the system clipboard gets for a value: a string as UTF-8, data as it
// is, a property list as its XML form.
std::string textOf(const id &value) {
    if (auto s = kr_cast<NSString>(value)) return s->UTF8String();
    if (auto d = kr_cast<NSData>(value)) return bytesOf(d);
    return bytesOf(NSPropertyListSerialization::dataFromPropertyList(value, NSPropertyListXMLFormat_v1_0));
}

bool isStringType(const std::string &type) { return type == NSStringPboardType.UTF8String(); }
}  // namespace

Ref<NSPasteboard> NSPasteboard::generalPasteboard() { return pasteboardWithName(NSGeneralPboard); }

Ref<NSPasteboard> NSPasteboard::pasteboardWithName(const Ref<NSString> &name) {
    Ref<NSString> key = name ? name : Ref<NSString>(NSGeneralPboard);
    Ref<NSPasteboard> &board = boards()[key->UTF8String()];
    if (!board) {
        board = makeRef<NSPasteboard>();
        board->mName = key;
    }
    return board;
}

Ref<NSPasteboard> NSPasteboard::pasteboardWithUniqueName() {
    return pasteboardWithName(NSUUID::UUID()->UUIDString());
}

void NSPasteboard::releaseGlobally() { boards().erase(mName->UTF8String()); }

// -- Declaring ----------------------------------------------------------------------------------

NSInteger NSPasteboard::declareTypes(const Ref<NSArray> &types, NSObject *owner) {
    Ref<NSPasteboard> keep(this);
    std::vector<Ref<NSObject>> previous;
    for (auto &e : mEntries)
        if (e.owner && e.owner.get() != owner &&
            std::none_of(previous.begin(), previous.end(), [&](auto &o) { return o.get() == e.owner.get(); }))
            previous.push_back(e.owner.strong());
    mEntries.clear();
    ++mChangeCount;
    addTypes(types, owner);
    for (auto &old : previous)
        if (auto *o = dynamic_cast<NSPasteboardOwner *>(old.get())) o->pasteboardChangedOwner(this);
    return mChangeCount;
}

NSInteger NSPasteboard::addTypes(const Ref<NSArray> &types, NSObject *owner) {
    for (NSUInteger i = 0; types && i < types->count(); ++i) {
        auto type = kr_cast<NSString>(types->objectAtIndex(i));
        if (!type) continue;
        if (Entry *e = entry(type)) {
            e->value = nullptr;
            e->owner = owner;
        } else {
            mEntries.push_back({type->UTF8String(), nullptr, KRWeak<NSObject>(owner)});
        }
    }
    return mChangeCount;
}

NSInteger NSPasteboard::changeCount() {
    followSystemClipboard();
    return mChangeCount;
}

Ref<NSArray> NSPasteboard::types() {
    followSystemClipboard();
    auto list = NSMutableArray::array();
    for (auto &e : mEntries) list->addObject(NSString::stringWithUTF8String(e.type));
    return list;
}

Ref<NSString> NSPasteboard::availableTypeFromArray(const Ref<NSArray> &types) {
    followSystemClipboard();
    for (NSUInteger i = 0; types && i < types->count(); ++i) {
        auto type = kr_cast<NSString>(types->objectAtIndex(i));
        if (type && entry(type)) return type;
    }
    return nullptr;
}

NSPasteboard::Entry *NSPasteboard::entry(const Ref<NSString> &type) {
    if (!type) return nullptr;
    std::string t = type->UTF8String();
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry &e) { return e.type == t; });
    return it == mEntries.end() ? nullptr : &*it;
}

// -- Writing ------------------------------------------------------------------------------------

bool NSPasteboard::store(const Ref<NSString> &type, const id &value) {
    Entry *e = entry(type);
    if (!e || !value) return false;
    e->value = value;
    if (mName->isEqualToString(NSGeneralPboard) && isStringType(e->type)) sendToSystemClipboard(*e);
    return true;
}

bool NSPasteboard::setData(const Ref<NSData> &data, const Ref<NSString> &type) { return store(type, data); }

bool NSPasteboard::setString(const Ref<NSString> &string, const Ref<NSString> &type) {
    return store(type, string ? string->copy() : nullptr);
}

bool NSPasteboard::setPropertyList(const id &plist, const Ref<NSString> &type) {
    if (!NSPropertyListSerialization::propertyList(plist, NSPropertyListXMLFormat_v1_0)) return false;
    return store(type, kr_deepCopy(plist, false, false));
}

// -- Reading ------------------------------------------------------------------------------------

// The type's value, asking its owner for promised data first. An owner asked
// for a type is not asked for it again while it provides (it may read the
// board itself, or declare new types, which ends the promise).
id NSPasteboard::valueForType(const Ref<NSString> &type) {
    followSystemClipboard();
    Entry *e = entry(type);
    if (!e) return nullptr;
    if (e->value) return e->value;
    auto *owner = dynamic_cast<NSPasteboardOwner *>(e->owner.get());
    std::string t = e->type;
    if (!owner || mProviding.count(t)) return nullptr;
    Ref<NSPasteboard> keep(this);
    Ref<NSObject> holdOwner(e->owner.get());
    mProviding.insert(t);
    owner->pasteboardProvideDataForType(this, type);  // may change mEntries: look the type up again
    mProviding.erase(t);
    e = entry(type);
    return e ? e->value : nullptr;
}

Ref<NSData> NSPasteboard::dataForType(const Ref<NSString> &type) {
    id value = valueForType(type);
    if (!value) return nullptr;
    if (auto data = kr_cast<NSData>(value)) return data;
    if (auto string = kr_cast<NSString>(value)) return utf8Data(string);
    return NSPropertyListSerialization::dataFromPropertyList(value, NSPropertyListXMLFormat_v1_0);
}

Ref<NSString> NSPasteboard::stringForType(const Ref<NSString> &type) {
    id value = valueForType(type);
    if (auto string = kr_cast<NSString>(value)) return string;
    if (auto data = kr_cast<NSData>(value)) return NSString::stringWithData(data, NSUTF8StringEncoding);
    return nullptr;
}

id NSPasteboard::propertyListForType(const Ref<NSString> &type) {
    id value = valueForType(type);
    if (auto data = kr_cast<NSData>(value)) return NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable);
    // Text in the XML property-list form (as a property list copied here or
    // by another program reaches the system clipboard) reads as the list.
    if (auto string = kr_cast<NSString>(value)) {
        NSPropertyListFormat format{};
        id list = NSPropertyListSerialization::propertyListFromData(utf8Data(string), NSPropertyListImmutable, &format);
        if (list && format == NSPropertyListXMLFormat_v1_0) return list;
    }
    return value;
}

// -- The system clipboard -----------------------------------------------------------------------

void NSPasteboard::sendToSystemClipboard(const Entry &e) {
    mLastSystemText = textOf(e.value);
    mHasSystemText = true;
    KRWindowServer::shared()->setSystemClipboardText(mLastSystemText);
}

// Text another program put on the clipboard replaces what the general board
// holds.
void NSPasteboard::followSystemClipboard() {
    if (!mName->isEqualToString(NSGeneralPboard)) return;
    std::string text;
    if (!KRWindowServer::shared()->copySystemClipboardText(&text)) return;
    if (mHasSystemText && text == mLastSystemText) return;
    mLastSystemText = text;
    mHasSystemText = true;
    declareTypes(NSArray::arrayWithObjects(NSStringPboardType), nullptr);
    mEntries.front().value = NSString::stringWithUTF8String(text);
}

// -- The field editor's text (declared with the text field) --------------------------------------------------------------------

Ref<NSString> KRPasteboardString() {
    return NSPasteboard::generalPasteboard()->stringForType(NSStringPboardType);
}

void KRSetPasteboardString(const Ref<NSString> &text) {
    auto board = NSPasteboard::generalPasteboard();
    board->declareTypes(NSArray::arrayWithObjects(NSStringPboardType), nullptr);
    board->setString(text ? text : NSString::string(), NSStringPboardType);
}
