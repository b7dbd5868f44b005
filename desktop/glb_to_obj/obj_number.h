// Number text of OBJ and MTL lines.
#ifndef VELTO_DESKTOP_GLB_TO_OBJ_OBJ_NUMBER_H_
#define VELTO_DESKTOP_GLB_TO_OBJ_OBJ_NUMBER_H_

#include <cstdint>
#include <string>

namespace velto {

// Fixed point with exactly `decimals` digits, exact ties to the even digit,
// the minus sign kept when a negative value rounds to zero; "NaN", "inf"
// and "-inf" for values that are not finite.
void append_fixed(std::string& out, double value, int decimals);

void append_decimal(std::string& out, uint64_t value);

}  // namespace velto

#endif  // VELTO_DESKTOP_GLB_TO_OBJ_OBJ_NUMBER_H_
