// The print project editor's class-wide settings that the project model
// reads: whether pages turn automatically, and the printable area of a
// sheet of paper. The editor's windows and its printer choice live above.
#pragma once

#include "platform/Foundation/NSGeometry.h"

class KRBookController {
public:
    // Pages turn (width and height exchanged, elements turned) only while on; off at start.
    static bool autoPageRotationEnabled();
    static void setAutoPageRotationEnabled(bool flag);
    // The printable rectangle of a sheet of that size. No printer is chosen
    // here, so it is the whole sheet.
    static NSRect printAreaOfPageWithSize(NSSize size);
};
