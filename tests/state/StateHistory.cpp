/*
 * Checks a recorded history of state calls made on several threads against a one-call-at-a-time
 * model of the processor, and builds and reads the state bytes those calls use. Search takes the
 * calls that ran, works out from their begin and end ticks which calls must come before which, and
 * walks depth first through every order that keeps those constraints, running each call through
 * step on a copy of Model. A save or preset save whose observed state the model does not give at
 * that point cuts that branch off. The walk succeeds once every call is placed and the final live
 * state matches the model; otherwise it reports the deepest order it reached and why that order
 * broke. bytesOf writes the blob for each BlobKind, readState reads saves and preset files back
 * into Observed, and describe turns calls, states and histories into report text.
 */
#include "StateHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>

namespace state_history
{
namespace
{
// The range the model keeps rates in: every rate from a call passes through clampRate, so a 400 Hz
// restore sets 700 Hz and a 50,000 Hz host rate sets 36,000 Hz.
constexpr float lowestRate = 700.0f;
constexpr float highestRate = 36000.0f;

// The parameter keeps its value as a float on a skewed normalised range, so a
// rate comes back a little off; the rates that histories use lie far apart.
constexpr float rateTolerance = 1.0f;

float clampRate (float rate) { return std::clamp (rate, lowestRate, highestRate); }

// Within 1 Hz either way counts as the same rate, e.g. 1999.4 and 2000.
bool sameRate (float a, float b) { return std::abs (a - b) <= rateTolerance; }

struct PresetValues
{
    bool dirty = false;
    std::string name;

    bool operator== (const PresetValues& other) const { return dirty == other.dirty && name == other.name; }
};

// What one gesture changed, so that undo can go back to the from values and redo forward to the to
// values.
struct UndoStep
{
    float fromRate = 0.0f;
    PresetValues before;
    float toRate = 0.0f;
    PresetValues after;
};

// The processor as the calls should leave it, one call at a time.
struct Model
{
    float rate = highestRate;
    PresetValues preset { false, "Default Preset" };
    std::vector<UndoStep> steps;
    size_t done = 0; // steps that are done; the rest can be redone

