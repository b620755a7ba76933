#include "editor/Infobar.h"

#include "editor/PluginProcessorEditor.h"

Infobar::Infobar (PluginProcessorEditor& e)
    : editor (e)
{
}

Infobar::~Infobar() = default;
