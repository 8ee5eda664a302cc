// Arguments are ignored: nothing on the command line changes what a program does.
#include "core/program_frame.h"

int main() { return RunProgram(ProgramFlow); }
