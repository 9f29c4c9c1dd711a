// The CGL calls (see CGLTypes.h) and the GL header.
#pragma once

#include "platform/OpenGL/CGLTypes.h"

#include <GL/gl.h>
