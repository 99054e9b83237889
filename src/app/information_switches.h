#pragma once
// "--help" and "--version": the two switches that print to standard output and exit, handled
// before anything needs a display. Every other argument keeps the silent rules of the modes.

#include <ostream>
#include <string>
#include <vector>

namespace moravin {

// True when the first argument is "--help" or "--version"; its text is then written to out.
bool PrintInformationSwitch(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace moravin
