// What edit mode asks of the library window beyond what every main-area
// controller may (ArchiveControllerHost). The window's controller implements
// it next to that interface; a window without it leaves these undone.
#pragma once

#include "platform/Foundation/NSObject.h"

class EditArchiveHost {
public:
    virtual ~EditArchiveHost() = default;
    // Leave edit mode: the window decides what it shows next.
    virtual void showPhotos(const id &sender) = 0;
};
