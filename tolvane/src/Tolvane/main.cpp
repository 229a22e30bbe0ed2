// Entry of Tolvane.
#include "Console.h"
#include "ProgramStart.h"
#include "Run.h"

// The exit status is what FinishConsole returns for RunGuarded's result.
int main(int argc, char** argv) {
  StartProgram();
  return FinishConsole(RunGuarded(tolvane::RunTolvane, argc, argv));
}
