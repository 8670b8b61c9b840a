/*
 * Collects written bytes in a memory buffer and passes them to a file descriptor that is opened
 * only if the file did not exist. The first failed write sets a flag that stays set, and later
 * writes are refused. The outcome is known only after close(), which writes out the rest.
 */
#include "updater/ExclusiveFileOutputStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tervane::updater
{
ExclusiveFileOutputStream::ExclusiveFileOutputStream (const juce::File& fileToCreate, size_t bufferSize)
    : buffer (juce::jmax ((size_t) 1, bufferSize))
{
    // O_EXCL also refuses a symbolic link at the path, whatever it points to.
#if JUCE_WINDOWS
    fd = ::_wopen (fileToCreate.getFullPathName().toWideCharPointer(),
                   _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
#else
    fd = ::open (fileToCreate.getFullPathName().toRawUTF8(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 S_IRUSR | S_IWUSR);
#endif
}

ExclusiveFileOutputStream::~ExclusiveFileOutputStream()
{
    // The result is lost here, so a caller that needs it calls close() first; this second call
    // then finds fd at -1 and does nothing.
    close();
}

bool ExclusiveFileOutputStream::write (const void* data, size_t numBytes)
{
    if (fd < 0 || failed)
        return false;

    auto* bytes = static_cast<const char*> (data);

    if (used + numBytes > buffer.size())
    {
        flush();

        if (failed)
            return false;

        // flush() has emptied the buffer, so a block at least as large as the buffer goes straight
        // to the file, in order: with 32768 bytes of buffer, a 65536-byte block skips it.
        if (numBytes >= buffer.size())
        {
            if (! writeOut (bytes, numBytes))
                return false;

            position += (juce::int64) numBytes;
            return true;
        }
    }

    std::copy (bytes, bytes + numBytes, buffer.data() + used);
    used += numBytes;
    position += (juce::int64) numBytes;
    return ! failed;
}

void ExclusiveFileOutputStream::flush()
{
    if (used > 0 && fd >= 0 && ! failed)
        writeOut (buffer.data(), used);

    // Emptied even after a failure: those bytes are dropped, and failed records the loss.
    used = 0;
}

bool ExclusiveFileOutputStream::close()
{
    if (fd < 0)
        return false;

    flush();

    if (::close (fd) != 0)
        failed = true;

    fd = -1;
    return ! failed;
}

bool ExclusiveFileOutputStream::writeOut (const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        // Chunks fit the unsigned int count that Windows' write takes.
        const auto written = ::write (fd, data, (unsigned int) juce::jmin (numBytes, (size_t) 1 << 30));

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            failed = true;
            return false;
        }

        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}

} // namespace tervane::updater
