// Whether the terminal can show the screen at all, from its terminfo
// description (term.h names its capabilities as macros, so it stays here).
// The folder's own header comes first: term.h's macros would rename its words.
#include "terminal/terminal_parts.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace rt {

terminal_fitness check_terminal() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return terminal_fitness::unknown;
  // A terminal without cursor addressing (TERM=dumb, a printing terminal)
  // can only scroll: the screen cannot be drawn on it.
  const char* address = tigetstr(const_cast<char*>("cup"));
  const bool addressable = address != nullptr && address != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return addressable ? terminal_fitness::usable : terminal_fitness::no_cursor_addressing;
}

}  // namespace rt
