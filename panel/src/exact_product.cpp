/*
 * Multiplies in long double, so nothing is rounded to double before the truncating cast.
 */
#include "exact_product.h"

namespace velto {

long TruncatedProduct(long value, double constant) {
    static_assert(sizeof(long double) > sizeof(double), "the products need a 64-bit mantissa");
    return static_cast<long>(static_cast<long double>(value) * static_cast<long double>(constant));
}

}  // namespace velto
