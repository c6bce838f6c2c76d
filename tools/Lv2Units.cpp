// Writes the LV2 unit of each parameter that has one, from the parameter
// table, one "ID unit" pair a line, for the step that completes the LV2
// bundle's data (cmake/CompleteLv2Metadata.cmake). Build-time only.
#include "ParameterTable.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: newtlark-lv2-units OUTPUT-FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }
    for (const auto& entry : warbler::parameterTable)
        if (entry.unit != warbler::ParameterUnit::none)
            std::fprintf(out, "%s %s\n", entry.id, warbler::lv2UnitName(entry.unit));
    if (std::fclose(out) != 0)
    {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
