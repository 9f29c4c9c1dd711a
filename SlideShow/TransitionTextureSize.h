// The largest texture side the transition controller makes on this machine:
// 1536 with at least 64 MiB of video memory and a processor above 1599 MHz,
// 768 with 16 MiB or less, 512 on a Rage 128 or with 8 MiB or less, else 1024.
#pragma once

#include <cstdint>

float KRTransitionTextureSideLimit(int64_t videoMemory, unsigned long cpuMHz, bool rage128);
