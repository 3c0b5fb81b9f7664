// Reading numbers from path files: decimal only, independent of the process locale.

#ifndef RO730_LIBRARY_ROBOT_NUMBER_TEXT_H_
#define RO730_LIBRARY_ROBOT_NUMBER_TEXT_H_

#include <cstdint>
#include <string_view>

namespace ro730::robot {

// The leading decimal number of `text`: optional white space, optional sign, digits with an optional '.' and
// fraction, an optional exponent ('e' or 'E', optional sign, digits). 0 when the text does not start with a
// number. Hexadecimal forms, "inf" and "nan" are not numbers here. Out-of-range values saturate to +-HUGE_VAL.
double LeadingDecimal(std::string_view text);

// The leading decimal integer of `text` (optional white space, optional sign, digits), saturated to the int32
// range; 0 when the text does not start with one.
int32_t LeadingInteger(std::string_view text);

}  // namespace ro730::robot

#endif  // RO730_LIBRARY_ROBOT_NUMBER_TEXT_H_
