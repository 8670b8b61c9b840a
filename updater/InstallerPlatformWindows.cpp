#include "updater/InstallerPlatform.h"

#if JUCE_WINDOWS

namespace tervane::updater
{
// Installer signatures on Windows are Authenticode, which this build does not
// check yet: until it does, no installer verifies and none is ever started.
bool InstallerPlatform::verify (const juce::File&)
{
    return false;
}

bool InstallerPlatform::launch (const juce::File&)
{
    return false;
}

void InstallerPlatform::setTrustedKeys (const juce::String&)
{
}

} // namespace tervane::updater

#endif
