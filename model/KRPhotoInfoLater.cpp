// Members whose work waits for the image renderer: neutral answers for now.
#include "model/KRPhotoInfo.h"

bool KRPhotoInfo::refreshFromImageFile() { return false; }
