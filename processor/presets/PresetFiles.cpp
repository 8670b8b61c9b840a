/*
 * Turns presets into JSON text and back, and moves that text to and from disk. Saving runs
 * Preset::toJson, which calls EngineSettings::toJson once per engine, and passes the UTF-8 bytes
 * to replaceFileAtomically; loading makes a size-limited read in readPresetText and then runs
 * Preset::fromJson. Both engine directions walk the same fields table, so a setting's key, kind
 * and nesting agree between writing and reading. A member missing from the JSON leaves the
 * destination's value alone, so whatever the caller put there before loading shows through. The
 * remaining functions locate the presets folder, name a preset's file and list the files in order.
 */
#include "processor/presets/PresetFiles.h"

#include "parsing/SafeParsers.h"
#include "processor/presets/EngineSettingsFields.h"
#include "processor/presets/Preset.h"

#include <algorithm>
#include <cmath>
#include <string>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
using EngineSettingsFields::fields;
using EngineSettingsFields::Kind;

// JUCE's parser turns a \ud83c\udfb8 escape pair into two lone surrogates;
// join them so that names outside the Basic Multilingual Plane survive a reload.
juce::String joinSurrogatePairs (const juce::String& text)
{
    auto isHigh = [] (juce::juce_wchar c)
    { return c >= 0xd800 && c <= 0xdbff; };
    auto isLow = [] (juce::juce_wchar c)
    { return c >= 0xdc00 && c <= 0xdfff; };

    bool hasSurrogate = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        hasSurrogate = hasSurrogate || isHigh (*p) || isLow (*p);

    if (! hasSurrogate)
        return text;

    std::u32string joined;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        // The next character is only peeked at until both halves are known to match; at the end of
        // the text it is 0, which is not a low half. For d83c dfb8 the sum is 0x10000 + (0x3c <<
        // 10) + 0x3b8 = 0x1f3b8. A half without its partner is copied through unchanged.
        if (isHigh (c) && isLow (*p))
            c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);

        joined.push_back ((char32_t) c);
    }

    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (joined.c_str())));
}

/** A number member as var converts it, or false when that is not finite. */
bool readFinite (const juce::var& value, double& result)
{
    const auto number = (double) value;

    // Infinity is refused here, not clamped to the maximum later, and result keeps its old value.
    if (! std::isfinite (number))
        return false;

    result = number;
    return true;
}

// Out-of-range members are clamped into their parameter's range here, before a
// double that no float or int can hold is ever narrowed.
void readNumber (const juce::var& value, float& field, double maximum)
{
    double number;

    if (readFinite (value, number))
        field = (float) juce::jlimit (0.0, maximum, number);
}

// Clamps first and then truncates towards zero: with a maximum of 1, 7 becomes 1, -3 becomes 0 and
// 0.9 becomes 0. A value that is not finite leaves field as it was.
void readIndex (const juce::var& value, int& field, int maximum)
{
    double number;

    if (readFinite (value, number))
        field = (int) juce::jlimit (0.0, (double) maximum, number);
}

// Any JSON type is accepted and converted to text, so a number 5 is read as "5". An absent key
// leaves field unchanged.
void readText (const juce::DynamicObject& object, const juce::Identifier& key, juce::String& field)
{
    if (object.hasProperty (key))
        field = joinSurrogatePairs (object.getProperty (key).toString());
}

bool readPresetText (const juce::File& file, juce::String& text)
{
#if JUCE_WINDOWS
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::MemoryBlock data;
    // Asking for one byte beyond the limit makes a file that grew after the size check show up as
    // too large, without reading all of it.
    in.readIntoMemoryBlock (data, (ssize_t) maxPresetFileBytes + 1);

    if ((juce::int64) data.getSize() > maxPresetFileBytes)
        return false;

    return SafeParsers::decodeUtf8 (data.getData(), data.getSize(), text);
#else
    // Only a regular file of bounded size is read: opening a FIFO or a device,
    // or reading something huge, could stall the audio thread of a program change.
    const auto* path = file.getFullPathName().toRawUTF8();
    struct stat info;

    if (::stat (path, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxPresetFileBytes)
        return false;

    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO has taken the file's place,
    // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
    // descriptor out of programs the process starts.
    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return false;

    // The path may have been swapped between stat and open.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxPresetFileBytes)
    {
        ::close (fd);
        return false;
    }

    // A 100-byte file gets a 101-byte buffer: the loop collects 100 bytes, then the read into the
    // last one returns 0 at end of file. The extra byte also gives an empty file a valid address
    // to read into.
    std::string data ((size_t) info.st_size + 1, '\0');
    size_t total = 0;
    bool ok = true;

    while (total < data.size())
    {
        const auto n = ::read (fd, &data[total], data.size() - total);

        if (n == 0)
            break;

        if (n < 0)
        {
            // A signal arrived before any byte was transferred, so the same read is simply
            // repeated.
            if (errno == EINTR)
                continue;

            ok = false;
            break;
        }

        total += (size_t) n;
    }

    ::close (fd);

    // Filling the spare byte means the file grew while it was read.
    if (! ok || total == data.size())
        return false;

    return SafeParsers::decodeUtf8 (data.data(), total, text);
#endif
}

#if ! JUCE_WINDOWS
// Loops because write() may accept only part of the data; data and size then advance past what was
// taken. Returns false on the first real error, by which time some bytes may already be in the
// file, so the caller has to discard it.
bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        // No progress and no error: trying again could loop for ever.
        if (n == 0)
            return false;

        data += n;
        size -= (size_t) n;
    }

    return true;
}
#endif

