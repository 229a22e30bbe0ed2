// Entry of Mervick.
#include "Console.h"
#include "ProgramStart.h"
#include "Run.h"

int main(int argc, char** argv) {
  StartProgram();
  return FinishConsole(RunGuarded(mervick::RunMervick, argc, argv));
}
