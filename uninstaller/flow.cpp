#include "core/program_frame.h"
#include "uninstaller/uninstall.h"

std::int32_t ProgramFlow() { return Uninstall(); }