// The temporary file sits in the target's own folder so that the final rename normally stays
// within one file system, where rename() can replace the target in one step.
juce::File makeTemporarySibling (const juce::File& target, juce::Random& random)
{
    // Never "*.orvel", so a half-written file is not listed as a preset.
    return target.getSiblingFile (".orvel-save-" + juce::String::toHexString (random.nextInt64()) + ".tmp");
}

/** Writes bytes to a temporary sibling of target and renames it over target,
    so target is either the old file or the complete new one.
*/
bool replaceFileAtomically (const juce::File& target, const char* data, size_t size)
{
    if (! target.getParentDirectory().isDirectory())
        return false;

    juce::Random random;
    random.setSeedRandomly();

#if JUCE_WINDOWS
    // A folder is never replaced, as rename() refuses to on Linux.
    if (target.isDirectory())
        return false;

    const auto temp = makeTemporarySibling (target, random);
    bool ok = false;

    {
        juce::FileOutputStream out (temp);

        if (! out.openedOk())
            return false;

        ok = out.write (data, size);
        // Flushing pushes buffered bytes out, so that a late write error reaches getStatus()
        // before the result is decided. The stream is then closed by the end of this block, ahead
        // of the move.
        out.flush();
        ok = ok && out.getStatus().wasOk();
    }

    ok = ok && temp.replaceFileIn (target);

    if (! ok)
        temp.deleteFile();

    return ok;
#else
    juce::File temp;
    int fd = -1;

    // O_EXCL makes open() fail with EEXIST instead of reusing a file that is already there, and
    // only that error earns another random name. Any other error would most likely repeat, so it
    // ends the save at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temp = makeTemporarySibling (target, random);
        fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd < 0 && errno != EEXIST)
            return false;
    }

    if (fd < 0)
        return false;

    // The data is synced before the rename; otherwise a crash could leave the target's name
    // pointing at contents that never reached the disk.
    bool ok = writeAll (fd, data, size) && ::fsync (fd) == 0;
    // close() stands first so that it runs even when ok is already false; swapping the operands
    // would leak the descriptor after a failed write.
    ok = (::close (fd) == 0) && ok;
    ok = ok && std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        ::unlink (temp.getFullPathName().toRawUTF8());

    return ok;
#endif
}
} // namespace

//==============================================================================
void EngineSettings::toJson (juce::DynamicObject& object, const EngineSettings& settings)
{
    auto octave = std::make_unique<juce::DynamicObject>();

    for (const auto& field : fields)
    {
        // Fields marked inOctave go into the nested object, the others straight into the engine's
        // own.
        auto& target = field.inOctave ? *octave : object;

        switch (field.kind)
        {
            case Kind::flag:
                target.setProperty (field.jsonKey, settings.*field.flag);
                break;
            case Kind::index:
                target.setProperty (field.jsonKey, settings.*field.index);
                break;
            case Kind::number:
                target.setProperty (field.jsonKey, (double) (settings.*field.number));
                break;
        }
    }

    // The var takes over the released pointer and manages it by reference count, so the unique_ptr
    // must let go of it here.
    object.setProperty ("octave", juce::var (octave.release()));
}

void EngineSettings::fromJson (const juce::var& json, EngineSettings& settings)
{
    auto* line = json.getDynamicObject();

    if (line == nullptr)
        return;

    // This var keeps the nested object alive while the raw pointer below is in use. If "octave" is
    // absent or not an object, the pointer is null and the loop skips its fields.
    const auto octaveValue = line->getProperty ("octave");
    auto* octave = octaveValue.getDynamicObject();

    for (const auto& field : fields)
    {
        auto* source = field.inOctave ? octave : line;
        const juce::Identifier key (field.jsonKey);

        if (source == nullptr || ! source->hasProperty (key))
            continue;

        const auto& value = source->getProperty (key);

        switch (field.kind)
        {
            case Kind::flag:
                settings.*field.flag = (bool) value;
                break;
            case Kind::index:
                readIndex (value, settings.*field.index, field.maxIndex);
                break;
            case Kind::number:
                readNumber (value, settings.*field.number, 1.0);
                break;
        }
    }
}

