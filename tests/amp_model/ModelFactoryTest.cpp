/*
 * Drives createAmpModel and the model-version check through tables of valid and broken model
 * records and compares each outcome by exception kind and exact message. Records come from the
 * test writer: a config is turned into a file with seeded weights, then into a description that
 * each case copies and mutates. Further cases bound history length, buffer size and warm-up work,
 * and check weight counts, the head scale, record fields and warm-up length. The writer itself is
 * checked to print every weight as a decimal or exponent number that reads back unchanged.
 */
#include "amp_model/ModelFactory.h"
#include "amp_model/ModelVersion.h"
#include "amp_model/WaveNet.h"
#include "support/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using nlohmann::json;
using test_support::describe;
using test_support::makeModelFile;

namespace
{
// Runs f and returns the message of the exception it throws, prefixed by its kind.
std::string failureOf (const std::function<void()>& f)
{
    // A throw of any kind not listed escapes and fails the test instead of being named; "none"
    // means nothing was thrown.
    try
    {
        f();
    }
    catch (const json::type_error& e)
    {
        // nlohmann's type_error is not a std::runtime_error, so it needs its own handler and keeps
        // the library's message text.
        return "json:" + std::string (e.what());
    }
    catch (const std::invalid_argument& e)
    {
        return "invalid_argument:" + std::string (e.what());
    }
    catch (const std::out_of_range& e)
    {
        return "out_of_range:" + std::string (e.what());
    }
    catch (const std::runtime_error& e)
    {
        return "runtime_error:" + std::string (e.what());
    }
    return "none";
}

// Suffix every unsupported-version message ends with.
const std::string unsupported = ". Try either converting the model to a more recent version, or update your version of the plug-in.";

// Two chained layer arrays with short dilations. The rejection cases rely on the second array's
// input_size equalling the first array's channels (4) and its channels being 3.
json smallWaveNetConfig()
{
    return test_support::waveNetConfig ({ test_support::waveNetLayerArray (1, 4, 3, 3, { 1, 2 }),
                                          test_support::waveNetLayerArray (4, 3, 1, 2, { 1, 4 }, "Tanh", false, true) },
                                        0.5);
}
} // namespace

