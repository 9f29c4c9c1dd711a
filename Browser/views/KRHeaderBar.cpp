#include "Browser/views/KRHeaderBar.h"

#include "Browser/KRPhotoPasteboard.h"
#include "Import/Views/ImportPhotoViewer.h"
#include "Key/KeyMgr.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSDragging.h"

Ref<KeyMgr> KRHeaderBarKeyPhotoDrag(NSDraggingInfo *info) {
    ArchiveControllerHost *window = ArchiveControllerGetHost();
    NSObject *browser = window ? dynamic_cast<NSObject *>(window->photoViewer()) : nullptr;
    if (!info || !browser || info->draggingSource() != browser) return nullptr;
    Ref<KeyMgr> keys = KRKeyMgrFromPasteboard(info->draggingPasteboard().get(), KRKeyMgrPboardType);
    return keys && keys->count() == 1 ? keys : nullptr;
}
