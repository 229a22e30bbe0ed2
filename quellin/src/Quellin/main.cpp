// Entry of Quellin.
#include "Console.h"
#include "Run.h"

int main(int argc, char** argv) { return FinishConsole(quellin::RunQuellin(argc, argv)); }
