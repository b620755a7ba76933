#pragma once

#include "core/KnownSettings.h"
#include "core/files/RegularFileReader.h"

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
// The file is read once, as bytes, and its values are taken from the text
// the settings guard judged (see SettingsFileGuard), the way JUCE's own
// reading takes them from a well-formed file. JUCE's reading would open the
// path again after any look the program took at it, and read whatever stood
// there by then (a named pipe would block it for good). So, to JUCE, the
// object has no file at all: it neither reads nor saves one.
//
// The set is written whole or not at all (see WholeFileWriter), as XML the
// way JUCE writes it. JUCE's own writing would count a write cut short by a
// full disk as done and rename the cut file over the good one, and its save()
// is not virtual: this class saves after the options' delay, as the object
// goes, and when its own save() or saveIfNeeded() is called. Through a
// juce::PropertiesFile, save() writes nothing and saveIfNeeded() leaves the
// set needing a save, which the timer or the object's end then does; and
// getFile() names no file. A save that fails leaves the set needing a save,
// so the next change or the object's end tries again.
class GuardedPropertiesFile : public juce::PropertiesFile
{
public:
    // The file the options name, read once here.
    GuardedPropertiesFile (const Options& options, KnownSettings knownSettings);

    // The same with the file as it was read (RegularFileReader, up to the
    // settings guard's cap).
    GuardedPropertiesFile (const Options& options, KnownSettings knownSettings, const RegularFileReader::Result& read);

    ~GuardedPropertiesFile() override;

    // The file the set is saved to.
    const juce::File& getFile() const noexcept { return file; }

    // Whether the set is what the file holds: it was read and parsed, or
    // nothing stands at the path. Otherwise the set starts empty.
    bool isValidFile() const noexcept { return readWhole; }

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

    void takeValuesFrom (const juce::XmlElement& document);
    Values currentValues() const;
    juce::StringArray keepOnlyWhatReadsBack (const Values& before);
    void putBack (const juce::String& key, const Values& before);

    const juce::File file;
    const Options savingOptions; // as given: JUCE's own copy says never to save
    bool readWhole = false;
    KnownSettings known;
    Values kept; // the set as it was last looked at
    bool looking = false;
    SaveTimer saveTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedPropertiesFile)
};
