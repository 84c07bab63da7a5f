#include <gtest/gtest.h>

#include "tests/roguelike/MapFixture.h"

namespace qelt::test {
namespace {}
}  // namespace qelt::test
