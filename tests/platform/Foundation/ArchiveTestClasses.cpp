#include "tests/platform/Foundation/ArchiveTestClasses.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

#include <vector>

KR_DEFINE_CLASS(ArchiveTestShape, NSObject)
KR_CODING_CLASS(ArchiveTestShape, 2)
KR_DEFINE_CLASS(ArchiveTestSquare, ArchiveTestShape)
KR_CODING_CLASS(ArchiveTestSquare, 5)
KR_DEFINE_CLASS(ArchiveTestUnlisted, NSObject)
KR_DEFINE_CLASS(ArchiveTestFailing, NSObject)

void ArchiveTestShape::encodeWithCoder(NSCoder &coder) const {
    coder.encodeValuesOfObjCTypes("ic", &mSides, &mFlag);
    if (coder.versionForClassName("ArchiveTestShape") >= 2)
        coder.encodeValueOfObjCType("f", &mScale);
    coder.encodeObject(mPayload);
}

namespace {
std::vector<Ref<ArchiveTestShape>> &decodedShapes() {
    static std::vector<Ref<ArchiveTestShape>> shapes;
    return shapes;
}
}  // namespace

void ArchiveTestShape::breakDecodedCycles() {
    for (auto &s : decodedShapes())
        s->mPayload = nullptr;
    decodedShapes().clear();
}

void ArchiveTestShape::initWithCoder(NSCoder &coder) {
    decodedShapes().push_back(Ref<ArchiveTestShape>(this));
    mDecodedVersion = coder.versionForClassName("ArchiveTestShape");
    coder.decodeValuesOfObjCTypes("ic", &mSides, &mFlag);
    if (mDecodedVersion >= 2)
        coder.decodeValueOfObjCType("f", &mScale);
    mPayload = coder.decodeObject();
}

void ArchiveTestSquare::encodeWithCoder(NSCoder &coder) const {
    ArchiveTestShape::encodeWithCoder(coder);
    coder.encodeValueOfObjCType("d", &mSide);
}

void ArchiveTestSquare::initWithCoder(NSCoder &coder) {
    ArchiveTestShape::initWithCoder(coder);
    coder.decodeValueOfObjCType("d", &mSide);
}

void ArchiveTestUnlisted::encodeWithCoder(NSCoder &coder) const { coder.encodeInt(7); }

void ArchiveTestUnlisted::initWithCoder(NSCoder &coder) { coder.decodeInt(); }

void ArchiveTestFailing::encodeWithCoder(NSCoder &coder) const {
    coder.encodeInt(1);
    coder.encodeObject(NSString::stringWithUTF8String("written before the failure"));
    NSException::raiseWithReason(NSInternalInconsistencyException, NSString::stringWithUTF8String("cannot archive"));
}
