// The library window's auxiliary video output: the slideshow controller of
// the video chat, over the window that holds it.
#pragma once

#include "Archive/window/ArchiveAuxVideo.h"

// Installs the maker of the library window's output.
void ProgramInstallAuxVideoMaker();
