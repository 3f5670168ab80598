// The calculator's stored data: ten single scalars, thirteen one-dimension
// arrays of singles and the records of its three loops, all in one owner;
// the arithmetic's runtime errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "extended/extended.h"

namespace rt {

// The arrays, by their names in the dialogue.
enum array_id : int {
  V, Y, W1, W2, W3, DY, M1, P1, P2, P3, S1, S2, S3,
  array_count
};

// Bits of array_descriptor::flags.
inline constexpr uint32_t array_allocated = 1;   // element storage exists
inline constexpr uint32_t array_fixed_size = 2;  // made once at start, never resized

// One array: lower bound 0, one dimension, 4-byte elements, zero-filled.
struct array_descriptor {
  float* elements = nullptr;
  uint32_t flags = 0;
  int32_t lower_bound = 0;
  uint32_t element_count = 0;
  int32_t index_multiplier = 1;
};

// Element counts, by array_id. P1, P2 and P3 have 11 elements, not 21: a
// profile of more than 11 points runs past them in the integration loop.
inline constexpr uint32_t array_element_counts[] = {
    21,  // V
    21,  // Y
    21,  // W1
    21,  // W2
    21,  // W3
    21,  // DY
    21,  // M1
    11,  // P1
    11,  // P2
    11,  // P3
    21,  // S1
    21,  // S2
    21,  // S3
};
static_assert(std::size(array_element_counts) == array_count);

// The scalars, each starting at 0.0.
struct calculator_variables {
  float N = 0, H = 0, B = 0, Z = 0, I = 0, T = 0, A = 0, VM = 0, ALFA = 0, BETA = 0;
};

// A counted loop: the current value, limit and step are doubles, separate
// from the loop variable I that the body sees.
struct loop_state {
  double current = 0;
  double limit = 0;
  double step = 0;
  bool negative_step = false;
};

struct calculator_state {
  bool precision_set = false;                 // the program thread's x87 precision, once per process
  calculator_variables* variables = nullptr;  // from the block allocator
  array_descriptor arrays[array_count];
  loop_state velocity_loop;     // statement 18
  loop_state height_loop;       // statement 23
  loop_state integration_loop;  // statement 32
  uint32_t temporaries_mark = 0;  // the statements release temporaries down to this
};
calculator_state& calculator();

// Takes the scalars and every array not yet allocated from the block
// allocator; a second call allocates nothing.
void allocate_program_data();

// The element number of array for an index expression (evaluated in
// extended precision): rounded to the nearest integer, ties to even, the
// lower bound subtracted; an index outside the array raises error 9 and
// gives element 0.
uint32_t element_index(array_id array, long double index);

// The element itself, found by element_index.
float* element(array_id array, long double index);

// Installs the handler that turns an arithmetic-fault signal into the
// critical error 11.
void install_arithmetic_fault_handler();

// x to the power e as a statement forms it: the kernel's checked_power,
// whose failure (a negative x with a fractional or NaN exponent) raises
// runtime error 5 and gives 0.
extended power(extended x, extended e);

}  // namespace rt
