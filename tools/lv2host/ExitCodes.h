#pragma once

namespace lv2host
{
// The host's exit status, the same for every command.
constexpr int exitOk = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
} // namespace lv2host
