#include "Edit/Views/KREditContainer.h"

KR_DEFINE_CLASS(KREditContainer, NSObject)

namespace {
KREditContainer::LayerMaker &layerMaker() {
    static KREditContainer::LayerMaker maker;
    return maker;
}
}  // namespace

void KREditContainer::setLayerMaker(LayerMaker maker) { layerMaker() = std::move(maker); }

bool KREditContainer::hasLayerMaker() { return bool(layerMaker()); }

KREditContainer::KREditContainer() : mEdit(makeRef<Edit>()) {
    if (layerMaker()) mEditLayer = layerMaker()();
    mEditLayerHost = dynamic_cast<KREditPhotoLayerHost *>(mEditLayer.get());
    mEdit->setEditLayer(mEditLayerHost);
    if (mEditLayerHost) mEditLayerHost->setEdit(mEdit.get());
}

KREditContainer::~KREditContainer() {
    if (mEditLayerHost) mEditLayerHost->setEdit(nullptr);
    mEdit->setEditLayer(nullptr);
}
