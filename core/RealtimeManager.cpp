#include "core/RealtimeManager.h"

RealtimeManager::RealtimeManager (PluginProcessor& owner) : processor (owner), engine (owner)
{
}

RealtimeManager::~RealtimeManager() = default;

void RealtimeManager::startDrainer (int)
{
}
