// The central panel: construction, layout and the enlarged hit area of the small dials.
#include "editor/CentralComponents.h"

#include "editor/EditorFonts.h"
#include "editor/RelativeBounds.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

namespace
{
constexpr float unit = 1.0f / 980.0f;

// Relative bounds of an image-sized child of the panel at reference position (x, y).
void placeAt (const juce::Component& panel, juce::Component& component, float x, float y, const juce::Image& image,
              float widthAdjust = 0.0f)
{
    component.setBounds (relativeBounds (panel, x * unit, y * unit,
                                         (float) image.getWidth() * unit + widthAdjust, (float) image.getHeight() * unit));
}

// Fonts are sized for the 980-unit square and scaled with the editor.
constexpr double mainCaptionHeight = 40.0;
constexpr double mainValueHeight = 28.0;
constexpr double gainLabelHeight = 15.0;
constexpr double irMessageHeight = 17.0;
} // namespace

// Members are built in header declaration order, not list order, so the dials and preset panel
// take p and state directly. The members processor and valueTreeState are declared last and are
// not yet set while the others are built. The labels handed to presetPanel and the dials are
// declared earlier, so they already exist.
CentralComponents::CentralComponents (const void* mainDialImageData, int mainDialImageSize, EqAudioProcessor& p,
                                      juce::AudioProcessorValueTreeState& state, const void* smallDialImageData,
                                      int smallDialImageSize)
    : factoryIrComboBox (&p.factoryIrComboBox),
      customIrComboBox (&p.customIrComboBox),
      presetPanel (*p.presetManager, p, mainCaptionLabel, mainValueLabel),
      fxButton (state, BinaryData::button_fx_on_png, BinaryData::button_fx_on_pngSize, BinaryData::button_fx_off_png,
                BinaryData::button_fx_off_pngSize, ParameterId::reverbState),
      gateButton (state, BinaryData::buttongateon_png, BinaryData::buttongateon_pngSize, BinaryData::buttongateoff_png,
                  BinaryData::buttongateoff_pngSize, ParameterId::gateState),
      gainButton (state, BinaryData::buttongainon_png, BinaryData::buttongainon_pngSize, BinaryData::buttongainoff_png,
                  BinaryData::buttongainoff_pngSize, ParameterId::gainState),
      eqButton (state, BinaryData::button_eq_on_png, BinaryData::button_eq_on_pngSize, BinaryData::button_eq_off_png,
                BinaryData::button_eq_off_pngSize, ParameterId::eqState),
      irButton (state, BinaryData::button_ir_on_png, BinaryData::button_ir_on_pngSize, BinaryData::button_ir_off_png,
                BinaryData::button_ir_off_pngSize, "ir state"),
      p1Button (state, BinaryData::button_P1_on_png, BinaryData::button_P1_on_pngSize, BinaryData::button_P1_off_png,
                BinaryData::button_P1_off_pngSize, ParameterId::p1State),
      p2Button (state, BinaryData::button_P2_on_png, BinaryData::button_P2_on_pngSize, BinaryData::button_P2_off_png,
                BinaryData::button_P2_off_pngSize, ParameterId::p2State),
      p3Button (state, BinaryData::button_P3_on_png, BinaryData::button_P3_on_pngSize, BinaryData::button_P3_off_png,
                BinaryData::button_P3_off_pngSize, ParameterId::p3State),
      p4Button (state, BinaryData::button_P4_on_png, BinaryData::button_P4_on_pngSize, BinaryData::button_P4_off_png,
                BinaryData::button_P4_off_pngSize, ParameterId::p4State),
      p5Button (state, BinaryData::button_P5_on_png, BinaryData::button_P5_on_pngSize, BinaryData::button_P5_off_png,
                BinaryData::button_P5_off_pngSize, ParameterId::p5State),
      mainKnob (mainDialImageData, mainDialImageSize, p, state, &mainCaptionLabel, &mainValueLabel),
      inputGainKnob (smallDialImageData, smallDialImageSize, p, state, &inputGainLabel, nullptr),
      outputGainKnob (smallDialImageData, smallDialImageSize, p, state, &outputGainLabel, nullptr),
      valueTreeState (state),
      processor (p)
{
    // Copied once here; resized multiplies every font height by it.
    scaleFactor = processor.uiScale;

    addBottomButton (gainButton);
    addBottomButton (gateButton);
    addBottomButton (eqButton);
    // Only irButton passes the drop-downs and the three text buttons, whose handlers
    // addBottomButton attaches for that button alone.
    addBottomButton (irButton, factoryIrComboBox, customIrComboBox, &nextIrButton, &previousIrButton, &customIrButton);
    addBottomButton (fxButton);

    for (auto* button : { &p1Button, &p2Button, &p3Button, &p4Button, &p5Button })
        addPresetButton (*button);

    addAndMakeVisible (mainKnob);
    addAndMakeVisible (inputGainKnob);
    // Both IDs are set before their attachments exist, because an attachment sets the slider's
    // value at once. The slider's valueChanged reads parameterId to write the "x dB" caption into
    // the gain label it was given.
    inputGainKnob.parameterId = ParameterId::inputGain;
    outputGainKnob.parameterId = ParameterId::outputGain;
    inputGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        valueTreeState, ParameterId::inputGain, inputGainKnob);
    addAndMakeVisible (outputGainKnob);
    outputGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        valueTreeState, ParameterId::outputGain, outputGainKnob);

    // These drop-downs belong to the processor; the panel shows them but does not own them.
    addAndMakeVisible (factoryIrComboBox);
    addAndMakeVisible (customIrComboBox);

    addTextButton (nextIrButton, ">");
    addTextButton (previousIrButton, "<");
    addTextButton (customIrButton, "Custom IR");
    // The three buttons and both drop-downs share irLookAndFeel, a member, which the destructor
    // detaches from all five.
    for (auto* button : { &previousIrButton, &nextIrButton, &customIrButton })
        button->setLookAndFeel (&irLookAndFeel);

    addAndMakeVisible (presetPanel);
    // The impulse-response controls and the preset bar start hidden.
    setIrControlsVisible (false);
    presetPanel.setVisible (false);

    addAndMakeVisible (mainCaptionLabel);
    addAndMakeVisible (mainValueLabel);
    addAndMakeVisible (inputGainLabel);
    addAndMakeVisible (outputGainLabel);

    inputGainLabel.setJustificationType (juce::Justification::centred);
    outputGainLabel.setJustificationType (juce::Justification::centred);
    mainCaptionLabel.setJustificationType (juce::Justification::centredBottom);
    // Preset names are longer than the dials' captions: the longest factory name is narrowed
    // rather than cut short.
    mainCaptionLabel.setMinimumHorizontalScale (0.6f);
    mainValueLabel.setJustificationType (juce::Justification::centred);

    factoryIrComboBox->setLookAndFeel (&irLookAndFeel);
    customIrComboBox->setLookAndFeel (&irLookAndFeel);

    irMessageLabel.setJustificationType (juce::Justification::centredTop);
    // Long file names wrap onto more lines rather than being squeezed sideways.
    irMessageLabel.setMinimumHorizontalScale (1.0f);
    irMessageLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff6b5a));
    // Added as a child without being made visible; it stays hidden until a message needs it.
    addChildComponent (irMessageLabel);
    // The custom item selected when the panel is built is the first fallback for a custom file
    // that cannot be used.
    lastUsableCustomIrId = customIrComboBox->getSelectedId();
    // A custom file the processor refused before this panel existed is still reported when the
    // panel is built.
    if (processor.refusedImpulseResponseFile.isNotEmpty())
        impulseResponseChosenByProcessor (processor.refusedImpulseResponseFile);
}

