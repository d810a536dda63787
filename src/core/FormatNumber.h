// Numbers as the screens show them: thousands separators, no decimals ("{0:n0}").
#pragma once

#include <string>

// 12345 -> "12,345"; -1234 -> "-1,234".
std::string FormatNumber(int value);
