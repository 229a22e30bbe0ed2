#include "Run.h"

int main(int argc, char** argv) { return tolvane::RunTolvane(argc, argv); }
