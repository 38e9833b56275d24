// Writes a valid model file with seeded weights, for tests and for trying the engine without a
// trained model:
//   write_model_file <output.json> [WaveNet|Linear|ConvNet|LSTM] [seed] [loudness]
// WaveNet writes the shipped shape (13802 weights); the other architectures a small shape.

#include "support/ModelFileWriter.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 5)
    {
        std::cerr << "usage: write_model_file <output.json> [WaveNet|Linear|ConvNet|LSTM] [seed] [loudness]\n";
        return 2;
    }
    const std::string path = argv[1];
    const std::string architecture = argc > 2 ? argv[2] : "WaveNet";
    const auto seed = static_cast<std::uint32_t> (argc > 3 ? std::strtoul (argv[3], nullptr, 10) : 1);

    nlohmann::json config;
    if (architecture == "WaveNet")
        config = test_support::shippedWaveNetConfig();
    else if (architecture == "Linear")
        config = test_support::linearConfig (32, true);
    else if (architecture == "ConvNet")
        config = test_support::convNetConfig (8, { 1, 2, 4, 8, 16, 32, 64, 128 }, true);
    else if (architecture == "LSTM")
        config = test_support::lstmConfig (1, 1, 16);
    else
    {
        std::cerr << "unknown architecture: " << architecture << '\n';
        return 2;
    }

    auto file = test_support::makeModelFile (architecture, config, seed);
    if (argc > 4)
        file.loudness = std::strtod (argv[4], nullptr);

    std::ofstream out (path, std::ios::binary);
    out << test_support::writeModelFile (file);
    if (! out)
    {
        std::cerr << "cannot write " << path << '\n';
        return 1;
    }
    return 0;
}
