// Helpers the photo commands of the events grid and its cells share.
#pragma once

#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/Foundation/NSUndoManager.h"

namespace event_commands {

// The library a live photo belongs to.
inline ImageDB *libraryOf(KRPhotoInfo *photo) {
    return KRPhotoInfo::isValid(photo) ? dynamic_cast<ImageDB *>(photo->database()) : nullptr;
}

// Names the undo step by its localized key.
inline void setActionName(NSUndoManager *undo, const char *key) {
    if (undo) undo->setActionName(StringUtil::localizedString(NSString::stringWithUTF8String(key)));
}

// The library window's status line follows the change.
inline void updateStatus() {
    if (ArchiveControllerHost *controller = ArchiveControllerGetHost()) controller->updateStatus();
}

}  // namespace event_commands
