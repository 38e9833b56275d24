// Renders the real editor of a freshly constructed processor, after half a second of a test
// tone, into a PNG: the README's screenshot, and a way to look at the art in place at either
// scale, on any page, with the preset bar open, or with the message that a custom impulse
// response was refused (a restored choice of a stereo file; shown on page 3).
//
//   xvfb-run -a build/tests/editor_screenshot docs/editor.png [--scale 0.75] [--page 0-4] [--preset-bar]
//                                                             [--refusal]
//
// HOME and TMPDIR point at a fresh temporary folder while it runs, so the preset folder it
// writes is its own and the picture does not depend on the user's presets.
#include "processor/PluginProcessor.h"
#include "support/PrivateHome.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace
{
struct Options
{
    juce::File output;
    double scale = 0.75;
    int page = 0;
    bool presetBar = false;
    bool refusal = false;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--scale" && i + 1 < argc)
            options.scale = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--page" && i + 1 < argc)
            options.page = juce::String (argv[++i]).getIntValue();
        else if (arg == "--preset-bar")
            options.presetBar = true;
        else if (arg == "--refusal")
            options.refusal = true;
        else if (! arg.startsWith ("-") && options.output == juce::File())
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
            return false;
    }
    return options.output != juce::File() && options.scale > 0.0 && options.page >= 0 && options.page <= 4;
}

// Runs the message loop for a while, so that asynchronous updates (drop-down notifications,
// a preset load) have landed before the picture is taken.
void settle (int milliseconds)
{
    juce::Timer::callAfterDelay (milliseconds, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}

// The preset-slot buttons are the editor's image buttons that follow the five page buttons.
juce::Array<juce::Button*> imageButtons (juce::Component& root)
{
    juce::Array<juce::Button*> found;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == "button")
                found.add (button);
            walk (*child);
        }
    };
    walk (root);
    return found;
}

// Half a second of a 220 Hz tone at -12 dBFS, so the meters show a level as they do in use.
void playTone (EqAudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    processor.prepareToPlay (rate, blockSize);
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0, n = 0; block < 50; ++block)
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i, ++n)
            for (int ch = 0; ch < processor.getTotalNumInputChannels(); ++ch)
                buffer.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * n / rate));
        processor.processBlock (buffer, midi);
    }
}

// A state whose custom response has since become a stereo file, restored as a preset load
// restores it: the cabinet falls back and the message under the plate names the file. The long
// name shows how the message wraps.
bool restoreRefusedCustomResponse (EqAudioProcessor& processor)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("Closed back 4x12 close and room mics (stereo).wav");
    file.deleteFile();
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
        if (writer == nullptr)
            return false;
        juce::AudioBuffer<float> samples (2, 256);
        samples.clear();
        samples.setSample (0, 0, 0.5f);
        samples.setSample (1, 0, 0.5f);
        writer->writeFromAudioSampleBuffer (samples, 0, 256);
    }

    auto& state = processor.valueTreeState.state;
    state.setProperty ("customIR", file.getFullPathName(), nullptr);
    state.setProperty ("lastTouchedDropdown", false, nullptr);
    processor.restoreImpulseResponseSelection();
    return true;
}

int render (const Options& options)
{
    EqAudioProcessor processor;
    processor.uiScale = options.scale;
    processor.lastBottomButtonIndex = options.page;
    processor.valueTreeState.state.setProperty ("lastBottomButton", options.page, nullptr);

    playTone (processor);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::fprintf (stderr, "the processor made no editor\n");
        return 1;
    }
    settle (300);

    if (options.presetBar)
    {
        // A repeated click on the selected slot opens the bar; slot 1 is selected at the start.
        const auto buttons = imageButtons (*editor);
        if (buttons.size() != 10)
        {
            std::fprintf (stderr, "expected 10 page and slot buttons, found %d\n", buttons.size());
            return 1;
        }
        if (buttons[5]->onClick != nullptr)
            buttons[5]->onClick();
        settle (300);
    }

    if (options.refusal)
    {
        if (! restoreRefusedCustomResponse (processor))
        {
            std::fprintf (stderr, "cannot write the stereo impulse response\n");
            return 1;
        }
        settle (300);
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor.reset();

    options.output.getParentDirectory().createDirectory();
    options.output.deleteFile();
    juce::FileOutputStream stream (options.output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "cannot write %s\n", options.output.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("%s: %d x %d\n", options.output.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s OUTPUT.png [--scale 0.75] [--page 0-4] [--preset-bar] [--refusal]\n", argv[0]);
        return 2;
    }

    const test_support::PrivateHome home ("screenshot");
    if (! home.wasCreated())
        return 2;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = render (options);
    }
    return result;
}