// Members are destroyed in reverse declaration order, and irLookAndFeel goes before the text
// buttons. The drop-downs outlive the panel, so every look-and-feel pointer to it is cleared here
// first.
CentralComponents::~CentralComponents()
{
    for (auto* button : { &previousIrButton, &nextIrButton, &customIrButton })
        button->setLookAndFeel (nullptr);
    factoryIrComboBox->setLookAndFeel (nullptr);
    customIrComboBox->setLookAndFeel (nullptr);

    // The drop-downs live on in the processor, whose own restore selects items with
    // asynchronous notification: their handlers must not lead into this panel once it is gone.
    factoryIrComboBox->onChange = nullptr;
    customIrComboBox->onChange = nullptr;

    // Releasing the attachments here detaches them from the dials before any member is destroyed.
    inputGainAttachment.reset();
    outputGainAttachment.reset();
    mainKnobAttachment.reset();
}

// Adds a page button and routes its clicks to bottomButtonClicked. The optional pointers are read
// only when the button is irButton, and then all five must be non-null; other calls may leave them
// null.
void CentralComponents::addBottomButton (CustomButton& button, juce::ComboBox* factoryBox, juce::ComboBox* customBox,
                                         juce::TextButton* nextButton, juce::TextButton* previousButton,
                                         juce::TextButton* customButton)
{
    addAndMakeVisible (button);
    // The button is a member of this panel, so capturing it by reference holds for the handler's
    // whole life.
    button.onClick = [this, &button] { bottomButtonClicked (button); };
    bottomButtons.add (&button);

    if (&button != &irButton)
        return;

    // These handlers sit on the processor's drop-downs, which is why the destructor clears
    // onChange. The text-button handlers belong to members and die with the panel.
    factoryBox->onChange = [this, factoryBox] { comboBoxChanged (factoryBox); };
    customBox->onChange = [this, customBox] { comboBoxChanged (customBox); };
    for (auto* textButton : { nextButton, previousButton, customButton })
        textButton->onClick = [this, textButton] { irButtonClicked (*textButton); };
}

