// PhotoViewer's render cache of finished cell images.
#include "Browser/grid/PhotoViewer.h"

void PhotoViewer::createRenderCache() {}
void PhotoViewer::emptyRenderCache() {}
void PhotoViewer::deleteRenderCache() { mRenderCache = nullptr; }
