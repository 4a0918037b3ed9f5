// Dates written in the vault's numeric date styles (the styles of SQL Server's CONVERT), with
// English month names and AM/PM marks whatever the user's locale.
#pragma once

#include "Str.h"

#include <windows.h>
#include <oleauto.h>

// Sets result to the date in the style; time mode 1 appends " hh:mi:ss" and 3 " hh:mi" to a
// date-only style, 2 appends nothing. False, result untouched, for the date 0.
bool gsFormatDate(Str &result, DATE date, unsigned long style, unsigned long timeMode);

// The year modulo 100; -1 when the date cannot be converted.
int gnTwoDigitYear(DATE date);
// "AM" for hours 0 to 11, "PM" for 12 to 23 (noon is 12:00 PM); "AM" when not convertible.
Str gsAmPm(DATE date);
// English month name and its three-letter abbreviation; empty when not convertible.
Str gsMonthName(DATE date);
Str gsMonthAbbrev(DATE date);
