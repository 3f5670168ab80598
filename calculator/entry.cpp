// The program's one entry: the window, the terminal and the web page each
// bring their front end and start the calculator here.
#include "calculator/calculator.h"
#include "frame/frame.h"

namespace rt {

void run_calculator(int argc, char** argv, const front_end& face) { run_program(argc, argv, calculator_main, face); }

}  // namespace rt
