/*
 * Saves by asking the processor for its state and writing those bytes whole; loads by reading a
 * bounded regular file and handing its bytes to the processor.
 */
#include "core/StateFile.h"

#include "core/files/RegularFileReader.h"
#include "core/files/WholeFileWriter.h"

bool StateFile::save (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    return WholeFileWriter::write (file, data);
}

bool StateFile::load (juce::AudioProcessor& processor, const juce::File& file)
{
    const auto result = RegularFileReader::read (file, maximumBytes);

    if (! result.wasRead())
        return false;

    processor.setStateInformation (result.bytes.getData(), static_cast<int> (result.bytes.getSize()));
    return true;
}
