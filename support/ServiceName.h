// The name under which the sharing server announces its service: base,
// "_" suffix, "_" number, shortened to fit DNS-SD's 63-byte instance label.
#pragma once

#include "support/UnicodeText.h"

// out holds at least 64 bytes; answers YES when the base was shortened.
// A surrogate pair of the base is never split.
bool MakeServiceName(const HFSUniStr255 *base, const HFSUniStr255 *suffix, int32_t number, char *out);
