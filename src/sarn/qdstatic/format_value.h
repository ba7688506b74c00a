// Display formats of numbers: a double as text by a format code into a
// caller's buffer, as variant values show doubles. Keeps no state; safe from
// any thread.
#pragma once

#include <cstdint>

// Writes value by format code into buffer (size bytes, terminated) and returns
// the characters written. A text that does not fit leaves up to 15 stars
// (size - 1) and returns minus their count; no buffer or size 0 gives 0.
// Codes: 0 the general form with the exponent as short as it goes; 1-9 fixed
// with 0-8 decimals; 10-18 exponent form with 0-8 decimals; 19-25 zero-padded
// integers of widths 2-8; 26-34 a day count as hours, minutes or seconds with
// 0-2 decimals; 35-43 a day count as an elapsed time ("hh:mm[:ss[.f]]" or
// "mm:ss[.f]"); 44-55 and 64-73 a day count from 1 January 1900 as a time of
// day, a date or both (month/day and day/month orders with 2- or 4-digit
// years, year-month-day, "hh:mm:ss.f"); 56-63 "0x" and 1-8 hexadecimal digits
// of the value as an integer. Any other code is taken as 0.
int32_t FormatValue(double value, uint32_t code, char* buffer, uint32_t size);
