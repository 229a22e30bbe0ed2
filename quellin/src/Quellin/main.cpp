#include "Run.h"

int main(int argc, char** argv) { return quellin::RunQuellin(argc, argv); }
