// twhelp: pages through, shows, adds and rewrites the help records of "TARNWICK.HLP".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helpmaint {

// The whole program (it takes no arguments); ends with exit code 0.
void Run(const std::vector<std::string>& args);

// A record number as the sysop typed it: a signed integer in decimal, or in hexadecimal after
// "$"; leading blanks are allowed. Nothing for a text that does not parse.
std::optional<int32_t> ParseRecordNumber(std::string_view text);

// How long the start-up screen waits for a key once it is drawn.
constexpr int kStartupWaitMs = 5000;
// The pause after each of the three steps of the logo.
constexpr int kLogoStepMs = 1000;

}  // namespace helpmaint
