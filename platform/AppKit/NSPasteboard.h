// NSPasteboard: named boards of typed data shared by the program's parts.
//
// A writer declares the types it offers (declareTypes, which also takes the
// board and bumps its change count, or addTypes) with an owner, then either
// writes each type's data at once or leaves it promised: the owner's
// pasteboardProvideDataForType is asked the first time a reader wants that
// type. Values are stored as given (data, a string or a property list) and
// read in any of the three forms (strings as UTF-8, property lists as XML).
// Owners are not retained: a freed owner's promises read as nil.
//
// The general board follows the display's clipboard: on a real display text
// written under NSStringPboardType goes to the system clipboard (a property
// list written there goes as its XML form, data as its bytes), and text
// another program put there is what the board offers when it is read. Text
// in the XML property-list form reads back as the list (propertyListForType).
#pragma once

#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSString.h"

#include <set>
#include <string>
#include <vector>

class NSPasteboard;

inline constexpr NSStringConstant NSGeneralPboard{"KRPasteboard general"};
inline constexpr NSStringConstant NSDragPboard{"KRPasteboard drag"};
inline constexpr NSStringConstant NSFindPboard{"KRPasteboard find"};

inline constexpr NSStringConstant NSStringPboardType{"NSStringPboardType"};
inline constexpr NSStringConstant NSFilenamesPboardType{"NSFilenamesPboardType"};
inline constexpr NSStringConstant NSTIFFPboardType{"NeXT TIFF v4.0 pasteboard type"};

// The owner's messages (defaults: it provides nothing).
class NSPasteboardOwner {
public:
    virtual ~NSPasteboardOwner() = default;
    // Write the promised type now (setData / setString / setPropertyList).
    virtual void pasteboardProvideDataForType(NSPasteboard *pasteboard, const Ref<NSString> &type) {}
    // Another writer took the board.
    virtual void pasteboardChangedOwner(NSPasteboard *pasteboard) {}
};

class NSPasteboard : public NSObject {
    KR_DECLARE_CLASS(NSPasteboard, NSObject)
public:
    NSPasteboard() = default;
    static Ref<NSPasteboard> generalPasteboard();
    // The board of that name, made on first use (nil name: the general board).
    static Ref<NSPasteboard> pasteboardWithName(const Ref<NSString> &name);
    static Ref<NSPasteboard> pasteboardWithUniqueName();
    Ref<NSString> name() const { return mName; }
    // Forgets a board made by name (the next lookup makes a new one).
    void releaseGlobally();

    // Clears the board, offers the types with that owner, answers the new
    // change count.
    NSInteger declareTypes(const Ref<NSArray> &types, NSObject *owner);
    // Adds types (their owner: `owner`) to what is offered; answers the
    // change count.
    NSInteger addTypes(const Ref<NSArray> &types, NSObject *owner);
    NSInteger changeCount();
    // The offered types in declaration order (an empty array when none).
    Ref<NSArray> types();
    // The first of `types` that the board offers (nil: none).
    Ref<NSString> availableTypeFromArray(const Ref<NSArray> &types);

    // Writing fails (NO) for a type that was not declared.
    bool setData(const Ref<NSData> &data, const Ref<NSString> &type);
    bool setString(const Ref<NSString> &string, const Ref<NSString> &type);
    bool setPropertyList(const id &plist, const Ref<NSString> &type);
    Ref<NSData> dataForType(const Ref<NSString> &type);
    Ref<NSString> stringForType(const Ref<NSString> &type);
    id propertyListForType(const Ref<NSString> &type);

private:
    struct Entry {
        std::string type;
        id value;  // NSData, NSString or a property list; nil while promised
        KRWeak<NSObject> owner;
    };
    Entry *entry(const Ref<NSString> &type);
    bool store(const Ref<NSString> &type, const id &value);
    id valueForType(const Ref<NSString> &type);
    void followSystemClipboard();
    void sendToSystemClipboard(const Entry &e);

    Ref<NSString> mName;
    std::vector<Entry> mEntries;
    NSInteger mChangeCount = 0;
    std::set<std::string> mProviding;  // types whose owner is being asked
    std::string mLastSystemText;       // what this board last put on or took from the clipboard
    bool mHasSystemText = false;
};
