// Ellipsizer: shortens a string to a width with a trailing "...", caching
// the widths of single UTF-16 code units per text style in a two-level table
// (256 slots by the high byte, each a block of 256 widths by the low byte; a
// width of 0 means not measured yet).
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

#include <array>
#include <memory>

class Ellipsizer : public NSObject {
    KR_DECLARE_CLASS(Ellipsizer, NSObject)
public:
    using Block = std::unique_ptr<float[]>;
    using ByteTable = std::array<Block, 256>;

    Ellipsizer();
    explicit Ellipsizer(const Ref<NSDictionary> &attributes);
    ~Ellipsizer() override;
    static Ref<Ellipsizer> ellipsizerWithAttributes(const Ref<NSDictionary> &attributes);

    Ref<NSDictionary> attributes() const { return mAttributes; }
    // Keeps a copy and measures "..." again (cached widths are kept).
    void setAttributes(const Ref<NSDictionary> &attributes);
    float ellipsisWidth() const { return mEllipsisWidth; }

    // The string itself when it fits; else its longest head of whole composed
    // sequences that fits with "..."; else the empty string.
    Ref<NSString> ellipsizedString(const Ref<NSString> &string, float toWidth, float *actualWidth) const;
    // Per code unit, without composed sequences; never ends inside a
    // surrogate pair.
    Ref<NSString> ellipsizedString_XXX(const Ref<NSString> &string, float toWidth) const;

    static ByteTable *_newByteTable();
    static void _freeByteTable(ByteTable *table);

protected:
    // The width of a string drawn with the attributes (a hook for tests).
    virtual float measure(const Ref<NSString> &string) const;

private:
    float widthOfUnit(unichar c) const;
    float widthOfSequence(const Ref<NSString> &string, NSRange range) const;
    Ref<NSDictionary> mAttributes;
    float mEllipsisWidth = 0;
    ByteTable *mWidthTable = nullptr;
};
