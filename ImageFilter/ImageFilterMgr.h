// The registry of image-filter plug-ins: bundles whose principal class
// adopts ImageFilterPluginProtocol. It is built like the export plug-in
// registry, but its scan finds nothing, so it stays empty.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

// Adopted by the host object that image-filter plug-ins are made with.
class ImageFilterSupportProtocol {
public:
    virtual ~ImageFilterSupportProtocol() = default;
};

// A filter plug-in's progress.
struct ImageFilterProgress {
    float value = 0;
    Ref<NSString> message;
    char indeterminate = 0;
    char ended = 0;
};

// An image-filter plug-in. Its class is made by name with a plain
// constructor; the host then calls initWithImageFilterSupportObj.
class ImageFilterPluginProtocol {
public:
    virtual ~ImageFilterPluginProtocol() = default;
    virtual void initWithImageFilterSupportObj(ImageFilterSupportProtocol *host) = 0;
    virtual Ref<NSString> title() = 0;
    virtual bool performFilter(const id &object, const id &target, SEL selector) = 0;
    virtual ImageFilterProgress *progress() = 0;
    virtual Ref<NSString> errorMessage() = 0;
};

class ImageFilterMgrRec : public NSObject {
    KR_DECLARE_CLASS(ImageFilterMgrRec, NSObject)
public:
    ImageFilterMgrRec() = default;
    // The bundle at the path; the controller is kept.
    ImageFilterMgrRec(const Ref<NSString> &path, const id &controller);  // initWithPath:controller:
    ~ImageFilterMgrRec() override;

    Ref<NSString> path() const { return mPath; }
    void setPath(const Ref<NSString> &path) { mPath = path; }
    NSBundle *bundle() const { return mBundle.get(); }
    // Unloads the plug-in first.
    void setBundle(NSBundle *bundle);
    id controller() const { return mController; }
    void setController(const id &controller) { mController = controller; }
    Ref<NSDictionary> bundleInfo() const;
    // The loaded plug-in's title.
    Ref<NSString> title();
    // A plain instance of the principal class adopts the plug-in protocol.
    bool isValidImageFilterPlugin();
    bool loadPlugin();
    // Loaded on first use; null when loading fails.
    ImageFilterPluginProtocol *imageFilterPlugin();
    void unloadPlugin();
    // Records are equal when their paths are.
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;

private:
    // A plain instance of the bundle's principal class (nil without one).
    id newInstance() const;

    Ref<NSString> mPath;
    Ref<NSBundle> mBundle;
    id mController;
    id mPlugin;  // adopts ImageFilterPluginProtocol
};

class ImageFilterMgr : public NSObject, public ImageFilterSupportProtocol {
    KR_DECLARE_CLASS(ImageFilterMgr, NSObject)
public:
    ImageFilterMgr() = default;
    // The shared registry, made on the first call.
    static ImageFilterMgr *imageFilterMgr();
    // Finds nothing: no filter plug-ins are looked for.
    void scanForFilters() {}
    void releasePlugins() { mFilters = nullptr; }
    NSUInteger count() const { return mFilters ? mFilters->count() : 0; }
    ImageFilterMgrRec *recAtIndex(NSUInteger index) const;

private:
    Ref<NSMutableArray> mFilters;  // of ImageFilterMgrRec; nil until filled
};
