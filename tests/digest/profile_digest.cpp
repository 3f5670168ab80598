// Prints what the calculator's arithmetic gives for the worked dialogues
// and a digest of its results over many random profiles. Built once with
// the hardware's extended type, once with the software one, and for the
// web; the outputs must be the same text.
//
//     profile_digest [PROFILES]       (default 1000000)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace {

struct profile {
  std::vector<float> velocities, heights;
  float depth, bottom_width, slope;
};

// The worked dialogues and a few shapes of profile, typed as the user would.
const std::vector<profile>& examples() {
  static const std::vector<profile> cases = {
      {{1, 1}, {0, 1}, 1, 2, 1},
      {{.5f, .7f, .8f, .85f, .9f}, {.1f, .3f, .6f, .9f, 1.2f}, 1.2f, 3, 1.5f},
      {{.4f, .6f, .7f, .75f}, {.2f, .8f, 1.4f, 2}, 2, 10, 0},
      {{.12f, .31f, .44f, .52f, .58f, .63f, .67f, .7f, .72f, .735f, .74f},
       {.05f, .1f, .2f, .35f, .55f, .8f, 1.1f, 1.5f, 2, 2.5f, 3},
       3.05f, 1.5f, .75f},
      {{-1.5f, 2.25f, -0.75f}, {0, .5f, 1}, 1, 2, 1},
  };
  return cases;
}

struct digest {
  uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
  void add(float x) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      hash ^= (bits >> (8 * i)) & 0xFF;
      hash *= 0x100000001B3u;
    }
  }
};

struct random_source {
  uint64_t state = 20261216;
  uint32_t next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state >> 33);
  }
  // A value typed with up to four significant digits, scaled.
  float typed(int scale_digits) {
    const int digits = static_cast<int>(next() % 10000);
    const std::string text = std::to_string(digits) + "e" + std::to_string(static_cast<int>(next() % 5) - scale_digits);
    return std::strtof(text.c_str(), nullptr);
  }
};

rt::profile_result run(const profile& p) {
  return rt::integrate_profile(p.velocities, p.heights, p.depth, p.bottom_width, p.slope);
}

void add_result(digest& d, const rt::profile_result& r) {
  for (float x : {r.T, r.A, r.S1, r.S2, r.S3, r.VM, r.ALFA, r.BETA}) d.add(x);
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  rt::set_extended_precision();
  for (const profile& p : examples()) {
    const rt::profile_result r = run(p);
    std::printf("%a %a %a %a %a %a %a %a\n", r.T, r.A, r.S1, r.S2, r.S3, r.VM, r.ALFA, r.BETA);
  }
  digest d;
  random_source random;
  profile p;
  for (long i = 0; i < count; ++i) {
    const int points = 2 + static_cast<int>(random.next() % 10);
    p.velocities.clear();
    p.heights.clear();
    float height = 0;
    for (int k = 0; k < points; ++k) {
      // Heights mostly rising, velocities mostly positive, as measured.
      height += random.typed(3);
      p.heights.push_back(random.next() % 16 == 0 ? -height : height);
      p.velocities.push_back(random.next() % 16 == 0 ? -random.typed(3) : random.typed(3));
    }
    p.depth = random.next() % 8 == 0 ? random.typed(2) : height;
    p.bottom_width = random.typed(2);
    p.slope = random.typed(3);
    add_result(d, run(p));
  }
  std::printf("%ld profiles: %016" PRIx64 "\n", count, d.hash);
  return 0;
}
