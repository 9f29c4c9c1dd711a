// The print project editor's controller, whose class-wide settings the
// project model reads (page rotation, the printable area of a sheet).
#pragma once

#include "Book/Editor/KRBookController.h"
