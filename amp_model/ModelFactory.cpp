/*
 * Turns a ModelDescription into a running model: it checks the version, reads an optional
 * loudness, builds the architecture, tags the loudness and warms the model up. Only "WaveNet" is
 * built here; any other name throws. The JSON helpers read settings without inserting into the
 * const record. A value of the wrong type fails with the library's type_error instead of being
 * converted, and an absent member reads as null, so a required setting that is missing fails the
 * same way.
 */
#include "amp_model/ModelFactory.h"

#include "amp_model/ModelVersion.h"
#include "amp_model/WaveNet.h"

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace
{
using nlohmann::json;

// Member access that never inserts into the caller's record: a null value reads as an object
// without members; anything else but an object fails with the JSON library's own error.
const json& member (const json& object, const char* key)
{
    // A shared null returned by reference for absent keys, so no member is ever created.
    static const json missing;
    if (object.is_null())
        return missing;
    if (object.is_object())
    {
        const auto found = object.find (key);
        return found == object.end() ? missing : *found;
    }
    return object[key]; // const operator[] on a non-object throws type_error 305
}

// Elements of a list value; null and an empty object count as an empty list.
const json& list (const json& value)
{
    // An empty object counts as an empty list as well as null.
    static const json empty = json::array();
    if (value.is_array())
        return value;
    if (value.is_null() || (value.is_object() && value.empty()))
        return empty;
    (void) value[0]; // const operator[] on a non-array throws type_error 305
    return empty;
}

[[noreturn]] void typeError (const std::string& text, const json& value)
{
    // Id 302 is the one the library's own getters use for a type mismatch, so these errors look
    // the same as theirs.
    throw json::type_error::create (302, text, &value);
}

double readNumber (const json& value)
{
    // The library's own getter would also convert booleans.
    if (! value.is_number())
        typeError (std::string ("type must be number, but is ") + value.type_name(), value);
    return value.get<double>();
}

// Any JSON number within the int range, truncated toward zero.
int readInt (const json& value)
{
    if (! value.is_number())
        typeError (std::string ("type must be number, but is ") + value.type_name(), value);

    // One branch per stored kind: unsigned, signed, then floating. For example 3.9 gives 3, -3.9
    // gives -3, and 3e10 falls through to the error.
    if (value.is_number_unsigned())
    {
        const auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t> (INT_MAX))
            return static_cast<int> (v);
    }
    else if (value.is_number_integer())
    {
        const auto v = value.get<std::int64_t>();
        if (v >= INT_MIN && v <= INT_MAX)
            return static_cast<int> (v);
    }
    else
    {
        const auto v = std::trunc (value.get<double>());
        if (v >= static_cast<double> (INT_MIN) && v <= static_cast<double> (INT_MAX))
            return static_cast<int> (v);
    }
    typeError ("type must be number in the int range, but is " + value.dump(), value);
}

float readFloat (const json& value)
{
    const auto v = readNumber (value);
    // Rejects values a float cannot hold, e.g. 1e39 (float max is about 3.4e38), instead of
    // turning them into infinity.
    if (std::fabs (v) > static_cast<double> (std::numeric_limits<float>::max()))
        typeError ("type must be number in the float range, but is " + value.dump(), value);
    return static_cast<float> (v);
}

bool readBool (const json& value)
{
    return value.get<bool>();
}

std::string readString (const json& value)
{
    return value.get<std::string>();
}

std::vector<int> readIntList (const json& value)
{
    std::vector<int> result;
    for (const auto& element : list (value))
        result.push_back (readInt (element));
    return result;
}

std::unique_ptr<neural::DSP> createWaveNet (const json& config, const std::vector<float>& weights, double rate)
{
    std::vector<neural::wavenet::LayerArraySettings> settings;
    for (const auto& entry : list (member (config, "layers")))
    {
        neural::wavenet::LayerArraySettings s;
        s.dilations = readIntList (member (entry, "dilations"));
        s.headBias = readBool (member (entry, "head_bias"));
        s.gated = readBool (member (entry, "gated"));
        s.activation = readString (member (entry, "activation"));
        s.kernelSize = readInt (member (entry, "kernel_size"));
        s.channels = readInt (member (entry, "channels"));
        s.headSize = readInt (member (entry, "head_size"));
        s.conditionSize = readInt (member (entry, "condition_size"));
        s.inputSize = readInt (member (entry, "input_size"));
        settings.push_back (std::move (s));
    }
    // An absent "head" reads as null, so the model then has no head.
    const auto withHead = ! member (config, "head").is_null();
    const auto headScale = readFloat (member (config, "head_scale"));
    return std::make_unique<neural::wavenet::WaveNet> (settings, headScale, withHead, weights, rate);
}
} // namespace

std::unique_ptr<neural::DSP> createAmpModel (const ModelDescription& description)
{
    verifyModelVersion (description.version);

    bool hasLoudness = false;
    double loudness = 0.0;
    // Loudness is read only from an object metadata holding "loudness"; a non-number value there
    // throws.
    if (description.metadata.is_object())
    {
        const auto found = description.metadata.find ("loudness");
        if (found != description.metadata.end())
        {
            loudness = readNumber (*found);
            hasLoudness = true;
        }
    }

    const auto& architecture = description.architecture;
    const auto& config = description.config;
    const auto rate = description.expectedSampleRate;

    std::unique_ptr<neural::DSP> model;
    if (architecture == "WaveNet")
        model = createWaveNet (config, description.weights, rate);
    else
        throw std::runtime_error ("Unrecognized architecture");

    // Loudness is assigned before warm-up, and warm-up runs before the model is returned.
    if (hasLoudness)
        model->assignLoudness (loudness);
    model->warmUp();
    return model;
}
