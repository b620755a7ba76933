#pragma once

#include "core/KnownSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>

// A settings file whose values are always ones that the file, once saved,
// reads back. JUCE saves whatever the set holds, at once, on a timer or as the
// object goes, and a save that the next read refuses costs every value in the
// file. So whenever the set changes, and once when it has been read, it keeps
// only what reads back:
// - a value that its reader cannot take, or that JUCE's save could not hand
//   to the XML parser, is not kept (a value just set goes back to what it was);
// - while the file as JUCE writes it would be over a cap, values go in this
//   order: values just set of keys the program does not know, then the other
//   values of such keys, largest first, then the program's own keys, the one
//   it can best do without first.
// A value read from the file that goes on a change is kept in a copy of the
// file beside it, before anything is saved over it; where no copy can be made,
// the change is not taken.
//
// The set is written whole or not at all (see WholeFileWriter), as XML the
// way JUCE writes it. JUCE's own writing would count a write cut short by a
// full disk as done and rename the cut file over the good one, and its save()
// is not virtual: so JUCE itself is never let to write the file (to it, the
// file is one it does not save), and this class saves after the options'
// delay, as the object goes, and when its own save() or saveIfNeeded() is called.
// Through a juce::PropertiesFile, save() writes nothing and saveIfNeeded()
// leaves the set needing a save, which the timer or the object's end then
// does. A save that fails leaves the set needing a save, so the next change
// or the object's end tries again.
class GuardedPropertiesFile : public juce::PropertiesFile
{
public:
    GuardedPropertiesFile (const Options& options, KnownSettings knownSettings);
    ~GuardedPropertiesFile() override;

    // The look taken once the file has been read, where every value counts as
    // just set and nothing is saved: the keys of the values that were not kept.
    juce::StringArray keepOnlyWhatReadsBack();

    // The text that JUCE's save would write for the set as it stands.
    juce::String writtenText() const;

    void propertyChanged() override;

    bool save();
    bool saveIfNeeded();

private:
    // JUCE's own timer would only call its own save, and cannot be stopped
    // from here: the save delay runs on this one instead.
    class SaveTimer final : public juce::Timer
    {
    public:
        explicit SaveTimer (GuardedPropertiesFile& owner) : file (owner) {}
        void timerCallback() override { file.saveIfNeeded(); }

    private:
        GuardedPropertiesFile& file;
    };

    using Values = std::map<juce::String, juce::String>;

    Values currentValues() const;
    juce::StringArray keepOnlyWhatReadsBack (const Values& before);
    void putBack (const juce::String& key, const Values& before);

    const Options savingOptions; // as given: JUCE's own copy says never to save
    KnownSettings known;
    Values kept; // the set as it was last looked at
    bool looking = false;
    SaveTimer saveTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedPropertiesFile)
};
