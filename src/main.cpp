/*
 * Runs the program with no test hooks and returns its exit status.
 */
#include "program.h"

int main(int argc, char** argv) { return kestrova::host::run_program(argc, argv); }