TEST (ModelVersion, Table)
{
    struct Case
    {
        std::string text;
        std::string failure;
    };
    // Leading spaces and a suffix after the patch number are accepted; only 0.5.x passes, and
    // 0.4.9 is refused like 0.6.0. A missing component, a negative one and one past the int range
    // each get a different exception kind.
    const Case cases[] = {
        { "0.5.3", "none" },
        { "0.5.0", "none" },
        { "0.5.12", "none" },
        { "0.5.3-beta", "none" },
        { " 0.5.1", "none" },
        { "0.5", "invalid_argument:Invalid version string: 0.5" },
        { "0.6.0", "runtime_error:Model config is an unsupported version 0.6.0" + unsupported },
        { "1.0.0", "runtime_error:Model config is an unsupported version 1.0.0" + unsupported },
        { "0.4.9", "runtime_error:Model config is an unsupported version 0.4.9" + unsupported },
        { "0.5.-1", "invalid_argument:Negative version component: 0.5.-1" },
        { "0.5.99999999999", "out_of_range:Version string out of range: 0.5.99999999999" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (failureOf ([&] { verifyModelVersion (c.text); }), c.failure) << c.text;

    // The parse keeps the numeric parts and drops the "-beta" suffix.
    const auto version = parseModelVersion ("0.5.3-beta");
    EXPECT_EQ (version.major, 0);
    EXPECT_EQ (version.minor, 5);
    EXPECT_EQ (version.patch, 3);
}

TEST (ModelFactory, RejectionTable)
{
    using Mutate = std::function<void (ModelDescription&)>;
    struct Case
    {
        const char* what;
        Mutate mutate;
        std::string failure;
    };
    // Returns a reference so a case's lambda edits the copied record in place.
    auto layer0 = [] (ModelDescription& d) -> json& { return d.config["layers"][0]; };
    const std::string mine = "runtime_error:WaveNet ";
    const auto valid = describe (makeModelFile ("WaveNet", smallWaveNetConfig(), 3));
    // Wrong JSON types fail inside nlohmann's conversions with its own wording, before any shape
    // check. The factory's own checks report runtime_error, most with the "WaveNet " prefix and
    // the index of the offending layer array.
    const Case cases[] = {
        { "lower-case architecture", [] (auto& d) { d.architecture = "wavenet"; }, "runtime_error:Unrecognized architecture" },
        { "loudness text", [] (auto& d) { d.metadata["loudness"] = "loud"; },
          "json:[json.exception.type_error.302] type must be number, but is string" },
        { "loudness boolean", [] (auto& d) { d.metadata["loudness"] = true; },
          "json:[json.exception.type_error.302] type must be number, but is boolean" },
        { "no gated", [&] (auto& d) { layer0 (d).erase ("gated"); },
          "json:[json.exception.type_error.302] type must be boolean, but is null" },
        { "boolean kernel size", [&] (auto& d) { layer0 (d)["kernel_size"] = true; },
          "json:[json.exception.type_error.302] type must be number, but is boolean" },
        { "channels out of int range", [&] (auto& d) { layer0 (d)["channels"] = 1e20; },
          "json:[json.exception.type_error.302] type must be number in the int range, but is 1e+20" },
        { "dilation out of int range", [&] (auto& d) { layer0 (d)["dilations"] = json::array ({ 4294967297LL }); },
          "json:[json.exception.type_error.302] type must be number in the int range, but is 4294967297" },
        { "huge head scale", [] (auto& d) { d.config["head_scale"] = 1e300; },
          "json:[json.exception.type_error.302] type must be number in the float range, but is 1e+300" },
        { "text activation", [&] (auto& d) { layer0 (d)["activation"] = 3; },
          "json:[json.exception.type_error.302] type must be string, but is number" },
        { "config a number", [] (auto& d) { d.config = 5; },
          "json:[json.exception.type_error.305] cannot use operator[] with a string argument with number" },
        { "layers a text", [] (auto& d) { d.config["layers"] = "abc"; },
          "json:[json.exception.type_error.305] cannot use operator[] with a numeric argument with string" },
        { "config null", [] (auto& d) { d.config = nullptr; },
          "json:[json.exception.type_error.302] type must be number, but is null" },
        { "head object", [] (auto& d) { d.config["head"] = json::object(); }, "runtime_error:Head not implemented!" },
        { "no layers", [] (auto& d) { d.config["layers"] = json::array(); }, "runtime_error:WaveNet needs at least one layer array" },
        { "no dilations", [&] (auto& d) { layer0 (d)["dilations"] = json::array(); }, mine + "layer array 0: dilations must not be empty" },
        { "kernel size 0", [&] (auto& d) { layer0 (d)["kernel_size"] = 0; }, mine + "layer array 0: kernel_size must be at least 1" },
        { "negative dilation", [&] (auto& d) { layer0 (d)["dilations"][1] = -2; }, mine + "layer array 0: dilations must not be negative" },
        { "huge dilation", [&] (auto& d) { layer0 (d)["dilations"][1] = 40000; },
          mine + "layer array 0: receptive field must be shorter than 65536 frames" },
        { "no channels", [&] (auto& d) { layer0 (d)["channels"] = 0; d.config["layers"][1]["input_size"] = 0; },
          mine + "layer array 0: channels must be at least 1" },
        { "no head", [] (auto& d) { d.config["layers"][1]["head_size"] = 0; }, mine + "layer array 1: head_size must be at least 1" },
        { "second input not chained", [] (auto& d) { d.config["layers"][1]["input_size"] = 3; }, mine + "layer array 1: input_size must be 4" },
        { "first input not mono", [&] (auto& d) { layer0 (d)["input_size"] = 2; }, mine + "layer array 0: input_size must be 1" },
        { "condition not mono", [&] (auto& d) { layer0 (d)["condition_size"] = 2; },
          mine + "layer array 0: condition_size must be 1 (the mono input)" },
        { "unknown activation", [&] (auto& d) { layer0 (d)["activation"] = "tanh"; }, mine + "layer array 0: unknown activation \"tanh\"" },
        { "channels do not chain", [&] (auto& d) { layer0 (d)["head_size"] = 8; },
          "runtime_error:channels of layer 1 (3) doesn't match head_size of preceding layer (8!\n" },
        { "huge channels", [&] (auto& d) { layer0 (d)["channels"] = 2000000000; d.config["layers"][1]["input_size"] = 2000000000; },
          "runtime_error:Weight mismatch: provided " + std::to_string (valid.weights.size()) + " weights, but the model expects more." },
    };

    // The unmutated record must build, so each later failure comes from its own mutation alone.
    ASSERT_NO_THROW (createAmpModel (valid));
    for (const auto& c : cases)
    {
        auto description = valid;
        c.mutate (description);
        // Snapshot taken after the mutation, so the checks below show that createAmpModel leaves
        // the record's config and metadata unchanged even when it throws.
        const auto before = description;
        EXPECT_EQ (failureOf ([&] { createAmpModel (description); }), c.failure) << c.what;
        EXPECT_EQ (description.config, before.config) << c.what << ": the record must stay untouched";
        EXPECT_EQ (description.metadata, before.metadata) << c.what;
    }
}

TEST (ModelFactory, ModelFilesAreBoundInHistoryBuffersAndWarmUpWork)
{
    // Small files that ask for long histories, huge buffers, or a receptive field that leaves
    // too little of the 65536-frame history for ordinary blocks.
    using test_support::waveNetConfig;
    using test_support::waveNetLayerArray;
    // A single array that varies only in its dilations.
    const auto oneLayerArray = [] (std::vector<int> dilations) { return waveNetLayerArray (1, 1, 1, 2, dilations); };
    // Exact expected message, trailing newline included: 32768 block samples plus a 32769-frame
    // field exceed the 65536-frame history by one, while dilation 32767 gives a field one frame
    // shorter and fits exactly.
    const std::string frameLimit = "runtime_error:Asked to accept a buffer of 32768 samples, but the buffer is too short (65536) "
                                   "to get out of the recptive field (32769); copy errors could occur!\n";
    struct Case
    {
        const char* what;
        std::string architecture;
        json config;
        std::string failure;
    };
    // The reported histories add one frame to the summed long dilations: 5 × 30000 + 1 = 150001
    // and 40 × 60000 + 1 = 2400001. For the two warm-up arrays, 2 × 32000 + 1 = 64001.
    const Case cases[] = {
        { "receptive field that leaves half the history", "WaveNet", waveNetConfig ({ oneLayerArray ({ 32767 }) }), "none" },
        { "receptive field one frame longer", "WaveNet", waveNetConfig ({ oneLayerArray ({ 32768 }) }), frameLimit },
        { "five long arrays", "WaveNet", waveNetConfig (std::vector<json> (5, oneLayerArray ({ 30000 }))),
          "runtime_error:WaveNet: a history of 150001 frames is longer than the 65536 frames a model may keep" },
        { "twenty thousand layers", "WaveNet", waveNetConfig ({ oneLayerArray (std::vector<int> (20000, 0)) }),
          "runtime_error:WaveNet: 79 MB of buffers are more than the 64 MB a model may use" },
        { "forty long blocks", "ConvNet", test_support::convNetConfig (1, std::vector<int> (40, 60000), false),
          "runtime_error:ConvNet: a history of 2400001 frames is longer than the 65536 frames a model may keep" },
        { "wide blocks over a long field", "ConvNet", test_support::convNetConfig (8, { 30000, 30000 }, false),
          "runtime_error:ConvNet: 68 MB of buffers are more than the 64 MB a model may use" },
        { "long linear filter", "Linear", test_support::linearConfig (70000, true),
          "runtime_error:Linear: a history of 70000 frames is longer than the 65536 frames a model may keep" },
        { "long warm-up through many layers", "WaveNet",
          waveNetConfig ({ oneLayerArray ([] { std::vector<int> d (2000, 0); d[0] = 32000; return d; }()),
                           oneLayerArray ([] { std::vector<int> d (2000, 0); d[0] = 32000; return d; }()) }),
          "runtime_error:WaveNet: warming up 24005 weights over 64001 frames is more work than a model may ask for" },
        { "long linear filter within the history", "Linear", test_support::linearConfig (20000, false),
          "runtime_error:Linear: warming up 20000 weights over 20000 frames is more work than a model may ask for" },
    };
    for (const auto& c : cases)
    {
        const auto description = describe (makeModelFile (c.architecture, c.config, 5));
        EXPECT_EQ (failureOf ([&] { createAmpModel (description); }), c.failure) << c.what;
    }
}

TEST (ModelFactory, ShippedShapeWeightCounts)
{
    const auto file = makeModelFile ("WaveNet", test_support::shippedWaveNetConfig(), 1);
    // The shipped shape has 13802 weights, the base for the ±1 cases below.
    ASSERT_EQ (file.weights.size(), 13802u);

    struct Case
    {
        std::ptrdiff_t delta;
        std::string failure;
    };
    // One weight short fails while reading ("expects more"); one extra fails after all were
    // assigned, with both counts in the message.
    const Case cases[] = {
        { 0, "none" },
        { -1, "runtime_error:Weight mismatch: provided 13801 weights, but the model expects more." },
        { +1, "runtime_error:Weight mismatch: assigned 13802 weights, but 13803 were provided." },
    };
    for (const auto& c : cases)
    {
        auto description = describe (file);
        // Resizing drops the last weight or appends a 0.01 filler.
        description.weights.resize (static_cast<std::size_t> (13802 + c.delta), 0.01f);
        EXPECT_EQ (failureOf ([&] { createAmpModel (description); }), c.failure) << c.delta;
    }
}

TEST (ModelFactory, HeadScaleComesFromTheLastWeight)
{
    auto config = smallWaveNetConfig();
    // head_scale in the config is set to 0.5, yet the model must report the value of the last
    // weight.
    config["head_scale"] = 0.5;
    auto file = makeModelFile ("WaveNet", config, 4);
    file.weights.back() = 0.02f;
    const auto model = createAmpModel (describe (file));
    const auto* waveNet = dynamic_cast<const neural::wavenet::WaveNet*> (model.get());
    ASSERT_NE (waveNet, nullptr);
    EXPECT_EQ (waveNet->getHeadScale(), 0.02f);
}

TEST (ModelFactory, RecordFieldsReachTheModel)
{
    struct Case
    {
        json metadata;
        std::optional<double> sampleRate;
        bool hasLoudness;
        double loudness;
        double rate;
    };
    // The last case has neither metadata nor a sample rate: loudness is absent, reads as 0, and
    // the rate falls back to 48000.
    const Case cases[] = {
        { json { { "loudness", -14.25 }, { "name", "x" } }, 44100.0, true, -14.25, 44100.0 },
        { json { { "name", "x" } }, 48000.0, false, 0.0, 48000.0 },
        { json(), std::nullopt, false, 0.0, 48000.0 },
    };
    for (const auto& c : cases)
    {
        auto file = makeModelFile ("WaveNet", smallWaveNetConfig(), 5);
        file.sampleRate = c.sampleRate;
        auto description = describe (file);
        description.metadata = c.metadata;
        const auto model = createAmpModel (description);
        EXPECT_EQ (model->hasLoudness(), c.hasLoudness);
        EXPECT_EQ (model->getLoudness(), c.loudness);
        EXPECT_EQ (model->getExpectedSampleRate(), c.rate);
    }
    // A default-constructed description also expects 48000 Hz.
    EXPECT_EQ (ModelDescription().expectedSampleRate, 48000.0);
}

TEST (ModelFactory, ShippedShapeIsAWaveNetWarmedUpFor4093Frames)
{
    const auto model = createAmpModel (describe (makeModelFile ("WaveNet", test_support::shippedWaveNetConfig(), 1)));
    EXPECT_NE (dynamic_cast<neural::wavenet::WaveNet*> (model.get()), nullptr);
    // Same warm-up count the DSP test uses as its largest case.
    EXPECT_EQ (model->getWarmUpSampleCount(), 4093);
    EXPECT_DOUBLE_EQ (model->getLoudness(), -16.5);
}

TEST (ModelFileWriter, EveryWeightCarriesADecimalPointOrExponent)
{
    auto file = makeModelFile ("WaveNet", smallWaveNetConfig(), 6);
    file.weights[0] = 1.0f;
    file.weights[1] = -3.0f;
    file.weights[2] = 1.0e-12f;
    const auto text = test_support::writeModelFile (file);
    // Skips the 11 characters of "weights":[ to reach the first number; the list ends at the next
    // ].
    const auto begin = text.find ("\"weights\":[") + 11;
    const auto list = text.substr (begin, text.find (']', begin) - begin);
    const std::regex number (R"(^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$)");
    std::size_t count = 0;
    // The loop condition uses <= so the token after the last comma is counted too; count must then
    // equal the number of weights.
    for (std::size_t start = 0; start <= list.size(); ++count)
    {
        // find returns npos for the last token, so min clamps its end to the list length.
        const auto end = std::min (list.find (',', start), list.size());
        const auto token = list.substr (start, end - start);
        // Every token must be a plain number and also contain a point or exponent, so whole values
        // such as 1 or -3 must be printed with one.
        EXPECT_TRUE (std::regex_match (token, number) && token.find_first_of (".eE") != std::string::npos) << token;
        start = end + 1;
    }
    EXPECT_EQ (count, file.weights.size());
    // Reading the text back must give the same float weights, 1e-12 included.
    EXPECT_EQ (test_support::readModelFile (text).weights, file.weights);
}
