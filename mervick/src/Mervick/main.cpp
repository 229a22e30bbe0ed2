// Entry of Mervick.
#include "Console.h"
#include "Run.h"

int main(int argc, char** argv) { return FinishConsole(mervick::RunMervick(argc, argv)); }
