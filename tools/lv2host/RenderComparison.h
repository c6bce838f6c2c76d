#pragma once

#include <string>

namespace lv2host
{
// Compares two WAVE files sample by sample and prints the largest difference, where it is and the first file's
// peak level. Succeeds when the files have the same layout, the difference is within `tolerance` and the first
// file is not silent.
int compareFiles(const std::string& first, const std::string& second, double tolerance);
} // namespace lv2host
