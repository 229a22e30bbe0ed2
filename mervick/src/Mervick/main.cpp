#include "Run.h"

int main(int argc, char** argv) { return mervick::RunMervick(argc, argv); }
