// Entry of Mervick.
#include "Run.h"
#include "common/Console.h"
#include "common/ProgramStart.h"

int main(int argc, char** argv) {
  StartProgram();
  return FinishConsole(RunGuarded(mervick::RunMervick, argc, argv));
}
