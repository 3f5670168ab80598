// The terminal front end as a program of its own, for the end-to-end tests
// while the program's command line does not offer it.
#include "terminal/terminal.h"

int main(int argc, char** argv) { rt::run_in_terminal(argc, argv); }
