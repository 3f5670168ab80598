// The calculator's 49 numbered statements.
//
// Sections: statement shapes | loops | assignments | calculator_main
//
// Every statement is followed by statement_boundary with its number, where
// a runtime error raised inside it is reported. A statement that meets an
// error does not stop there: it finishes with harmless substitutes (a failed
// index reads element 0, an entry does not take place, a failed target
// stores nothing, later print items are skipped).
#include "calculator/calculator.h"

#include <cstring>

#include "calculator/program_data.h"
#include "core/core.h"
#include "frame/frame.h"
#include "kernel/kernel.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "text/text.h"

namespace rt {

namespace {

calculator_variables& vars() { return *calculator().variables; }

void release_temporaries() { free_temporaries(calculator().temporaries_mark); }

// ==== Statement shapes =========================================================

// One print item: moved to a fresh line when it does not fit, then printed.
void print_item(rt_string* item) {
  fit_line(item);
  print_text(item, no_new_line);
  string_free(item);
}

// A literal on a line of its own.
void print_line(const char* literal) {
  rt_string* item = string_from_text(literal);
  if (!error_pending()) print_item(item);
  print_text(empty_print_text(), with_new_line);
  release_temporaries();
}

void print_empty_line() {
  print_text(empty_print_text(), with_new_line);
  release_temporaries();
}

// Reads one value into target after its prompt and "? ".
void enter_value(uint32_t type_mask, float* target) {
  set_input_target(1, input_target{type_mask, target});
  input_values(1, with_new_line);
  // A line entry returns early only when the program is being closed.
  if (closing()) stop_program_thread();
  release_temporaries();
}

void enter_scalar(const char* prompt, float* target) {
  print_text(string_from_text(prompt), no_new_line);
  print_text(string_from_text("? "), no_new_line);
  enter_value(type_single, target);
}

// "V(", the number of the point, ")=": the value follows on the same row.
void point_prompt(const char* opening) {
  if (!error_pending()) print_item(string_from_text(opening));
  if (!error_pending()) print_item(string_concat(single_to_text(vars().I), string_from_text(" ")));
  if (!error_pending()) print_item(string_from_text(")="));
  release_temporaries();
}

void enter_element(array_id array) {
  print_text(string_from_text("? "), no_new_line);
  enter_value(type_single_element, element(array, vars().I));
}

// The result line, formatted through one template; when a value cannot be
// formatted, what was formatted before it is shown without a new line and
// the error is reported at this statement's boundary.
void print_results() {
  using kind = format_value::kind;
  print_formatted_line("       ##.##     #.##    #.##  ", {{kind::single, vars().VM},
                                                            {kind::single, vars().ALFA},
                                                            {kind::single, vars().BETA}});
  release_temporaries();
}

// ==== Loops ========================================================================
// for (start_loop(...); loop_pass(...); next_pass(...)): I takes 1, 2, ...
// while the double current value does not pass the limit.

void start_loop(loop_state& loop, long double limit) {
  loop.current = 1.0;
  loop.limit = static_cast<double>(limit);
  loop.step = 1.0;
  loop.negative_step = loop.step < 0;
}

bool loop_pass(const loop_state& loop) {
  vars().I = static_cast<float>(loop.current);
  return loop.negative_step ? !(loop.current < loop.limit) : !(loop.current > loop.limit);
}

// The loop end reads I back, so the next value follows what I holds.
void next_pass(loop_state& loop) {
  loop.current = static_cast<double>(static_cast<extended>(vars().I) + extended(loop.step));
}

// ==== Assignments ==================================================================
// The target element is found first; when that fails nothing is stored.

// A subscript is formed in extended precision and handed on exactly.
long double index_i() { return vars().I; }
long double index_next() { return static_cast<long double>(static_cast<extended>(vars().I) + 1); }
long double index_n() { return vars().N; }

// W1, W2, W3 (I): width at Y(I) times V(I) to the exponent.
void assign_weighted_width(array_id target_array, int exponent) {
  float* target = element(target_array, index_i());
  if (error_pending()) return;
  float height = *element(Y, index_i());
  float velocity = *element(V, index_i());
  *target = weighted_width(height, vars().Z, vars().B, velocity, exponent);
}

void assign_height_step() {
  float* target = element(DY, index_i());
  if (error_pending()) return;
  float next_height = *element(Y, index_next());
  *target = height_step(next_height, *element(Y, index_i()));
}

void assign_mean() {
  float* target = element(M1, index_i());
  if (error_pending()) return;
  float value = *element(W1, index_i());
  *target = mean_of_pair(value, *element(W1, index_next()));
}

void assign_first_contribution() {
  float* target = element(P1, index_i());
  if (error_pending()) return;
  float step = *element(DY, index_i());
  *target = step_product(step, *element(M1, index_i()));
}

// P2 from W2, P3 from W3.
void assign_contribution(array_id target_array, array_id widths) {
  float* target = element(target_array, index_i());
  if (error_pending()) return;
  float step = *element(DY, index_i());
  float value = *element(widths, index_i());
  *target = step_with_double_mean(step, value, *element(widths, index_next()));
}

// S(I + 1) = S(I) + P(I).
void assign_running_sum(array_id sums, array_id contributions) {
  float* target = element(sums, index_next());
  if (error_pending()) return;
  float sum = *element(sums, index_i());
  *target = running_sum(sum, *element(contributions, index_i()));
}

}  // namespace

// ==== calculator_main ==============================================================

void calculator_main() {
  calculator_state& state = calculator();
  if (!state.precision_set) {
    set_extended_precision();
    state.precision_set = true;
  }
  install_arithmetic_fault_handler();
  state.temporaries_mark = temporaries_mark();
  allocate_program_data();
  calculator_variables& v = vars();

  statement_boundary(1);
  statement_boundary(2);
  clear_screen(0, 0, nothing_given);
  statement_boundary(3);
  print_line("PROGRAMA PARA O CALCULO DA VELOCIDADE MEDIA E DOS COEFICIENTES");
  statement_boundary(4);
  print_line("DE CORIOLIS E BOUSSINESQ EM UM PERFIL DE VELOCIDADE DE UM ESCOAMENTO");
  statement_boundary(5);
  print_line("EM UM CANAL TRAPEZOIDAL OU PARA UMA LARGURA DE FUNDO GRANDE PARA UM");
  statement_boundary(6);
  print_line("ESCOAMENTO BIDIMENSIONAL");
  statement_boundary(7);
  print_empty_line();
  statement_boundary(8);
  print_empty_line();
  statement_boundary(8);
  print_line("ENTRE COM O NUMERO DE PONTOS DO PERFIL DE VELOCIDADE");
  statement_boundary(9);
  enter_scalar("N=", &v.N);
  statement_boundary(10);
  print_line("ENTRE COM A ALTURA DE AGUA NO CANAL H EM (m)");
  statement_boundary(11);
  enter_scalar("H=", &v.H);
  statement_boundary(12);
  print_line("ENTRE COM O VALOR DA LARGURA DE FUNDO DO CANAL B EM (m)");
  statement_boundary(13);
  enter_scalar("B=", &v.B);
  statement_boundary(14);
  print_line("ENTRE COM O VALOR DA INCLINACAO DO TALUDE Z (HORIZONTAL), 1V:ZH");
  statement_boundary(15);
  enter_scalar("Z=", &v.Z);
  statement_boundary(16);
  print_line("ENTRE COM OS VALORES DAS VELOCIDADES V EM (m/s)");
  statement_boundary(17);

  for (start_loop(state.velocity_loop, v.N); loop_pass(state.velocity_loop); next_pass(state.velocity_loop)) {
    statement_boundary(18);
    point_prompt("V(");
    statement_boundary(19);
    enter_element(V);
    statement_boundary(20);
  }

  print_line("ENTRE COM OS VALORES CORRESPONDENTES DAS ALTURAS Y EM (m)");
  statement_boundary(22);

  for (start_loop(state.height_loop, v.N); loop_pass(state.height_loop); next_pass(state.height_loop)) {
    statement_boundary(23);
    point_prompt("Y(");
    statement_boundary(24);
    enter_element(Y);
    statement_boundary(25);
    assign_weighted_width(W1, 1);
    statement_boundary(26);
    assign_weighted_width(W2, 2);
    statement_boundary(27);
    assign_weighted_width(W3, 3);
    statement_boundary(28);
  }

  v.T = surface_width(v.B, v.Z, v.H);
  statement_boundary(30);
  v.A = flow_area(v.T, v.B, v.H);
  statement_boundary(31);

  const long double last_step = static_cast<long double>(static_cast<extended>(v.N) - 1);
  for (start_loop(state.integration_loop, last_step); loop_pass(state.integration_loop);
       next_pass(state.integration_loop)) {
    statement_boundary(32);
    assign_height_step();
    statement_boundary(33);
    assign_mean();
    statement_boundary(34);
    assign_first_contribution();
    statement_boundary(35);
    assign_contribution(P2, W2);
    statement_boundary(36);
    assign_contribution(P3, W3);
    statement_boundary(37);
    assign_running_sum(S1, P1);
    statement_boundary(38);
    assign_running_sum(S2, P2);
    statement_boundary(39);
    assign_running_sum(S3, P3);
    statement_boundary(40);
  }

  v.VM = mean_velocity(*element(S1, index_n()), v.A);
  statement_boundary(42);
  v.ALFA = correction_coefficient(*element(S3, index_n()), v.VM, v.A, 3);
  statement_boundary(43);
  v.BETA = correction_coefficient(*element(S2, index_n()), v.VM, v.A, 2);
  statement_boundary(44);
  print_empty_line();
  statement_boundary(45);
  print_empty_line();
  statement_boundary(45);
  print_empty_line();
  statement_boundary(45);
  print_line("     VEL MEDIA   ALFA    BETA");
  statement_boundary(46);
  print_line("       (m/s)");
  statement_boundary(47);
  print_results();
  statement_boundary(48);
  end_program();
}

}  // namespace rt
