// The facts of the program's print projects (KRBook) for the orders the
// library window describes to network services.
#pragma once

#include "Archive/window/ArchivePrintProduct.h"

class KRBook;

// The facts of one project (kept by the reader while it is used).
std::unique_ptr<ArchivePrintProduct> ProgramPrintProductOf(KRBook *book);
// Installs the reader: an object that is a KRBook answers its facts.
void ProgramInstallPrintProductReader();
