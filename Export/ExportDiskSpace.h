// The export panel's free-space check before an export starts.
#pragma once
#include "platform/Foundation/NSString.h"

#include <cstdint>

class ExportMgr;

// The recorded byte sizes of the export photos' full-size files, added up
// (held at the largest value rather than wrapping).
uint64_t ExportNeededBytes(const ExportMgr &host);
// Whether need bytes fit on the volume of the destination: the destination
// folder itself, else (missing, or a file) its parent folder; an existing
// file there is left alone. A volume whose size cannot be read passes.
bool ExportFilesWillFitOnDisk(const Ref<NSString> &destination, uint64_t need);