void CentralComponents::addPresetButton (CustomButton& button)
{
    addAndMakeVisible (button);
    button.onClick = [this, &button] { presetButtonClicked (button); };
    presetButtons.add (&button);
}

// Only labels the button, sets its cursor and shows it. For the three IR buttons, the click
// handlers were already attached by addBottomButton for irButton.
void CentralComponents::addTextButton (juce::TextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (button);
}

// Places each child from reference coordinates on the 980-unit square, so the layout scales with
// the panel. Font heights scale with scaleFactor instead.
void CentralComponents::resized()
{
    placeAt (*this, mainKnob, 242.0f, 254.0f, mainKnob.getKnobImage(), -0.003f);
    placeAt (*this, gainButton, 211.5f, 746.5f, gainButton.onImage);
    placeAt (*this, gateButton, 326.5f, 747.5f, gateButton.onImage);
    placeAt (*this, eqButton, 438.0f, 745.0f, eqButton.onImage);
    placeAt (*this, irButton, 549.5f, 747.0f, irButton.onImage);
    placeAt (*this, fxButton, 662.5f, 747.5f, fxButton.onImage);

    // The arrows flank the custom drop-down in the row at 0.495, with the factory drop-down above
    // at 0.45 and Custom IR below at 0.54. Each is 31 units tall; "<" spans 0.3905 to 0.4205, just
    // left of the box at 0.428.
    previousIrButton.setBounds (relativeBounds (*this, 0.3905f, 0.495f, 0.03f, 31.0f * unit));
    // Always-on-top keeps the IR controls above the other children, whatever their z-order.
    previousIrButton.setAlwaysOnTop (true);
    nextIrButton.setBounds (relativeBounds (*this, 0.5805f, 0.495f, 0.03f, 31.0f * unit));
    nextIrButton.setAlwaysOnTop (true);
    factoryIrComboBox->setBounds (relativeBounds (*this, 0.428f, 0.45f, 0.145f, 31.0f * unit));
    customIrComboBox->setBounds (relativeBounds (*this, 0.428f, 0.495f, 0.145f, 31.0f * unit));
    customIrComboBox->setAlwaysOnTop (true);
    customIrButton.setBounds (relativeBounds (*this, 0.428f, 0.54f, 0.145f, 31.0f * unit));
    customIrButton.setAlwaysOnTop (true);
    factoryIrComboBox->setAlwaysOnTop (true);
    factoryIrComboBox->repaint();

    placeAt (*this, p1Button, 212.0f, 183.5f, p1Button.onImage);
    placeAt (*this, p2Button, 327.0f, 185.5f, p2Button.onImage);
    placeAt (*this, p3Button, 437.5f, 183.0f, p3Button.onImage);
    placeAt (*this, p4Button, 550.0f, 185.0f, p4Button.onImage);
    placeAt (*this, p5Button, 663.0f, 185.5f, p5Button.onImage);

    // The preset bar takes the top 5% of the panel's height in pixels, not reference units.
    presetPanel.setBounds (getLocalBounds().removeFromTop (proportionOfHeight (0.05f)));

    // The caption is hidden on page index 3, the impulse-response page, where the factory
    // drop-down occupies its place at y 0.45. The page index is read from the processor at every
    // layout.
    mainCaptionLabel.setVisible (processor.lastBottomButtonIndex != impulseResponsePage);
    mainCaptionLabel.setBounds (relativeBounds (*this, 0.4f, 0.45f, 0.2f, 0.06f));
    mainValueLabel.setBounds (relativeBounds (*this, 0.4f, 0.505f, 0.2f, 0.04f));
    // With scaleFactor 1.5, the caption font is 60 high and the value font 42.
    mainCaptionLabel.setFont (EditorFonts::display ((float) (mainCaptionHeight * scaleFactor)));
    mainValueLabel.setFont (EditorFonts::display ((float) (mainValueHeight * scaleFactor)));

    placeAt (*this, inputGainKnob, 132.0f, 104.0f, inputGainKnob.getKnobImage());
    // Each gain label starts 21 units below its dial's top and overlaps it. toBack below puts the
    // labels behind the dials, so the dials are drawn over them.
    inputGainLabel.setBounds (relativeBounds (*this, 131.0f * unit, 125.0f * unit, 57.0f * unit, 0.1f));
    inputGainLabel.setFont (EditorFonts::arial ((float) (gainLabelHeight * scaleFactor)));
    placeAt (*this, outputGainKnob, 804.0f, 103.5f, outputGainKnob.getKnobImage());
    outputGainLabel.setBounds (relativeBounds (*this, 803.0f * unit, 125.0f * unit, 57.0f * unit, 0.1f));
    outputGainLabel.setFont (EditorFonts::arial ((float) (gainLabelHeight * scaleFactor)));

    inputGainLabel.toBack();
    outputGainLabel.toBack();

    // Under the cabinet controls, inside the dial's plate: four lines at either scale.
    irMessageLabel.setBounds (relativeBounds (*this, 0.34f, 0.615f, 0.32f, 0.085f));
    irMessageLabel.setFont (EditorFonts::arial ((float) (irMessageHeight * scaleFactor)));
}

