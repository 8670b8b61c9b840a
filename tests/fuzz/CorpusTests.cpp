/*
 * Replays stored input files through the parser oracles as ordinary tests. Each test names a
 * corpus folder and wraps one oracle; checkCorpus loads the files and expects the empty string
 * that means success. The processor is shared by the files of a folder, so each input meets the
 * state left by the one before.
 */
#include "ParserOracles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Oracle = std::function<juce::String (const juce::MemoryBlock&)>;

/** Feeds every file of one corpus folder through the fuzz target's oracle. */
void checkCorpus (const char* kind, const Oracle& oracle)
{
    const auto folder = juce::File (ORVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus").getChildFile (kind);
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    // Without this an empty or misplaced folder would pass, as the loop would have nothing to
    // check.
    ASSERT_FALSE (files.isEmpty()) << folder.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
        EXPECT_EQ (oracle (data), juce::String()) << kind << "/" << file.getFileName();
    }
}

class CorpusTest : public ::testing::Test
{
protected:
    // Declared first, so JUCE is running before the processor is built and shuts down after it is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<OrvelAudioProcessor> processor = std::make_unique<OrvelAudioProcessor>();
};
} // namespace

TEST_F (CorpusTest, StateBlobsKeepTheirPromises)
{
    checkCorpus ("state", [this] (const juce::MemoryBlock& data)
                 { return ParserOracles::checkStateBlob (*processor, data.getData(), data.getSize()); });
}

TEST_F (CorpusTest, PresetFilesKeepTheirPromises)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    checkCorpus ("preset", [&] (const juce::MemoryBlock& data)
                 { return ParserOracles::checkPresetFile (*processor, folder.getFile(), data.getData(), data.getSize()); });

    folder.getFile().deleteRecursively();
}

TEST_F (CorpusTest, UpdateDocumentsKeepTheirPromises)
{
    checkCorpus ("update", [] (const juce::MemoryBlock& data)
                 { return ParserOracles::checkUpdateDocument (data.getData(), data.getSize()); });
}
