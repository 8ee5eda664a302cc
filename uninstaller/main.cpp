// The uninstaller: its flow, run once in the frame both programs share. The arguments are taken
// and ignored: nothing on the command line changes what the program does.
#include "core/program_frame.h"
#include "uninstaller/uninstall.h"

int main(int /*argc*/, char** /*argv*/) { return RunProgram(Uninstall); }
