// Entry of Tolvane.
#include "Console.h"
#include "Run.h"

int main(int argc, char** argv) { return FinishConsole(tolvane::RunTolvane(argc, argv)); }
