// KREditContainer: one photo on screen in edit mode, the editor of the photo
// paired with the layer that shows it, each linked to the other. The layer
// comes from the installed layer maker (none: the editor works without one).
#pragma once

#include "Edit/Edit.h"
#include "Edit/Views/EditModeHosts.h"

#include <functional>

class KREditContainer : public NSObject {
    KR_DECLARE_CLASS(KREditContainer, NSObject)
public:
    KREditContainer();
    ~KREditContainer() override;

    Edit *edit() const { return mEdit.get(); }
    KREditPhotoLayerHost *editLayer() const { return mEditLayerHost; }
    NSObject *editLayerObject() const { return mEditLayer.get(); }

    // The maker of the photo layers (a layer object implementing
    // KREditPhotoLayerHost); null removes it.
    using LayerMaker = std::function<Ref<NSObject>()>;
    static void setLayerMaker(LayerMaker maker);
    static bool hasLayerMaker();

private:
    Ref<Edit> mEdit;
    Ref<NSObject> mEditLayer;
    KREditPhotoLayerHost *mEditLayerHost = nullptr;
};
