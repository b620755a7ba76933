/*
 * Clears the folder's write bits, then probes by creating and deleting a child file. If creation
 * still succeeds, the settings store is made to fail keeping files aside until destruction.
 */
#include "support/ReadOnlyFolder.h"

#include "core/SettingsManager.h"

namespace testing_support
{
ReadOnlyFolder::ReadOnlyFolder (const juce::File& folderToLock) : folder (folderToLock)
{
    folder.setReadOnly (true);
    const auto probe = folder.getChildFile ("probe");
    const auto writable = probe.create().wasOk();
    probe.deleteFile();
    SettingsManager::setKeepingAsideFailsForTests (writable);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    SettingsManager::setKeepingAsideFailsForTests (false);
    folder.setReadOnly (false);
}
} // namespace testing_support