    // Two models with the same key behave the same from here on. Rates are rounded to whole hertz;
    // the key also holds the preset, how many steps are done and every step, since undo and redo
    // depend on all of them.
    std::string key() const
    {
        std::ostringstream out;
        out << std::lround (rate) << '|' << preset.dirty << preset.name << '|' << done;

        for (const auto& step : steps)
            out << '|' << std::lround (step.fromRate) << step.before.dirty << step.before.name
                << '>' << std::lround (step.toRate) << step.after.dirty << step.after.name;

        return out.str();
    }
};

// What a blob or a preset file sets: nothing, or its usable rate and its
// preset state together.
struct Restored
{
    bool restoresSomething = false;
    std::optional<float> rate;
    std::optional<PresetValues> preset;
};

Restored restoredBy (const Call& call)
{
    // A preset load sets both halves, always clean, with the file's rate clamped.
    if (call.kind == CallKind::presetLoad)
        return { true, clampRate (call.rate), PresetValues { false, call.name } };

    switch (call.blob)
    {
        case BlobKind::wholeState:
        case BlobKind::textBetweenElements:
            return { true, clampRate (call.rate), PresetValues { call.dirty, call.name } };
        // The preset state is set and the rate stays as it was.
        case BlobKind::withoutRate:
        case BlobKind::nanRate:
            return { true, std::nullopt, PresetValues { call.dirty, call.name } };
        // Only the rate is set; the preset state stays as it was.
        case BlobKind::withoutPresetTree:
            return { true, clampRate (call.rate), std::nullopt };
        // These restore nothing: the empty Restored returned below leaves the model untouched in
        // apply.
        case BlobKind::zeroLength:
        case BlobKind::notXml:
        case BlobKind::onlyParameterState:
        case BlobKind::otherRoot:
            break;
    }

    return {};
}

// Each half is set only when it has a value, so a blob without a rate keeps the model's rate.
void apply (Model& model, const Restored& restored)
{
    if (restored.rate.has_value())
        model.rate = *restored.rate;

    if (restored.preset.has_value())
        model.preset = *restored.preset;
}

std::string describeState (float rate, const PresetValues& preset)
{
    return describe (Observed { true, rate, preset.dirty, preset.name });
}

bool matches (const Observed& observed, const Model& model)
{
    // A rate the processor wrote itself must be the live one, never one the
    // parameter could not hold.
    const auto rate = observed.givenBack ? clampRate (observed.rate) : observed.rate;
    // A host blob of 400 Hz handed back byte for byte counts as 700 Hz, the rate its restore set;
    // a 400 Hz the processor wrote itself stays 400 and fails against a live 700.
    return observed.wholeState && sameRate (rate, model.rate) && observed.dirty == model.preset.dirty
           && observed.name == model.preset.name;
}

// Runs one call on the model; false, with the reason, when what the call
// observed is not what the model gives at that point.
bool step (Model& model, const Record& record, std::string& why)
{
    const auto& call = record.call;

    switch (call.kind)
    {
        case CallKind::restore:
            apply (model, restoredBy (call));
            return true;

        case CallKind::hostRate:
            model.rate = clampRate (call.rate);
            return true;

        // A save changes nothing; it passes only when it returned a whole state that equals the
        // model now, and one that returned nothing fails.
        case CallKind::save:
            if (record.observed.has_value() && matches (*record.observed, model))
                return true;

            why = "it returned " + (record.observed.has_value() ? describe (*record.observed) : std::string ("nothing"))
                  + ", the model has " + describeState (model.rate, model.preset);
            return false;

        // A load also clears the undo history, so an undo after it has nothing to undo.
        case CallKind::presetLoad:
            apply (model, restoredBy (call));
            model.steps.clear();
            model.done = 0;
            return true;

        case CallKind::presetSave:
        {
            // The file should hold the live rate under the save's own name, clean; a Model with no
            // steps lets matches compare it.
            const auto wrote = Model { model.rate, PresetValues { false, call.name }, {}, 0 };

            // A failed write is explained by no order.
            if (! record.error.empty())
            {
                why = "it failed: " + record.error;
                return false;
            }

            if (! record.observed.has_value() || ! matches (*record.observed, wrote))
            {
                why = "it wrote " + (record.observed.has_value() ? describe (*record.observed) : std::string ("nothing"))
                      + ", the model has " + describeState (wrote.rate, wrote.preset);
                return false;
            }

            // Only a write that matched makes the live preset clean under its new name and drops
            // the undo history.
            model.preset = wrote.preset;
            model.steps.clear();
            model.done = 0;
            return true;
        }

        // A new gesture drops the steps that could still be redone: with three steps and one done,
        // the steps shrink to one, the gesture is pushed, and two are done. Its from rate is the
        // one recorded when the processor ran it, not the model's.
        case CallKind::gesture:
        {
            const auto before = model.preset;
            model.rate = clampRate (call.rate);
            model.preset.dirty = true;
            model.steps.resize (model.done);
            model.steps.push_back ({ record.gestureFrom, before, model.rate, model.preset });
            model.done = model.steps.size();
            return true;
        }

        // Undo with nothing done changes nothing.
        case CallKind::undo:
            if (model.done > 0)
            {
                const auto& undone = model.steps[--model.done];
                model.rate = clampRate (undone.fromRate);
                model.preset = undone.before;
            }
            return true;

        case CallKind::redo:
            if (model.done < model.steps.size())
            {
                const auto& redone = model.steps[model.done++];
                // toRate was clamped when the step was stored, so it is used as it is.
                model.rate = redone.toRate;
                model.preset = redone.after;
            }
            return true;

        case CallKind::pumpMessages:
            return true;
    }

    return true;
}

// A depth-first walk through the orders that respect real time; a state
// already reached with the same calls done is not walked again.
class Search
{
public:
    // Only calls that ran and are not pumps take part; calls holds their indices into
    // history.calls.
    explicit Search (const History& historyToCheck) : history (historyToCheck)
    {
        for (size_t i = 0; i < history.calls.size(); ++i)
            if (history.calls[i].ran && history.calls[i].call.kind != CallKind::pumpMessages)
                calls.push_back (i);

        before.assign (calls.size(), 0);

        // before[b] gets bit a when a returned before b began: with a at [0..1] and b at [2..3], b
        // must follow a; calls at [0..3] and [1..2] overlap and constrain neither.
        for (size_t a = 0; a < calls.size(); ++a)
            for (size_t b = 0; b < calls.size(); ++b)
                if (history.calls[calls[a]].ended < history.calls[calls[b]].began)
                    before[b] |= std::uint64_t { 1 } << a;
    }

