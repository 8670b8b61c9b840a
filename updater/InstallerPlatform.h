#pragma once

#include <juce_core/juce_core.h>

namespace tervane::updater
{
/**
    The platform services the installer download needs: checking a downloaded
    installer's signature and starting it. One interface, with a layer for each
    platform chosen at build time.

    On Windows (InstallerPlatformWindows.cpp) the installer is an Authenticode-signed
    program: the system's trust verification (WinVerifyTrust, generic verify action,
    no user interface, no revocation check) decides, trusting what the system's
    certificate stores trust, and the verified file is opened through the shell's
    default action.

    On Linux (InstallerPlatform.cpp) an installer carries its signature appended: the
    payload, then the 8 bytes "ORVELSIG", then a 32-byte key id (the SHA-256 of the
    signer's raw Ed25519 public key), then the 64-byte Ed25519 signature of the
    payload's SHA-256 digest. Only keys in the trusted list verify; the list comes from
    the build setting ORVEL_UPDATE_TRUSTED_KEYS (raw public keys in hex, separated by
    commas, semicolons or spaces). With no trusted key, nothing verifies.
*/
struct InstallerPlatform
{
    static constexpr int magicBytes = 8;
    static constexpr int keyIdBytes = 32;
    static constexpr int signatureBytes = 64;
    static constexpr int trailerBytes = magicBytes + keyIdBytes + signatureBytes;

    /** Windows: true when the system's trust verification of the file succeeds.
        Linux: true when the file ends in a valid signature by a trusted key over a
        payload of at least one byte. */
    static bool verify (const juce::File& installer);

    /** Windows: opens the file through the shell's default action with no parameters.
        Linux: makes the file executable by its owner only and starts it directly,
        without a shell and without arguments, detached from this process.
        False if it could not be started. */
    static bool launch (const juce::File& installer);

    /** Linux: replaces the built-in trusted keys (same text form as the build setting).
        Windows: does nothing, as trust comes from the system's certificate stores.
        The program never calls this; tests use it to trust a key made at test time. */
    static void setTrustedKeys (const juce::String& hexKeys);

    InstallerPlatform() = delete;
};

} // namespace tervane::updater
