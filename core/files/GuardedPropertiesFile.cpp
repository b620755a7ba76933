#include "core/files/GuardedPropertiesFile.h"

#include "core/files/SettingsFileGuard.h"
#include "core/files/SettingsFileKeeper.h"
#include "core/files/WholeFileWriter.h"

#include <algorithm>
#include <vector>

namespace
{
using Measure = SettingsFileGuard::Measure;

// As JUCE's save writes one value: one that is XML as elements, any other as
// an attribute. Only values that the XML guard lets through get here.
void addValue (juce::XmlElement& document, const juce::String& key, const juce::String& value)
{
    auto* element = document.createNewChildElement ("VALUE");
    element->setAttribute ("name", key);

    if (auto xml = juce::parseXML (value))
        element->addChildElement (xml.release());
    else
        element->setAttribute ("val", value);
}

juce::String textOf (const juce::XmlElement& document)
{
    return document.toString();
}

Measure measureOf (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return SettingsFileGuard::measure (utf8, text.getNumBytesAsUTF8());
}

juce::String fileWithOnly (const juce::String& key, const juce::String& value)
{
    juce::XmlElement document ("PROPERTIES");
    addValue (document, key, value);
    return textOf (document);
}

// JUCE writes each value on lines of its own between the same head and tail,
// so a file costs that frame once plus what each value adds to it. The frame
// is found from JUCE's own writing rather than spelled out here.
const Measure& frame()
{
    static const Measure measured = []
    {
        juce::XmlElement both ("PROPERTIES");
        addValue (both, "a", "1");
        addValue (both, "b", "2");

        auto once = measureOf (fileWithOnly ("a", "1"));
        once += measureOf (fileWithOnly ("b", "2"));
        once -= measureOf (textOf (both));
        return once;
    }();

    return measured;
}

juce::PropertiesFile::Options neverSavedByJuce (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

GuardedPropertiesFile::GuardedPropertiesFile (const Options& options, KnownSettings knownSettings)
    : GuardedPropertiesFile (options, std::move (knownSettings),
                             RegularFileReader::read (options.getDefaultFile(), static_cast<size_t> (SettingsFileGuard::maximumFileBytes)))
{
}

GuardedPropertiesFile::GuardedPropertiesFile (const Options& options, KnownSettings knownSettings,
                                              const RegularFileReader::Result& read)
    : juce::PropertiesFile (juce::File(), neverSavedByJuce (options)),
      file (options.getDefaultFile()),
      savingOptions (options),
      known (std::move (knownSettings))
{
    if (read.outcome == RegularFileReader::Outcome::missing)
    {
        readWhole = true;
    }
    else if (read.wasRead())
    {
        if (const auto document = SettingsFileGuard::parse (read.bytes.getData(), read.bytes.getSize()))
        {
            takeValuesFrom (*document);
            readWhole = true;
        }
    }

    kept = currentValues();
}

// As JUCE's properties file takes them from its XML form: each element it
// names VALUE (in any case) with a name, whose value is its first child as
// one line of XML or else its val attribute. A later value of a name
// replaces an earlier one. Nothing is heard as a change.
void GuardedPropertiesFile::takeValuesFrom (const juce::XmlElement& document)
{
    const juce::ScopedLock lock (getLock());

    // Compared here rather than by JUCE's tag lookup, which takes any case
    // too but stops a debug build at every name not in capitals.
    for (auto* element : document.getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("VALUE"))
            continue;

        const auto name = element->getStringAttribute ("name");

        if (name.isNotEmpty())
            getAllProperties().set (name, element->getFirstChildElement() != nullptr
                                              ? element->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                              : element->getStringAttribute ("val"));
    }
}

GuardedPropertiesFile::~GuardedPropertiesFile()
{
    saveIfNeeded();
    saveTimer.stopTimer();
}

bool GuardedPropertiesFile::save()
{
    const juce::ScopedLock lock (getLock());
    saveTimer.stopTimer();

    // Both settings files are XML; no other format is ever written here.
    jassert (savingOptions.storageFormat == storeAsXML);

    if (savingOptions.doNotSave || file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    std::unique_ptr<juce::InterProcessLock::ScopedLockType> processLock;

    if (auto* sharedLock = savingOptions.processLock)
    {
        processLock = std::make_unique<juce::InterProcessLock::ScopedLockType> (*sharedLock);

        if (! processLock->isLocked())
            return false;
    }

    const auto text = writtenText();

    if (! WholeFileWriter::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;

    setNeedsToBeSaved (false);
    return true;
}

bool GuardedPropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock lock (getLock());
    return ! needsToBeSaved() || save();
}

GuardedPropertiesFile::Values GuardedPropertiesFile::currentValues() const
{
    const juce::ScopedLock lock (getLock());
    const auto& all = const_cast<GuardedPropertiesFile*> (this)->getAllProperties();
    Values values;

    for (int i = 0; i < all.size(); ++i)
        values[all.getAllKeys()[i]] = all.getAllValues()[i];

    return values;
}

juce::String GuardedPropertiesFile::writtenText() const
{
    const juce::ScopedLock lock (getLock());
    const auto& all = const_cast<GuardedPropertiesFile*> (this)->getAllProperties();
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < all.size(); ++i)
        addValue (document, all.getAllKeys()[i], all.getAllValues()[i]);

    return textOf (document);
}

// A value just set goes back to what it was; any other goes.
void GuardedPropertiesFile::putBack (const juce::String& key, const Values& before)
{
    const auto previous = before.find (key);

    if (previous != before.end() && previous->second != getValue (key))
        setValue (key, previous->second);
    else
        removeValue (key);
}

juce::StringArray GuardedPropertiesFile::keepOnlyWhatReadsBack()
{
    const juce::ScopedLock lock (getLock());
    const juce::ScopedValueSetter<bool> lookingNow (looking, true);
    auto dropped = keepOnlyWhatReadsBack (Values());
    kept = currentValues();
    return dropped;
}

juce::StringArray GuardedPropertiesFile::keepOnlyWhatReadsBack (const Values& before)
{
    juce::StringArray dropped;
    const auto justSet = [&before] (const juce::String& key, const juce::String& value)
    {
        const auto previous = before.find (key);
        return previous == before.end() || previous->second != value;
    };

    // Values that no reader (JUCE's save among them) can take. Only these
    // are handed to the parser below.
    for (const auto& [key, value] : currentValues())
    {
        if (SettingsFileGuard::refusesValue (value) || ! known.accepts (key, value))
        {
            putBack (key, before);
            dropped.add (key);
        }
    }

    const auto refusedAsWritten = [this]
    {
        const auto text = writtenText();
        return SettingsFileGuard::refuses (text.toRawUTF8(), text.getNumBytesAsUTF8());
    };

    if (! refusedAsWritten())
        return dropped;

    // Over a cap. What each value adds to the file is measured alone, so that
    // the values to go are chosen without writing the whole file again for
    // each; a value that a file of its own could not hold goes first.
    enum class Group
    {
        unknownJustSet,
        unknown,
        known
    };

    struct Candidate
    {
        juce::String key;
        Measure adds;
        Group group;
        int rank;
    };

    const auto addsToFile = [] (const juce::String& text)
    {
        auto adds = measureOf (text);
        adds -= frame();
        return adds;
    };

    std::vector<Candidate> candidates;
    auto total = frame();

    for (const auto& [key, value] : currentValues())
    {
        const auto text = fileWithOnly (key, value);

        if (SettingsFileGuard::refuses (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        {
            putBack (key, before);
            dropped.add (key);

            // One that went back to what it was stays, as it was.
            if (containsKey (key))
                total += addsToFile (fileWithOnly (key, getValue (key)));

            continue;
        }

        const auto rank = known.rankOf (key);
        const auto group = rank >= 0 ? Group::known : (justSet (key, value) ? Group::unknownJustSet : Group::unknown);
        candidates.push_back ({ key, addsToFile (text), group, rank });
        total += candidates.back().adds;
    }

    // Among unknown keys, largest first; among the program's own, those
    // ranked last first. Keys are unique, so the order is total.
    std::sort (candidates.begin(), candidates.end(), [] (const Candidate& a, const Candidate& b)
    {
        if (a.group != b.group)
            return a.group < b.group;

        if (a.rank != b.rank)
            return a.rank > b.rank;

        if (a.adds.bytes != b.adds.bytes)
            return a.adds.bytes > b.adds.bytes;

        return a.key < b.key;
    });

    size_t next = 0;
    const auto dropNext = [&]
    {
        const auto& candidate = candidates[next++];
        total -= candidate.adds;
        putBack (candidate.key, before);
        dropped.add (candidate.key);

        if (containsKey (candidate.key))
            total += addsToFile (fileWithOnly (candidate.key, getValue (candidate.key)));
    };

    while (total.isOverACap() && next < candidates.size())
        dropNext();

    // What is measured alone may differ from the whole by a few bytes.
    while (next < candidates.size() && refusedAsWritten())
        dropNext();

    if (refusedAsWritten())
    {
        dropped.addArray (getAllProperties().getAllKeys());
        clear();
    }

    dropped.removeDuplicates (false);
    return dropped;
}

void GuardedPropertiesFile::propertyChanged()
{
    // Changes made while looking are heard once, when the look is done.
    if (looking)
        return;

    {
        const juce::ScopedLock lock (getLock());
        const juce::ScopedValueSetter<bool> lookingNow (looking, true);
        const auto before = kept;
        const auto dropped = keepOnlyWhatReadsBack (before);
        const auto now = currentValues();

        const auto lostFromFile = std::any_of (dropped.begin(), dropped.end(), [&] (const juce::String& key)
        {
            return before.count (key) != 0 && now.count (key) == 0;
        });

        // What the file holds is kept beside it before anything can be
        // saved without it. Where no copy can be made, the change is not
        // taken: the set goes back to what it was, which the file holds.
        if (lostFromFile && ! SettingsFileKeeper::copyAside (file))
        {
            clear();

            for (const auto& [key, value] : before)
                setValue (key, value);

            return;
        }

        kept = now;
    }

    juce::PropertiesFile::propertyChanged();

    if (savingOptions.millisecondsBeforeSaving > 0)
        saveTimer.startTimer (savingOptions.millisecondsBeforeSaving);
    else if (savingOptions.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}
