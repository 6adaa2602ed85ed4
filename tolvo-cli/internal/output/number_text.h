#pragma once

#include <string>

namespace tolvo::cli {

// Real numbers as the CLI writes them. Both forms use the shortest digits
// that read back to the same double and write integral values without a
// fraction (2.0 is "2").

// JSON form: plain decimals, exponent form only below 1e-6 or from 1e21 on
// in magnitude ("1e-7", "1e+21"). NaN and infinities, which JSON cannot
// carry, are written as null.
std::string jsonNumberText(double value);

// General form, used where a value is shown as text: plain decimals for
// decimal exponents from -4 to 5, otherwise mantissa, "e", sign and at least
// two exponent digits (1000000 is "1e+06", 0.00001 is "1e-05").
std::string generalNumberText(double value);

}  // namespace tolvo::cli
