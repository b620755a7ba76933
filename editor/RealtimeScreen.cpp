#include "editor/RealtimeScreen.h"

#include "editor/PluginProcessorEditor.h"

RealtimeScreen::RealtimeScreen (PluginProcessorEditor& e)
    : editor (e)
{
    prepareScreen();
    loadFonts();
}

RealtimeScreen::~RealtimeScreen() = default;

void RealtimeScreen::paint (juce::Graphics&) {}
void RealtimeScreen::resized() {}
void RealtimeScreen::prepareScreen() {}
void RealtimeScreen::loadFonts() {}
void RealtimeScreen::refreshFromProcessor() {}