    Verdict run()
    {
        // Each set of calls is a 64-bit mask, so no more calls fit.
        if (calls.size() > 64)
            return { false, "too many calls to check" };

        // The walk starts from a fresh Model: 36,000 Hz, clean "Default Preset", no steps.
        if (walk (0, Model {}))
            return { true, {} };

        std::ostringstream out;
        out << "The closest order:";

        for (const auto index : closestOrder)
            out << " #" << index + 1;

        out << "\n  " << closestWhy;
        return { false, out.str() };
    }

private:
    bool walk (std::uint64_t done, const Model& model)
    {
        // One bit per call; a shift by 64 is undefined, so the full mask is written out for 64
        // calls.
        const auto all = calls.size() == 64 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << calls.size()) - 1;

        if (done == all)
        {
            if (matches (history.final, model))
                return true;

            // A depth of one more than the call count ranks a wrong final state above any failure
            // on the way.
            note (calls.size() + 1, "after every call the live state is " + describe (history.final) + ", the model has "
                                        + describeState (model.rate, model.preset));
            return false;
        }

        // The same calls done and the same model have the same futures, so a state reached a
        // second time is cut at once.
        if (! visited.insert (std::to_string (done) + '#' + model.key()).second)
            return false;

        for (size_t i = 0; i < calls.size(); ++i)
        {
            const auto bit = std::uint64_t { 1 } << i;

            // A call is next only if it is not done yet and every call that returned before it
            // began is done.
            if ((done & bit) != 0 || (before[i] & ~done) != 0)
                continue;

            // A copy, so that each branch starts from the same model.
            auto next = model;
            std::string why;
            // order is the path being walked, kept for the report and popped on the way back.
            order.push_back (calls[i]);

            if (step (next, history.calls[calls[i]], why))
            {
                if (walk (done | bit, next))
                    return true;
            }
            else
            {
                // The depth counts the failing call itself, which is on order at this point.
                note (order.size(), "then #" + std::to_string (calls[i] + 1) + ": " + why);
            }

            order.pop_back();
        }

        return false;
    }

    void note (size_t depth, const std::string& why)
    {
        // Only a deeper failure replaces the one kept; at an equal depth the first one found
        // stays.
        if (depth <= closestDepth)
            return;

        closestDepth = depth;
        closestOrder = order;
        closestWhy = why;
    }

