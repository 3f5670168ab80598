// Statement boundaries and the runtime-error dialog, with the table of
// error messages.
//
// Sections: message table | statement events | error dialog
#include <chrono>
#include <cstdio>

#include "frame/frame.h"
#include "platform/platform.h"

namespace rt {

// ==== Message table ============================================================

namespace {

struct error_text {
  uint32_t code;
  const char* message;
};

// Sorted by code; every number not listed is "Unprintable error".
constexpr error_text error_messages[] = {
    /*  0 */ {1, "NEXT without FOR"},
    /*  1 */ {2, "Syntax error"},
    /*  2 */ {3, "RETURN without GOSUB"},
    /*  3 */ {4, "Out of DATA"},
    /*  4 */ {5, "Illegal function call"},
    /*  5 */ {6, "Overflow"},
    /*  6 */ {7, "Out of memory"},
    /*  7 */ {8, "Label not defined"},
    /*  8 */ {9, "Subscript out of range"},
    /*  9 */ {10, "Duplicate definition"},
    /* 10 */ {12, "Illegal in direct mode"},
    /* 11 */ {13, "Type mismatch"},
    /* 12 */ {14, "Out of string space"},
    /* 13 */ {16, "String formula too complex"},
    /* 14 */ {17, "Cannot continue"},
    /* 15 */ {18, "Function not defined"},
    /* 16 */ {19, "No RESUME"},
    /* 17 */ {20, "RESUME without error"},
    /* 18 */ {24, "Device timeout"},
    /* 19 */ {25, "Device fault"},
    /* 20 */ {26, "FOR without NEXT"},
    /* 21 */ {27, "Out of paper"},
    /* 22 */ {29, "WHILE without WEND"},
    /* 23 */ {30, "WEND without WHILE"},
    /* 24 */ {33, "Duplicate label"},
    /* 25 */ {35, "Subprogram not defined"},
    /* 26 */ {37, "Argument-count mismatch"},
    /* 27 */ {38, "Array not defined"},
    /* 28 */ {40, "Variable required"},
    /* 29 */ {50, "FIELD overflow"},
    /* 30 */ {51, "Internal error"},
    /* 31 */ {52, "Bad file name or number"},
    /* 32 */ {53, "File not found"},
    /* 33 */ {54, "Bad file mode"},
    /* 34 */ {55, "File already open"},
    /* 35 */ {56, "FIELD statement active"},
    /* 36 */ {57, "Device I/O error"},
    /* 37 */ {58, "File already exists"},
    /* 38 */ {59, "Bad record length"},
    /* 39 */ {61, "Disk full"},
    /* 40 */ {62, "Input past end of file"},
    /* 41 */ {63, "Bad record number"},
    /* 42 */ {64, "Bad file name"},
    /* 43 */ {67, "Too many files"},
    /* 44 */ {68, "Device unavailable"},
    /* 45 */ {69, "Communication-buffer overflow"},
    /* 46 */ {70, "Permission denied"},
    /* 47 */ {71, "Disk not ready"},
    /* 48 */ {72, "Disk-media error"},
    /* 49 */ {73, "Feature unavailable"},
    /* 50 */ {74, "Rename across disks"},
    /* 51 */ {75, "Path/File access error"},
    /* 52 */ {76, "Path not found"},
    /* 53 */ {258, "Invalid handle"},
    /* 54 */ {300, "Memory region out of range"},
    /* 55 */ {301, "Invalid size"},
    /* 56 */ {302, "Source memory region out of range"},
    /* 57 */ {303, "Destination memory region out of range"},
    /* 58 */ {304, "Source and destination memory regions out of range"},
    /* 59 */ {305, "Source memory has been freed"},
    /* 60 */ {306, "Destination memory has been freed"},
    /* 61 */ {307, "Memory already freed"},
    /* 62 */ {308, "Memory has been freed"},
    /* 63 */ {309, "Memory not initialized"},
    /* 64 */ {310, "Source memory not initialized"},
    /* 65 */ {311, "Destination memory not initialized"},
    /* 66 */ {312, "Source and destination memory not initialized"},
    /* 67 */ {313, "Source and destination memory have been freed"},
};
static_assert(sizeof(error_messages) / sizeof(error_messages[0]) == 68);

// The memory-block errors end the program after an OK-only box.
constexpr uint32_t first_critical_block_error = 300;
constexpr uint32_t last_critical_block_error = 313;

// The longest sleep of a paused program between two looks at closing.
constexpr int pause_look_ms = 100;

// Both texts are built in fixed buffers; snprintf cuts rather than overflows.
constexpr size_t dialog_buffer_size = 256;

}  // namespace

const char* error_message(uint32_t code) {
  for (const error_text& entry : error_messages) {
    if (entry.code == code) return entry.message;
  }
  return "Unprintable error";
}

// ==== Statement events =========================================================

void handle_statement_event(uint32_t statement_number) {
  // Cleared first: an event that arrives from now on is handled at the next boundary.
  take_statement_event();
  // While the Pause key holds the program it sleeps here; the key that ends
  // the pause, or the shutdown, wakes it.
  for (;;) {
    if (closing()) stop_program_thread();
    if (!program_paused()) break;
    wait_while_paused(std::chrono::milliseconds(pause_look_ms));
  }
  if (error_pending()) {
    set_error_line(statement_number);
    report_error();
  }
  // No event traps are ever enabled, so there is nothing more to dispatch.
}

// ==== Error dialog =============================================================

void report_error() {
  uint32_t code = pending_error();
  bool critical = code >= first_critical_block_error && code <= last_critical_block_error;

  char text[dialog_buffer_size];
  char caption[dialog_buffer_size];
  std::snprintf(text, sizeof text, "Line:%u\n%s%s", error_line(), error_message(code),
                critical ? "" : "\nContinue?");
  std::snprintf(caption, sizeof caption, "%s%u", critical ? "Critical Error #" : "Unhandled Error #",
                code);

  if (critical) {
    show_alert(text, caption, alert_ok);
    exit_process(0);
  }
  int answer = show_alert(text, caption, alert_yes_no_system_modal);
  if (answer == alert_answer_no || answer == alert_answer_ok) {
    request_exit();
    request_frame();  // the housekeeping thread ends the program at once
    stop_program_thread();
  }
  // Yes, or a box that could not be shown: go on with the next statement.
  set_pending_error(0);
}

}  // namespace rt
