// Model classes that code themselves, for the archive tests.
#pragma once

#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSObject.h"

#include <cstdint>

// Class version 2 (registered for decoding). Version 1 archives lack the
// scale; the class reads them by asking the coder for the stored version.
class ArchiveTestShape : public NSObject {
    KR_DECLARE_CLASS(ArchiveTestShape, NSObject)
public:
    ArchiveTestShape() = default;
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

    // Drops the payload of every shape decoded so far (payloads may refer
    // back to their shape, and a damaged archive may make any cycle).
    static void breakDecodedCycles();

    int32_t mSides = 0;
    char mFlag = 0;
    float mScale = 0;
    id mPayload;
    NSInteger mDecodedVersion = -1;
};

// A subclass (version 5) that adds one value after its superclass's part.
class ArchiveTestSquare : public ArchiveTestShape {
    KR_DECLARE_CLASS(ArchiveTestSquare, ArchiveTestShape)
public:
    ArchiveTestSquare() = default;
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

    double mSide = 0;
};

// Codes itself but is not registered for decoding.
class ArchiveTestUnlisted : public NSObject {
    KR_DECLARE_CLASS(ArchiveTestUnlisted, NSObject)
public:
    ArchiveTestUnlisted() = default;
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;
};

// Writes part of itself, then raises (an object that cannot be archived).
class ArchiveTestFailing : public NSObject {
    KR_DECLARE_CLASS(ArchiveTestFailing, NSObject)
public:
    ArchiveTestFailing() = default;
    void encodeWithCoder(NSCoder &coder) const override;
};
