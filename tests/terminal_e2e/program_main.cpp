// The terminal front end as a program of its own, for the end-to-end tests
// of a build without the window (the program itself needs X11 to link).
#include "calculator/calculator.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) { rt::run_calculator(argc, argv, rt::open_terminal()); }
