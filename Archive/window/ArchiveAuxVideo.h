// ArchiveAuxVideo: the library window's auxiliary video output of
// slideshows, which shows the library's slideshow to the other side of a
// video chat. Its controller lives above the library window; the program
// installs the maker, and the window makes one output as it is built.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <functional>
#include <memory>

class ArchiveController;

class ArchiveAuxVideoOutput {
public:
    virtual ~ArchiveAuxVideoOutput() = default;
    // The output's controller object.
    virtual id controller() = 0;
};

// Makes the output of a window (the window outlives it; null: none).
using ArchiveAuxVideoMaker = std::function<std::unique_ptr<ArchiveAuxVideoOutput>(ArchiveController &window)>;
void ArchiveSetAuxVideoMaker(ArchiveAuxVideoMaker maker);
bool ArchiveAuxVideoMakerInstalled();
// The installed maker's output for the window; null while none is installed.
std::unique_ptr<ArchiveAuxVideoOutput> ArchiveMakeAuxVideoOutput(ArchiveController &window);
