#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tervane::updater
{
/**
    A buffered output stream on a file that it creates itself: the file must not exist
    yet, a symbolic link in its place is never followed, and it is created with mode
    0600. A downloaded installer is written through it, so the download can never be
    redirected into another file or appended to an old one.
*/
class ExclusiveFileOutputStream : public juce::OutputStream
{
public:
    ExclusiveFileOutputStream (const juce::File& fileToCreate, size_t bufferSize);
    ~ExclusiveFileOutputStream() override;

    /** False when the file could not be created. */
    bool openedOk() const noexcept { return fd >= 0; }

    /** True once any write has failed; the file is then incomplete. */
    bool hasFailed() const noexcept { return failed; }

    /** Writes out the buffer and closes the file; false if anything failed. */
    bool close();

    void flush() override;
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeOut (const char* data, size_t numBytes);

    int fd = -1;
    bool failed = false;
    juce::int64 position = 0;
    std::vector<char> buffer;
    size_t used = 0;

    JUCE_DECLARE_NON_COPYABLE (ExclusiveFileOutputStream)
};

} // namespace tervane::updater
