#include "core/program_frame.h"
#include "installer/install.h"

std::int32_t ProgramFlow() { return Install(); }
