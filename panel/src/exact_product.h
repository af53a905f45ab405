// Products of an integer and a decimal constant as the panel's jobs form
// them: the constant is the nearest double to the decimal, the product is
// formed with a 64-bit mantissa (long double on x86-64) and truncated toward
// zero. So 10 x 12.7 gives 126 (12.7 is a little below 12.7 as a double),
// where a plain double product rounds to 127.
#pragma once

namespace velto {

long TruncatedProduct(long value, double constant);

}  // namespace velto