//==============================================================================
juce::String Preset::toJson() const
{
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("device", "Orvel Delay Ombrel Series");
    root->setProperty ("version", "1.0");
    root->setProperty ("name", name);
    root->setProperty ("author", author);
    root->setProperty ("description", description);
    root->setProperty ("routing", routing);
    root->setProperty ("spillover", spillover);
    root->setProperty ("masterLevel", (double) masterLevel);

    auto lineA = std::make_unique<juce::DynamicObject>();
    EngineSettings::toJson (*lineA, engineA);
    root->setProperty ("engineA", juce::var (lineA.release()));

    auto lineB = std::make_unique<juce::DynamicObject>();
    EngineSettings::toJson (*lineB, engineB);
    root->setProperty ("engineB", juce::var (lineB.release()));

    // Written on one line. With 15 decimals, 0.2f goes out as about 0.200000002980232, which
    // narrows back to the same float on loading.
    return juce::JSON::toString (juce::var (root.release()), true, 15);
}

// Both failure returns come before the first assignment, so a false result leaves preset
// untouched. Past that point each member stands alone: one that is missing or not usable is
// skipped and the rest still load.
bool Preset::fromJson (const juce::String& text, Preset& preset)
{
    juce::var parsed;

    if (! SafeParsers::parseJson (text, parsed))
        return false;

    auto* object = parsed.getDynamicObject();

    if (object == nullptr)
        return false;

    readText (*object, "name", preset.name);
    readText (*object, "author", preset.author);
    readText (*object, "description", preset.description);

    if (object->hasProperty ("routing"))
        readIndex (object->getProperty ("routing"), preset.routing, 1);

    if (object->hasProperty ("spillover"))
        preset.spillover = (bool) object->getProperty ("spillover");

    if (object->hasProperty ("masterLevel"))
        readNumber (object->getProperty ("masterLevel"), preset.masterLevel, 2.0);

    if (object->hasProperty ("engineA"))
        EngineSettings::fromJson (object->getProperty ("engineA"), preset.engineA);

    if (object->hasProperty ("engineB"))
        EngineSettings::fromJson (object->getProperty ("engineB"), preset.engineB);

    return true;
}

bool Preset::saveToFile (const juce::File& file) const
{
    const auto text = toJson();
    // The byte count excludes the terminating zero, so none ends up in the file. The text is a
    // named local because the raw pointer is valid only while it lives.
    return replaceFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool Preset::loadFromFile (const juce::File& file, Preset& preset)
{
    juce::String text;
    return readPresetText (file, text) && fromJson (text, preset);
}

//==============================================================================
juce::File getPresetsFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Kesta Effects")
                            .getChildFile ("Orvel Delay")
                            .getChildFile ("Presets");

    // Missing parent folders are created too. If creation fails the path is still returned, and a
    // later save then returns false at its parent folder check.
    if (! folder.exists())
        folder.createDirectory();

    return folder;
}

juce::File getPresetFileForName (const juce::String& presetName)
{
    // With separators gone and the extension appended, "." and ".." are plain
    // file names too. Backslashes go as well: files move between platforms.
#if JUCE_WINDOWS
    // Nor can a Windows file name hold these, or any control character.
    auto name = presetName.replaceCharacters ("/\\<>:\"|?*", "_________");

    // Each replacement swaps one character for one, so the length and the index stay valid during
    // the loop.
    for (int i = 0; i < name.length(); ++i)
        if (name[i] < 32)
            name = name.replaceSection (i, 1, "_");

    const auto fileName = name + ".orvel";
#else
    // "Dub/Wide" becomes "Dub_Wide.orvel" and ".." becomes "...orvel". Different names can share a
    // file: "Dub_Wide" leads to the same one as "Dub/Wide".
    const auto fileName = presetName.replaceCharacters ("/\\", "__") + ".orvel";
#endif

    // Not getChildFile: it reads a name starting with '~' as a home folder.
    return juce::File (getPresetsFolder().getFullPathName() + juce::File::getSeparatorString() + fileName);
}

juce::Array<juce::File> getUserPresetFiles()
{
    auto files = getPresetsFolder().findChildFiles (juce::File::findFiles, false, "*.orvel");

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               {
        const auto nameA = a.getFileName(), nameB = b.getFileName();
        const auto order = nameA.compareIgnoreCase (nameB);
        // Names that differ only in case, such as "Lead.orvel" and "lead.orvel", tie in the first
        // comparison. The case-sensitive one settles them; without it their order could depend on
        // how the folder was listed.
        return order != 0 ? order < 0 : nameA.compare (nameB) < 0; });

    return files;
}
