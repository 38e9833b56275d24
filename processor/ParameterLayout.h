#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Parameter IDs: the shared vocabulary of the processor, the editor, the state chunk and the
// preset files. Their order in buildParameterLayout is the hosts' parameter index order.
namespace ParameterId
{
inline constexpr const char* inputGain = "input gain";
inline constexpr const char* outputGain = "output gain";
inline constexpr const char* eq2 = "eq2";
inline constexpr const char* eq1 = "eq1";
inline constexpr const char* reverb = "reverb";
inline constexpr const char* delayMix = "delay mix";
inline constexpr const char* delayFeedback = "delay feedback";
inline constexpr const char* delayTiming = "delay timing";
inline constexpr const char* ampGain = "amp gain";
inline constexpr const char* boostGain = "boost gain";
inline constexpr const char* isAmp1 = "is amp 1";
inline constexpr const char* isEq1 = "is eq 1";
inline constexpr const char* isFx1 = "is fx 1";
inline constexpr const char* ampSmooth = "amp smooth";
inline constexpr const char* irSelection = "ir selection";
inline constexpr const char* customIrSelection = "custom ir selection";
inline constexpr const char* modelId = "model id";
inline constexpr const char* noiseGate = "noise gate";
inline constexpr const char* p1State = "p1 state";
inline constexpr const char* p2State = "p2 state";
inline constexpr const char* p3State = "p3 state";
inline constexpr const char* p4State = "p4 state";
inline constexpr const char* p5State = "p5 state";
inline constexpr const char* gainState = "gain state";
inline constexpr const char* gateState = "gate state";
inline constexpr const char* eqState = "eq state";
inline constexpr const char* irVisibility = "ir visibility";
inline constexpr const char* reverbState = "reverb state";
inline constexpr const char* delayState = "delay state";
inline constexpr const char* fxState = "fx state";
inline constexpr const char* backState = "back state";
} // namespace ParameterId

// "ir selection" value that means no impulse response; 0 to 17 pick the factory ones.
inline constexpr int irSelectionOff = 18;

juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();
