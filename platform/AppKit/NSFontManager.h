// The installed font families and their members (faces), as fontconfig lists
// them through the text layer. A member is an array of its PostScript name,
// its face name, its weight (0-15: 5 regular, 9 bold) and its traits
// (NSItalicFontMask, NSBoldFontMask).
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSFont.h"

enum : unsigned {
    NSItalicFontMask = 0x00000001,
    NSBoldFontMask = 0x00000002,
};

class NSFontManager : public NSObject {
    KR_DECLARE_CLASS(NSFontManager, NSObject)
public:
    NSFontManager() = default;
    static NSFontManager *sharedFontManager();
    // Family names, sorted.
    Ref<NSArray> availableFontFamilies() const;
    // The PostScript names of every face.
    Ref<NSArray> availableFonts() const;
    // nil for a family that is not installed.
    Ref<NSArray> availableMembersOfFontFamily(const Ref<NSString> &family) const;
    // The face's name as shown (the family's when there is no face).
    Ref<NSString> localizedNameForFamily(const Ref<NSString> &family, const Ref<NSString> &face) const;
    // The font of a family with traits and weight at a size (the member
    // nearest the weight among those with the traits); nil when the family
    // has no member with them.
    Ref<NSFont> fontWithFamily(const Ref<NSString> &family, unsigned traits, int weight, CGFloat size) const;
};
