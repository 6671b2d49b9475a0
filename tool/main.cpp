// The tessarea command: draws a tree as a map through the Tessarea plugin.
#include "tool/app.h"

int main(int argc, char** argv) { return tessarea::runCommand(argc, argv); }
