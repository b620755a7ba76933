// The standalone program's entry: JUCE's own, once the settings file that
// JUCE's standalone application reads before anything of the plug-in runs has
// been looked at. Built into the standalone program only.

#include "core/StandaloneAppSettings.h"

#include <juce_events/juce_events.h>

// JUCE's standalone application, which its wrapper defines.
juce::JUCEApplicationBase* juce_CreateApplication();

int main (int argc, char* argv[])
{
    StandaloneAppSettings::setAsideRefusedFile();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
