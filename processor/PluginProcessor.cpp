#include "processor/PluginProcessor.h"

#include "processor/StateProperties.h"

#include <cmath>

namespace
{
// Rates outside this range are refused by prepareToPlay: the buffers sized from the rate would
// not fit (or not make sense) beyond it.
constexpr double maximumSampleRate = 768000.0;
} // namespace

EqAudioProcessor::EqAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, stateType, buildParameterLayout())
{
    auto& root = valueTreeState.state;
    root.setProperty (StateProperty::presetName, "", nullptr);
    root.setProperty (StateProperty::version, productVersion, nullptr);
    root.setProperty (StateProperty::presetPath, "", nullptr);

    inputGainValue = valueTreeState.getRawParameterValue (ParameterId::inputGain);
    ampSmoothValue = valueTreeState.getRawParameterValue (ParameterId::ampSmooth);
    outputGainValue = valueTreeState.getRawParameterValue (ParameterId::outputGain);
    ampSmoothParameter = valueTreeState.getParameter (ParameterId::ampSmooth);
}

EqAudioProcessor::~EqAudioProcessor()
{
    releaseRetiredObjects();
}

bool EqAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorEditor* EqAudioProcessor::createEditor()
{
    if (wrapperType == wrapperType_Standalone && juce::TopLevelWindow::getNumTopLevelWindows() == 1)
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getTopLevelWindow (0)))
            window->setUsingNativeTitleBar (true);

    return new juce::GenericAudioProcessorEditor (*this);
}

void EqAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // A host that reports no usable rate gets the processor as it was.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > maximumSampleRate)
        return;

    const double fs = sampleRate;

    const int smootherSteps = (int) std::floor (fs * (double) 0.2f);
    for (auto* smoother : { &inputGainSmoother, &outputGainSmoother })
    {
        smoother->reset (smootherSteps);
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    }

    crossfadeLength = (std::uint32_t) (0.2 * fs);
    fadeInLength = (std::uint32_t) (0.5 * fs);

    const float k = (float) std::tan (9424.77796076938 / (double) (float) fs);
    crossfadeFilter.b0 = crossfadeFilter.b1 = k / (k + 1.0f);
    crossfadeFilter.a1 = (k - 1.0f) / (k + 1.0f);
    crossfadeFilter.x1 = crossfadeFilter.y1 = 0.0f;

    const int meterSteps = (int) std::floor (0.5 * fs);
    inputLevel.reset (meterSteps);
    outputLevel.reset (meterSteps);

    currentSampleRate = fs;
}

void EqAudioProcessor::publishAmpModel (std::shared_ptr<neural::DSP> model)
{
    // An entry that failed to load only drops an untaken choice; the playing model stays.
    if (model == nullptr)
        pendingAmpModel.withdraw();
    else
        pendingAmpModel.publish (std::move (model));
}

void EqAudioProcessor::releaseRetiredObjects()
{
    pendingAmpModel.releaseRetired();
}

void EqAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = valueTreeState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void EqAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return;
    valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new EqAudioProcessor();
}
