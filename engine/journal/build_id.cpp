/*
 * Hands out the text of TORVANE_BUILD_ID as a C string.
 */
#include "journal/journal.h"

namespace torvane::journal {

const char* BuildId() {
  return TORVANE_BUILD_ID;
}

}  // namespace torvane::journal
