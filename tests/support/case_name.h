#pragma once

#include <ostream>

namespace torvane::testing {

// Rows of a parameterised test table carry a `name`; gtest prints that
// instead of the row's bytes. Bring it in with `using testing::PrintTo;`
// next to the table's type.
// This clang-format mangles a requires clause.
// clang-format off
template <typename Case>
  requires requires(const Case& c) { *c.name; }
// clang-format on
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace torvane::testing
