// Writes the golden renders of tests/dsp/GoldenRenders.h into a folder (the first argument), with the scalar kernel.
// Run only to accept a deliberate change of the sound; tests/dsp/golden/README.md gives the command.
#include "GoldenRenders.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    size_t bytes = 0;
    for (const auto& c : dsptest::golden::cases())
    {
        const auto samples = dsptest::golden::render(c, warbler::KernelRequest::scalar);
        const auto path = folder + "/" + c.file;
        if (!dsptest::golden::write(path, samples))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        bytes += 4 * samples.size();
        std::printf("%s: %zu samples\n", path.c_str(), samples.size());
    }
    std::printf("%zu bytes in all\n", bytes);
    return 0;
}
