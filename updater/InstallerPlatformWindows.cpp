#include "updater/InstallerPlatform.h"

#if JUCE_WINDOWS

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

namespace tervane::updater
{
bool InstallerPlatform::verify (const juce::File& installer)
{
    const auto path = installer.getFullPathName();

    WINTRUST_FILE_INFO file {};
    file.cbStruct = sizeof (file);
    file.pcwszFilePath = path.toWideCharPointer();

    WINTRUST_DATA data {};
    data.cbStruct = sizeof (data);
    data.dwUIChoice = WTD_UI_NONE;
    // As Microsoft's own example for a signed file: no revocation check, so an
    // update does not depend on reaching a revocation server.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;

    // No window: the check runs on the worker thread and must never wait for a user.
    const auto noWindow = static_cast<HWND> (INVALID_HANDLE_VALUE);
    const auto result = ::WinVerifyTrust (noWindow, &action, &data);

    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust (noWindow, &action, &data);

    return result == ERROR_SUCCESS;
}

bool InstallerPlatform::launch (const juce::File& installer)
{
    // The shell's default action on the file itself; the path is never part of a
    // command line.
    return installer.startAsProcess ({});
}

void InstallerPlatform::setTrustedKeys (const juce::String&)
{
}

} // namespace tervane::updater

#endif
