#include "SlideShow/TransitionTextureSize.h"

float KRTransitionTextureSideLimit(int64_t videoMemory, unsigned long cpuMHz, bool rage128) {
    float limit = 1024.0f;
    if (videoMemory >= 67108864 && cpuMHz > 1599) limit = 1536.0f;
    else if (videoMemory <= 16777216) limit = 768.0f;
    if (rage128 || videoMemory <= 8388608) limit = 512.0f;
    return limit;
}
