// TBPhotoRefImpl: a photo file handed to web publishing, with the photo's UID
// and image size; a temporary one is deleted with the reference.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"

class TBPhotoRefProtocol {
public:
    virtual ~TBPhotoRefProtocol() = default;
    virtual Ref<NSString> uid() const = 0;
    virtual void setUID(const Ref<NSString> &uid) = 0;
    virtual Ref<NSString> path() const = 0;
    virtual void setPath(const Ref<NSString> &path) = 0;
    virtual bool isTemporary() const = 0;
    virtual void setIsTemporary(bool temporary) = 0;
    virtual NSSize imageSize() const = 0;
    virtual void setImageSize(NSSize size) = 0;
};

class TBPhotoRefImpl : public NSObject, public TBPhotoRefProtocol {
    KR_DECLARE_CLASS(TBPhotoRefImpl, NSObject)
public:
    TBPhotoRefImpl() = default;
    explicit TBPhotoRefImpl(const Ref<NSString> &uid) : mUID(uid) {}  // initWithUID:
    ~TBPhotoRefImpl() override;
    Ref<NSString> uid() const override { return mUID; }
    void setUID(const Ref<NSString> &uid) override { mUID = uid; }
    Ref<NSString> path() const override { return mPath; }
    void setPath(const Ref<NSString> &path) override { mPath = path; }
    bool isTemporary() const override { return mIsTemporary; }
    void setIsTemporary(bool temporary) override { mIsTemporary = temporary; }
    NSSize imageSize() const override { return mImageSize; }
    void setImageSize(NSSize size) override { mImageSize = size; }

private:
    Ref<NSString> mUID;
    Ref<NSString> mPath;
    bool mIsTemporary = false;
    NSSize mImageSize{};
};
