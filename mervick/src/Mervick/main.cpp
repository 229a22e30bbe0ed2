// Entry of Mervick.
#include "Run.h"
#include "common/Console.h"
#include "common/ProgramStart.h"

int main(int argc, char** argv) {
  common::StartProgram();
  // What FinishConsole makes of the guarded run's status is the exit status.
  return common::FinishConsole(common::RunGuarded(mervick::RunMervick, argc, argv));
}