// The panel receives only presses that no child takes. A press within smallDialMargin (10) pixels
// of a gain dial is passed to that dial in the dial's own coordinates, so a dial spanning x 100 to
// 150 takes presses from 90 to 160.
void CentralComponents::mouseDown (const juce::MouseEvent& event)
{
    // Cleared first, so a press outside both margins leaves the drag and release unforwarded.
    forwardedDial = nullptr;
    for (auto* dial : { &inputGainKnob, &outputGainKnob })
    {
        // getBounds and the event position are both in this panel's coordinates, so they compare
        // directly.
        if (dial->getBounds().expanded (smallDialMargin).contains (event.getPosition()))
        {
            forwardedDial = dial;
            dial->mouseDown (event.getEventRelativeTo (dial));
            return;
        }
    }
}

// A press forwarded to a dial starts a host gesture: its drag and release go the same way, so
// the gesture also ends.
void CentralComponents::mouseDrag (const juce::MouseEvent& event)
{
    if (forwardedDial != nullptr)
        forwardedDial->mouseDrag (event.getEventRelativeTo (forwardedDial));
}

void CentralComponents::mouseUp (const juce::MouseEvent& event)
{
    // exchange clears forwardedDial before the release is delivered, so only one release follows
    // each forwarded press.
    if (auto* dial = std::exchange (forwardedDial, nullptr))
        dial->mouseUp (event.getEventRelativeTo (dial));
}
