#pragma once

#include <string>

namespace tolvo {

// Shortest text that reads back to the same double; integral values keep a ".0".
std::string formatReal(double value);
// One decimal: the nearest one-decimal value, a value exactly halfway rounding
// up (1.25 gives 1.3), as the display texts of sizes show it.
std::string formatOneDecimal(double value);

}  // namespace tolvo
