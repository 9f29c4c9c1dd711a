// NSDocument: the minimal document of this program, without windows: a file
// name and the close step that subclasses extend.
#pragma once
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class NSDocument : public NSObject {
    KR_DECLARE_CLASS(NSDocument, NSObject)
public:
    NSDocument() = default;
    Ref<NSString> fileName() const { return mFileName; }
    void setFileName(const Ref<NSString> &name) { mFileName = name; }
    virtual bool isDocumentEdited() const { return false; }
    // Closes the document; subclasses call this last.
    virtual void close() { mIsClosed = true; }
    bool isClosed() const { return mIsClosed; }

private:
    Ref<NSString> mFileName;
    bool mIsClosed = false;
};
