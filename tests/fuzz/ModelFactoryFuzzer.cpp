// The model factory on arbitrary model files: built, then run for two short blocks.
#include "amp_model/ModelFactory.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using nlohmann::json;
    const auto file = json::parse (data, data + size, nullptr, false);
    if (! file.is_object())
        return 0;

    try
    {
        ModelDescription description;
        description.version = file.at ("version").get<std::string>();
        description.architecture = file.at ("architecture").get<std::string>();
        description.config = file.at ("config");
        description.metadata = file.value ("metadata", json::object());
        for (const auto& w : file.at ("weights"))
        {
            const auto weight = w.get<double>();
            if (! (std::fabs (weight) <= std::numeric_limits<float>::max()))
                return 0; // the embedded files hold floats only
            description.weights.push_back (static_cast<float> (weight));
        }
        if (file.contains ("sample_rate"))
            description.expectedSampleRate = file.at ("sample_rate").get<double>();

        const auto model = createAmpModel (description);
        std::vector<double> input (64), output (64);
        for (int block = 0; block < 2; ++block)
        {
            for (std::size_t i = 0; i < input.size(); ++i)
                input[i] = 0.5 * std::sin (0.05 * static_cast<double> (i + 64 * block));
            model->process (input.data(), output.data(), static_cast<int> (input.size()));
            model->finishBlock (static_cast<int> (input.size()));
        }
    }
    catch (const std::exception&)
    {
        // Refused: every fault in a model file must end here, not in a crash.
    }
    return 0;
}
