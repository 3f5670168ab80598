// The calculator's two worked dialogues with the result line each gives:
// typed the same way by the end-to-end tests of every front end.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace e2e {

struct dialogue {
  std::string n, h, b, z;
  std::vector<std::string> v, y;
  std::string result;
};

inline void PrintTo(const dialogue& d, std::ostream* out) { *out << "N=" << d.n << " H=" << d.h; }

inline const std::vector<dialogue>& worked_dialogues() {
  static const std::vector<dialogue> dialogues = {
      {"2", "1", "2", "1", {"1", "1"}, {"0", "1"}, "        1.00     1.00    1.00  "},
      {"5", "1.2", "3", "1.5", {"0.5", "0.7", "0.8", "0.85", "0.9"}, {"0.1", "0.3", "0.6", "0.9", "1.2"},
       "        0.75     1.17    1.07  "},
  };
  return dialogues;
}

}  // namespace e2e
