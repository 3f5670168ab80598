// Private to core: the resets of each core structure.
#pragma once

namespace rt {

void reset_strings();
void reset_memory();

}  // namespace rt
