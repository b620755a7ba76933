#include "editor/DialogsSection.h"

#include "editor/PluginProcessorEditor.h"

DialogsSection::DialogsSection (PluginProcessorEditor& e)
    : editor (e)
{
}

DialogsSection::~DialogsSection() = default;
