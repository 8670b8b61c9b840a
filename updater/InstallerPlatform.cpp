/*
 * Decides whether a downloaded installer carries a signature by a trusted key, and starts an
 * installer as an independent process. verify() reads the fixed-size trailer at the end of the
 * file, picks the key it names and checks the signature over the hash of everything before it.
 * launch() forks twice and learns through a pipe whether the program was started. It does not call
 * verify(), so the caller must do that first. The key text is shared state and is guarded by a
 * lock.
 */
#include "updater/InstallerPlatform.h"

// Windows has its own layer in InstallerPlatformWindows.cpp.
#if ! JUCE_WINDOWS

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef ORVEL_UPDATE_TRUSTED_KEYS
#define ORVEL_UPDATE_TRUSTED_KEYS ""
#endif

namespace tervane::updater
{
namespace
{
    using PublicKey = std::array<unsigned char, 32>;
    using Digest = std::array<unsigned char, 32>;

    constexpr char signatureMagic[InstallerPlatform::magicBytes] = { 'O', 'R', 'V', 'E', 'L', 'S', 'I', 'G' };

    juce::CriticalSection& getKeyLock()
    {
        static juce::CriticalSection keyLock;
        return keyLock;
    }

    // Call this only with getKeyLock() held, and keep it held while the reference is used, since
    // setTrustedKeys() may replace the text from another thread.
    juce::String& getKeyText()
    {
        static juce::String keyText { ORVEL_UPDATE_TRUSTED_KEYS };
        return keyText;
    }

    std::vector<PublicKey> parseKeys (const juce::String& text)
    {
        std::vector<PublicKey> keys;

        for (const auto& token : juce::StringArray::fromTokens (text, ",; \t\r\n", ""))
        {
            // Separators in a row give empty tokens, which are skipped quietly; any other token
            // that is not 64 hex digits trips the assertion in debug builds and is left out, so
            // one bad entry does not disable the rest.
            if (token.length() != 64 || ! token.containsOnly ("0123456789abcdefABCDEF"))
            {
                jassert (token.isEmpty()); // not a 32-byte key in hex
                continue;
            }

            PublicKey key;

            // Two digits make one byte: characters 0 and 1 give key[0], characters 62 and 63 give
            // key[31].
            for (size_t i = 0; i < key.size(); ++i)
                key[i] = (unsigned char) token.substring ((int) i * 2, (int) i * 2 + 2).getHexValue32();

            keys.push_back (key);
        }

        return keys;
    }

    bool sha256 (const unsigned char* data, size_t size, Digest& digest)
    {
        unsigned int length = 0;
        return EVP_Digest (data, size, digest.data(), &length, EVP_sha256(), nullptr) == 1
               && length == digest.size();
    }

    bool sha256 (juce::InputStream& in, juce::int64 numBytes, Digest& digest)
    {
        std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), EVP_MD_CTX_free);

