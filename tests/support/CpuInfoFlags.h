#pragma once

#include <fstream>
#include <set>
#include <sstream>
#include <string>

// The processor flags Linux lists for the first CPU in /proc/cpuinfo, a second opinion on the program's own CPU
// probe: the kernel leaves a vector extension out when it does not save that extension's registers. Empty where
// there is no such file.
inline std::set<std::string> cpuInfoFlags()
{
    std::ifstream cpuInfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuInfo, line))
    {
        const auto colon = line.find(':');
        if (colon == std::string::npos || line.compare(0, 5, "flags") != 0)
            continue;
        std::istringstream words(line.substr(colon + 1));
        std::set<std::string> flags;
        for (std::string flag; words >> flag;)
            flags.insert(flag);
        return flags;
    }
    return {};
}