    const History& history;
    std::vector<size_t> calls;         // the history's calls that take part
    std::vector<std::uint64_t> before; // per call, the calls that returned before it began
    std::set<std::string> visited;
    std::vector<size_t> order;
    size_t closestDepth = 0;
    std::vector<size_t> closestOrder;
    std::string closestWhy = "no call can come first";
};

void removeTextElements (juce::XmlElement& root)
{
    root.deleteAllTextElements();

    for (auto* child : root.getChildIterator())
        removeTextElements (*child);
}

// Read the way a restore reads a state: children and properties by name.
Observed readStateXml (const juce::XmlElement* xml)
{
    // A default Observed is no whole state, which is also what a missing tree gives.
    Observed result;

    if (xml == nullptr)
        return result;

    // A tree holds no text, and JUCE's tree reader objects to it.
    auto copy = *xml;
    removeTextElements (copy);
    const auto tree = juce::ValueTree::fromXml (copy);
    const auto vaZe = tree.getChildWithName ("ParameterState").getChildWithName ("VaZeTree");
    const auto preset = tree.getChildWithName ("InternalState").getChildWithName ("PresetTree");
    const auto rate = static_cast<float> (static_cast<double> (vaZe["rateHz"]));

    // A NaN rate fails isfinite, so a blob with rateHz="nan" reads as no whole state.
    result.wholeState = vaZe.hasProperty ("version") && vaZe.hasProperty ("rateHz") && std::isfinite (rate)
                        && preset.hasProperty ("version") && preset.hasProperty ("isPresetDirty") && preset.hasProperty ("presetName");
    result.rate = rate;
    result.dirty = preset["isPresetDirty"];
    result.name = preset["presetName"].toString().toStdString();
    return result;
}

// Text that does not parse gives an empty block.
juce::MemoryBlock wrap (const std::string& text)
{
    juce::MemoryBlock blob;

    if (const auto xml = juce::parseXML (text))
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    return blob;
}

// JUCE's binary wrapping around the text as it is, so that what it holds
// between elements survives.
juce::MemoryBlock wrapVerbatim (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    // The length counts the zero byte written after the text.
    out.writeInt (static_cast<int> (text.size()) + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return blob;
}

std::string rateText (float rate)
{
    // Rounded to whole hertz: 1234.567 reads as "1235 Hz".
    return std::to_string (std::lround (rate)) + " Hz";
}

std::string presetXml (bool dirty, const std::string& name)
{
    return "<InternalState version=\"1\"><PresetTree version=\"1\" isPresetDirty=\"" + std::string (dirty ? "1" : "0")
           + "\" presetName=\"" + name + "\"/></InternalState>";
}

std::string parameterXml (const std::string& rateAttribute)
{
    return "<ParameterState version=\"1\"><VaZeTree version=\"1\"" + rateAttribute + "/></ParameterState>";
}

std::string rateAttribute (float rate)
{
    // std::to_string writes six decimals, e.g. rateHz="2000.000000".
    return " rateHz=\"" + std::to_string (rate) + "\"";
}
} // namespace

Verdict check (const History& history)
{
    // A stuck history is never explained; what it got stuck on is the reason given.
    if (! history.trouble.empty())
        return { false, history.trouble };

    return Search (history).run();
}

std::string stateXml (float rate, bool dirty, const std::string& name)
{
    // The parameter tree comes first, then the preset tree, both under PLUGINSTATE.
    return "<PLUGINSTATE version=\"1\">" + parameterXml (rateAttribute (rate)) + presetXml (dirty, name) + "</PLUGINSTATE>";
}

juce::MemoryBlock bytesOf (const Call& restore)
{
    switch (restore.blob)
    {
        case BlobKind::wholeState:
            return wrap (stateXml (restore.rate, restore.dirty, restore.name));
        case BlobKind::withoutRate:
            // Empty attribute text: VaZeTree keeps its version but has no rateHz.
            return wrap ("<PLUGINSTATE version=\"1\">" + parameterXml ({}) + presetXml (restore.dirty, restore.name) + "</PLUGINSTATE>");
        case BlobKind::nanRate:
            return wrap ("<PLUGINSTATE version=\"1\">" + parameterXml (" rateHz=\"nan\"") + presetXml (restore.dirty, restore.name)
                         + "</PLUGINSTATE>");
        case BlobKind::textBetweenElements:
            // The letters a to e are the text between elements.
            return wrapVerbatim ("<PLUGINSTATE version=\"1\">a<ParameterState version=\"1\">b<VaZeTree version=\"1\"" + rateAttribute (restore.rate)
                                 + "/>c</ParameterState>d" + presetXml (restore.dirty, restore.name) + "e</PLUGINSTATE>");
        case BlobKind::zeroLength:
            return {};
        case BlobKind::notXml:
        {
            // Raw bytes with no binary header around them.
            const std::string bytes = "\x01\x02 these bytes are no XML <at all";
            return juce::MemoryBlock (bytes.data(), bytes.size());
        }
        case BlobKind::onlyParameterState:
            return wrap ("<PLUGINSTATE version=\"1\">" + parameterXml (rateAttribute (restore.rate)) + "</PLUGINSTATE>");
        case BlobKind::otherRoot:
            // Well-formed XML whose root is not PLUGINSTATE.
            return wrap ("<Other/>");
        case BlobKind::withoutPresetTree:
            // InternalState is there but empty.
            return wrap ("<PLUGINSTATE version=\"1\">" + parameterXml (rateAttribute (restore.rate))
                         + "<InternalState version=\"1\"/></PLUGINSTATE>");
    }

    return {};
}

Observed readState (const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    return readStateXml (xml.get());
}

Observed readState (const juce::File& presetFile)
{
    // A missing file reads as no whole state, so a preset save that wrote nothing fails its check.
    if (! presetFile.existsAsFile())
        return {};

    const auto xml = juce::parseXML (presetFile);
    return readStateXml (xml.get());
}

std::string describe (const Observed& observed)
{
    if (! observed.wholeState)
        return "no whole state";

    // E.g. 2000 Hz dirty "B" from a given-back blob reads: 2000 Hz dirty "B" (a restore's own
    // bytes).
    return rateText (observed.rate) + (observed.dirty ? " dirty \"" : " clean \"") + observed.name + "\""
           + (observed.givenBack ? " (a restore's own bytes)" : "");
}

std::string describe (const Call& call)
{
    const auto blobText = [&]() -> std::string
    {
        const auto preset = std::string (call.dirty ? " dirty \"" : " clean \"") + call.name + "\"";

        switch (call.blob)
        {
            case BlobKind::wholeState: return rateText (call.rate) + preset;
            case BlobKind::withoutRate: return "a state without a rate," + preset;
            case BlobKind::nanRate: return "a state whose rate is NaN," + preset;
            case BlobKind::textBetweenElements: return "a state with text between its elements, " + rateText (call.rate) + preset;
            case BlobKind::zeroLength: return "a zero-length blob";
            case BlobKind::notXml: return "bytes that are not XML";
            case BlobKind::onlyParameterState: return "a PLUGINSTATE with only a ParameterState (" + rateText (call.rate) + ")";
            case BlobKind::otherRoot: return "<Other/>";
            case BlobKind::withoutPresetTree: return "a state without a preset tree, " + rateText (call.rate);
        }

        return {};
    };

    switch (call.kind)
    {
        case CallKind::restore: return "restore " + blobText();
        case CallKind::hostRate: return "host sets the rate to " + rateText (call.rate);
        case CallKind::save: return "save";
        case CallKind::presetLoad: return "load preset \"" + call.name + "\" (" + rateText (call.rate) + ")";
        case CallKind::presetSave: return "save user preset \"" + call.name + "\"";
        case CallKind::gesture: return "knob gesture to " + rateText (call.rate);
        case CallKind::undo: return "undo";
        case CallKind::redo: return "redo";
        case CallKind::pumpMessages: return "run posted messages";
    }

    return {};
}

std::string describe (const History& history)
{
    std::ostringstream out;

    for (size_t i = 0; i < history.calls.size(); ++i)
    {
        const auto& record = history.calls[i];
        // E.g. "  #2 H1 [1..-1] " for a call on the first host thread that began at tick 1 and
        // never returned.
        out << "  #" << i + 1 << ' ' << record.thread << " [" << record.began << ".." << record.ended << "] ";

        if (! record.note.empty())
            out << "(" << record.note << ") ";

        out << describe (record.call);

        // In a history that finished, a call that did not run was held at a point never reached;
        // in a stuck one the history stopped before it.
        if (! record.ran)
            out << (history.trouble.empty() ? ": never ran, its point was not reached" : ": not made, the history stopped first");
        else if (record.ended < 0)
            out << ": never returned";
        else if (record.call.kind == CallKind::gesture)
            out << " from " << rateText (record.gestureFrom);

        if (! record.error.empty())
            out << ": failed, " << record.error;
        else if (record.observed.has_value())
            out << (record.call.kind == CallKind::save ? " -> returned " : " -> wrote ") << describe (*record.observed);

        out << '\n';
    }

    // A finished history ends with its final live state; a stuck one ends with what it got stuck
    // on.
    if (history.trouble.empty())
        out << "  once every message ran: " << describe (history.final) << '\n';
    else
        out << "  stuck: " << history.trouble << '\n';

    return out.str();
}
} // namespace state_history
