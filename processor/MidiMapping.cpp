#include "processor/OrvelAudioProcessor.h"

// The control-change and program-change map is not built yet: every message
// is ignored. processBlock already calls this for each event of a block,
// before the block's parameters reach the engine.
void OrvelAudioProcessor::handleMidiMessage (const juce::MidiMessage&) {}
