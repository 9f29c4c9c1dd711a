// An import description for a file that lives on a picture device: its
// device object gives the date taken and the attributes, and after the
// import it deletes the device's file when asked to.
#pragma once
#include "Import/ICObject.h"
#include "Import/ImportSpec.h"

class ICImportSpec : public DBImportSpec {
    KR_DECLARE_CLASS(ICImportSpec, DBImportSpec)
public:
    ICImportSpec() = default;
    // The internal photo's device object (when it has one) becomes the
    // spec's, and with it the delete wish.
    static Ref<ICImportSpec> importSpecWithMountedPhoto(KRPhotoInfo *mounted, KRPhotoInfo *internal,
                                                        bool shouldDelete);
    void initWithMountedPhoto(KRPhotoInfo *mounted, KRPhotoInfo *internal, bool shouldDelete);
    static Ref<ICImportSpec> importSpecWithICObject(const Ref<ICObject> &object, const Ref<NSString> &file,
                                                    bool shouldDelete);
    void initWithICObject(const Ref<ICObject> &object, const Ref<NSString> &file, bool shouldDelete);

    Ref<ICObject> object() const { return mICObject; }
    void setObject(const Ref<ICObject> &object) { mICObject = object; }
    bool fileIsPersistent() const override { return false; }
    // The object's "9003" date; now without one.
    Ref<NSDate> creationDate() override;
    // The object's property dictionary; nil without an object.
    Ref<NSDictionary> attributes() override;
    // The local copy at the photo's image path goes first; then, when asked
    // to, the device's file unless it is locked, and with it the photo's
    // record in its own database. False when something could not be removed.
    bool deleteIfNeeded() override;

private:
    Ref<ICObject> mICObject;
};
