// The arguments are taken and ignored: nothing on the command line changes what a program does.
#include "core/program_frame.h"

int main(int /*argc*/, char** /*argv*/) { return RunProgram(ProgramFlow); }