        if (context == nullptr || EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) != 1)
            return false;

        juce::HeapBlock<char> chunk (65536);

        while (numBytes > 0)
        {
            const auto wanted = (int) juce::jmin (numBytes, (juce::int64) 65536);
            const auto got = in.read (chunk, wanted);

            if (got != wanted || EVP_DigestUpdate (context.get(), chunk, (size_t) got) != 1)
                return false;

            numBytes -= got;
        }

        unsigned int length = 0;
        return EVP_DigestFinal_ex (context.get(), digest.data(), &length) == 1 && length == digest.size();
    }

    bool verifyEd25519 (const PublicKey& key, const Digest& digest, const unsigned char* signature)
    {
        std::unique_ptr<EVP_PKEY, decltype (&EVP_PKEY_free)> pkey (
            EVP_PKEY_new_raw_public_key (EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
            EVP_PKEY_free);
        std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), EVP_MD_CTX_free);

        // Ed25519 does its own hashing, so OpenSSL wants no digest type here; the signed message
        // is the 32-byte digest itself, not the payload.
        return pkey != nullptr && context != nullptr
               && EVP_DigestVerifyInit (context.get(), nullptr, nullptr, nullptr, pkey.get()) == 1
               && EVP_DigestVerify (context.get(),
                                    signature,
                                    (size_t) InstallerPlatform::signatureBytes,
                                    digest.data(),
                                    digest.size())
                      == 1;
    }

    // Runs in the forked child, so only async-signal-safe calls from here on.
    [[noreturn]] void execDetached (const char* path, char* const* argv, int errorPipe)
    {
        ::setsid();

        // The middle process exits at once, so the installer is adopted by another process and the
        // host has no zombie to collect later; its exit code tells only whether this second fork
        // worked.
        const auto grandchild = ::fork();

        if (grandchild != 0)
            ::_exit (grandchild < 0 ? 1 : 0);

        // Do not hand the host's signal setup or open files on to the installer.
        for (int sig = 1; sig < NSIG; ++sig)
            ::signal (sig, SIG_DFL);

        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

#ifdef SYS_close_range
        if (::syscall (SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
        {
            // Without close_range the descriptors are marked one by one, below a ceiling of 65536,
            // or of 1024 when the limit is unknown. Marking instead of closing keeps errorPipe
            // usable until exec.
            const auto maxFd = ::sysconf (_SC_OPEN_MAX);

            for (int fd = 3; fd < (maxFd > 0 ? (int) juce::jmin (maxFd, (long) 65536) : 1024); ++fd)
                ::fcntl (fd, F_SETFD, FD_CLOEXEC);
        }

        ::execv (path, argv);

        const int error = errno;
        [[maybe_unused]] const auto written = ::write (errorPipe, &error, sizeof (error));
        ::_exit (127);
    }
} // namespace

bool InstallerPlatform::verify (const juce::File& installer)
{
    const auto keys = []
    {
        const juce::ScopedLock sl (getKeyLock());
        return parseKeys (getKeyText());
    }();

    if (keys.empty())
        return false;

    juce::FileInputStream in (installer);

    if (! in.openedOk())
        return false;

    // The trailer is 8 + 32 + 64 = 104 bytes, so a file of 104 bytes or fewer has no payload and
    // is refused.
    const auto payloadBytes = in.getTotalLength() - trailerBytes;

    if (payloadBytes < 1)
        return false;

    std::array<unsigned char, trailerBytes> trailer;

    if (! in.setPosition (payloadBytes) || in.read (trailer.data(), trailerBytes) != trailerBytes)
        return false;

    if (! std::equal (trailer.begin(), trailer.begin() + magicBytes, signatureMagic))
        return false;

    const auto* keyId = trailer.data() + magicBytes;
    const auto* signature = keyId + keyIdBytes;

    for (const auto& key : keys)
    {
        Digest id;

        if (! sha256 (key.data(), key.size(), id) || ! std::equal (id.begin(), id.end(), keyId))
            continue;

        Digest digest;

        // The first key whose hash equals the key id decides alone; the payload is hashed only
        // now, so a file naming an unknown key costs no full read.
        return in.setPosition (0)
               && sha256 (in, payloadBytes, digest)
               && verifyEd25519 (key, digest, signature);
    }

    return false;
}

bool InstallerPlatform::launch (const juce::File& installer)
{
    const auto path = installer.getFullPathName().toStdString();

    if (path.empty() || ::chmod (path.c_str(), S_IRWXU) != 0)
        return false;

    // The pipe closes unread when exec succeeds; a failed exec writes its errno to it.
    int errorPipe[2];

    if (::pipe2 (errorPipe, O_CLOEXEC) != 0)
        return false;

    // Built before the fork, because the child of a multithreaded process must not allocate
    // memory.
    std::string argument0 = path;
    char* const argv[] = { argument0.data(), nullptr };

    const auto child = ::fork();

    if (child == 0)
        execDetached (path.c_str(), argv, errorPipe[1]);

    ::close (errorPipe[1]);

    if (child < 0)
    {
        ::close (errorPipe[0]);
        return false;
    }

    int status = 0;
    pid_t waited;

    do
        waited = ::waitpid (child, &status, 0);
    while (waited < 0 && errno == EINTR);

    // ECHILD: the host ignores SIGCHLD, so the pipe alone tells the outcome.
    const bool childOk = waited == child ? (WIFEXITED (status) && WEXITSTATUS (status) == 0)
                                         : errno == ECHILD;

    int execError = 0;
    ssize_t got;

    // End of file comes only when each copy of the write end is closed: the parent's above, the
    // middle process's on exit and the installer's on exec.
    do
        got = ::read (errorPipe[0], &execError, sizeof (execError));
    while (got < 0 && errno == EINTR);

    ::close (errorPipe[0]);
    // Both tests are needed: if the second fork fails, nobody writes to the pipe, so got is 0 and
    // only the exit code shows the failure.
    return childOk && got == 0;
}

void InstallerPlatform::setTrustedKeys (const juce::String& hexKeys)
{
    const juce::ScopedLock sl (getKeyLock());
    getKeyText() = hexKeys;
}

} // namespace tervane::updater

#endif
