/*
 * Tests the preset record as JSON text and as a file on disk, including bad input, failed writes
 * and the choice of file names. The text tests call toJson and fromJson directly, while the file
 * tests build on TempHomeTest and go through saveToFile, loadFromFile and the folder helpers. Odd
 * member values are converted, clamped or ignored, but text that is malformed, too large or too
 * deeply nested is refused whole. A failed load must leave the caller's record alone and a failed
 * save must leave the old file, so those tests plant known content first and look for it
 * afterwards.
 */
#include "TempHome.h"

#include "processor/presets/Preset.h"
#include "processor/presets/PresetFiles.h"

#if ! JUCE_WINDOWS
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#include <string>
#include <thread>

namespace
{
// The result of the read is not checked: a file that cannot be read gives an empty string, which
// then fails the caller's comparison.
juce::String readBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString();
}

// Starts from a default record, so members missing from the text show up as defaults. A wrong
// result is reported without stopping the test, and the record is returned either way.
Preset loadedFrom (const juce::String& text, bool expectedResult = true)
{
    Preset preset;
    EXPECT_EQ (Preset::fromJson (text, preset), expectedResult) << text;
    return preset;
}

/** A record with every field away from its default. */
Preset unusualPreset()
{
    Preset p;
    // A hex escape swallows every hex digit after it, so \x89 written directly before the c of
    // "cho" would be read as \x89c. Splitting the literal ends the escape. The quote and the
    // backslash in the name need escaping in JSON and care in a file name.
    p.name = juce::String (juce::CharPointer_UTF8 ("\xc3\x89"
                                                   "cho \"\\ Gr\xc3\xbc"
                                                   "n 日本 \xf0\x9f\x8e\xb8"));
    p.author = juce::String (juce::CharPointer_UTF8 ("Someone \xc3\xa9lse"));
    // The line breaks and the tab have to be escaped, since a saved file must not contain a raw
    // line break.
    p.description = "two\nlines\tand a tab";
    p.routing = 1;
    p.spillover = false;
    p.masterLevel = 1.37f;

    for (auto* line : { &p.engineA, &p.engineB })
    {
        auto& e = *line;
        // Offsets the values of engine B by 0.01, so that mixing up the two engines on the way out
        // or back cannot go unnoticed.
        const auto shift = line == &p.engineA ? 0.0f : 0.01f;
        e.enable = line == &p.engineA;
        e.algo = line == &p.engineA ? 8 : 5;
        e.subdiv = 9;
        e.subdiv_b = 0;
        e.pingpong = e.reverse = e.oct_enable = true;
        e.oct_mode = 0;

        float v = 0.011f + shift;
        // Every field gets its own value, so two swapped fields show up. The 24 steps run from
        // 0.011 to 0.862, or 0.872 for engine B, and stay between 0 and 1 so that clamping on load
        // changes none of them. A new float field has to be added to this list to be covered.
        for (auto* f : { &e.time, &e.feedback, &e.mod_rate, &e.mod_depth, &e.wet, &e.dry, &e.tone, &e.lowcut, &e.highcut, &e.tail, &e.pan, &e.duck, &e.pitch, &e.density, &e.pattern, &e.sweep, &e.saturation, &e.feedback_b, &e.delay_mix, &e.filter, &e.output, &e.oct_level, &e.oct_dry, &e.oct_feedback })
        {
            *f = v;
            v += 0.037f;
        }
    }

    return p;
}
} // namespace

//==============================================================================
TEST (PresetJson, DefaultRecordIsWrittenInTheFileLayout)
{
    // Key order, "enabled", the nested "octave" object, integer choice
    // indices and float values widened to double digits.
    const juce::String line =
        R"({"enabled": true, "algo": 0, "time": 0.300000011920929, "subdiv": 2, "feedback": 0.4000000059604645, )"
        R"("mod_rate": 0.25, "mod_depth": 0.2000000029802322, "wet": 0.5, "dry": 1.0, "tone": 0.5, "lowcut": 0.0, )"
        R"("highcut": 0.0, "tail": 0.5, "pan": 0.5, "pingpong": false, "reverse": false, "duck": 0.0, "pitch": 0.5, )"
        R"("density": 0.25, "pattern": 0.0, "sweep": 0.5, "saturation": 0.300000011920929, "subdiv_b": 3, )"
        R"("feedback_b": 0.3499999940395355, "delay_mix": 0.5, "filter": 0.5, "output": 0.6669999957084656, )"
        R"("octave": {"enabled": false, "mode": 1, "level": 0.5, "dry": 1.0, "feedback": 0.0}})";

    // Both engines have the same defaults, so one piece of text serves for both.
    const auto expected =
        R"({"device": "Orvel Delay Ombrel Series", "version": "1.0", "name": "", "author": "Kesta Effects", )"
        R"("description": "", "routing": 0, "spillover": true, "masterLevel": 1.0, "engineA": )"
        + line + R"(, "engineB": )" + line + "}";

    // Compared as a whole string, so any change to key order, spacing or number format fails here.
    // 0.4f, for example, is written as 0.4000000059604645.
    EXPECT_EQ (Preset().toJson(), expected);
}

TEST (PresetJson, ReadsATextWrittenElsewhere)
{
    // Short decimals, other spacing, keys out of order, CR LF line breaks.
    const auto preset = loadedFrom (
        "{\r\n \"version\": \"1.0\", \"device\": \"Orvel Delay Ombrel Series\",\r\n"
        " \"engineB\": {\"octave\": {\"feedback\": 0.25, \"dry\": 0.5, \"level\": 0.75, \"mode\": 0, \"enabled\": true},"
        " \"enabled\": false, \"algo\": 6, \"subdiv_b\": 7, \"output\": 0.125},\r\n"
        " \"name\": \"Elsewhere\", \"routing\": 1, \"spillover\": false, \"masterLevel\": 0.5,\r\n"
        " \"engineA\": {\"time\": 0.35, \"pingpong\": true}\r\n}");

    EXPECT_EQ (preset.name, "Elsewhere");
    // The text names no author, so the default has to remain.
    EXPECT_EQ (preset.author, "Kesta Effects");
    EXPECT_EQ (preset.routing, 1);
    EXPECT_FALSE (preset.spillover);
    EXPECT_EQ (preset.masterLevel, 0.5f);
    // Compared exactly: the short decimal 0.35 must narrow to the same float as the literal.
    EXPECT_EQ (preset.engineA.time, 0.35f);
    EXPECT_TRUE (preset.engineA.pingpong);
    // Engine A is present but says nothing about "enabled", so giving an object does not reset or
    // clear the members it leaves out.
    EXPECT_TRUE (preset.engineA.enable);
    EXPECT_FALSE (preset.engineB.enable);
    EXPECT_EQ (preset.engineB.algo, 6);
    EXPECT_EQ (preset.engineB.subdiv_b, 7);
    EXPECT_EQ (preset.engineB.output, 0.125f);
    EXPECT_TRUE (preset.engineB.oct_enable);
    EXPECT_EQ (preset.engineB.oct_mode, 0);
    EXPECT_EQ (preset.engineB.oct_level, 0.75f);
    EXPECT_EQ (preset.engineB.oct_dry, 0.5f);
    EXPECT_EQ (preset.engineB.oct_feedback, 0.25f);
    EXPECT_EQ (preset.engineB.time, EngineSettings().time);
}

TEST (PresetJson, MembersAreConvertedIgnoredOrClampedNeverRejected)
{
    // std::function lets checks that capture the default record share one table with checks that
    // capture nothing.
    struct Case
    {
        const char* text;
        std::function<bool (const Preset&)> check;
    };

    const Preset defaults;

    // Wrong types leave the default, fractions are cut off (routing 1.9 gives 1), and numbers out
    // of range move to the nearest limit (algo 99 gives 8, subdiv -3 gives 0). A number in quotes
    // is read up to its first odd character, so "0.75xyz" gives 0.75. Brackets inside a name are
    // plain text and must not count as nesting.
    const Case cases[] = {
        { "{}", [&] (const Preset& p)
          { return p == defaults; } },
        { R"({"engineA": 3, "engineB": {"octave": [1, 2]}})", [&] (const Preset& p)
          { return p == defaults; } },
        { R"({"version": "9.9", "device": "Another Product", "name": "x"})", [] (const Preset& p)
          { return p.name == "x"; } },
        { R"({"spillover": 0})", [] (const Preset& p)
          { return ! p.spillover; } },
        { R"({"spillover": 2})", [] (const Preset& p)
          { return p.spillover; } },
        { R"({"routing": 1.9})", [] (const Preset& p)
          { return p.routing == 1; } },
        { R"({"routing": 7, "engineA": {"algo": 99, "subdiv": -3, "octave": {"mode": 5}}})",
          [] (const Preset& p)
          { return p.routing == 1 && p.engineA.algo == 8 && p.engineA.subdiv == 0 && p.engineA.oct_mode == 1; } },
        { R"({"masterLevel": 1e999, "engineA": {"time": -1e999, "wet": "1e999"}})",
          [&] (const Preset& p)
          { return p == defaults; } },
        { R"({"masterLevel": 1e300, "routing": -1e300, "engineA": {"time": 1e300, "feedback": -4, "algo": 1e300}})",
          [] (const Preset& p)
          {
              // 1e300 is finite as a double although it is past a float's range, so it is clamped
              // like any large number. 1e999 in the row before is infinite even as a double and is
              // ignored instead.
              return p.masterLevel == 2.0f && p.routing == 0 && p.engineA.time == 1.0f && p.engineA.feedback == 0.0f
                     && p.engineA.algo == 8;
          } },
        { R"({"engineB": {"time": "0.75xyz", "enabled": "true", "algo": true}})",
          [] (const Preset& p)
          { return p.engineB.time == 0.75f && p.engineB.enable && p.engineB.algo == 1; } },
        { R"({"name": "[[[[{{{{ only text ]]]]"})", [] (const Preset& p)
          { return p.name.startsWith ("[[[[{{{{"); } },
    };

    // loadedFrom also expects fromJson to succeed, so each row checks that the text was accepted
    // as well as what it became.
    for (const auto& c : cases)
        EXPECT_TRUE (c.check (loadedFrom (c.text))) << c.text;
}

TEST (PresetJson, NonObjectsAndBrokenTextLeaveThePresetUntouched)
{
    // Never closed, so it is invalid anyway; the point is that refusing it must not use stack for
    // each of the 200000 levels.
    const juce::String deep = "{\"name\": " + juce::String::repeatedString ("[", 200000);
    // Reaches its depth through objects instead of arrays, and begins with an array, which is not
    // a valid preset either.
    const juce::String deepInArray = "[" + juce::String::repeatedString ("{\"a\": ", 100000);

    for (const auto& text : { juce::String(), juce::String ("[]"), juce::String ("42"), juce::String ("\"name\""), juce::String ("not json"), juce::String (R"({"name": "x",)"), juce::String (R"({"name": "a\u0000b"})"), deep, deepInArray })
    {
        Preset preset;
        preset.name = "kept";
        // Only the first 40 characters go into the message, as the deep texts run to hundreds of
        // thousands.
        EXPECT_FALSE (Preset::fromJson (text, preset)) << text.substring (0, 40);
        EXPECT_EQ (preset.name, "kept");
    }
}

//==============================================================================
class PresetFileTest : public TempHomeTest
{
};

// Checks the bytes on disk as well as the loaded record, so an error that saving and loading both
// make in the same way still shows.
TEST_F (PresetFileTest, SaveThenLoadIsLossless)
{
    const auto original = unusualPreset();
    const auto file = getPresetFileForName (original.name);

    ASSERT_TRUE (original.saveToFile (file));

    const auto bytes = readBytes (file);
    EXPECT_TRUE (bytes.startsWith ("{\"device\": \"Orvel Delay Ombrel Series\""));
    // The description contains a line break, so this holds only if the break was escaped.
    EXPECT_FALSE (bytes.containsAnyOf ("\r\n"));
    // The file holds the JSON and nothing else: no byte-order mark and no final line break.
    EXPECT_EQ (bytes, original.toJson());

    Preset loaded;
    ASSERT_TRUE (Preset::loadFromFile (file, loaded));
    EXPECT_EQ (loaded, original);
    EXPECT_EQ (loaded.name, original.name);
}

TEST_F (PresetFileTest, SavingReplacesAnExistingFileWhole)
{
    const auto file = getPresetFileForName ("Replace me");
    // Much longer than the JSON that replaces it, so a save that wrote over the start without
    // shortening the file would leave a tail of x characters.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 50000)));

    Preset preset;
    preset.name = "Replace me";
    ASSERT_TRUE (preset.saveToFile (file));
    EXPECT_EQ (readBytes (file), preset.toJson());
    // A count of one shows that no temporary file was left beside the preset.
    EXPECT_EQ (getPresetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (PresetFileTest, AFailedSaveKeepsTheOldPresetAndLeavesNoTemporaryFile)
{
    Preset old;
    old.name = "Old";
    const auto file = getPresetFileForName ("Old");
    ASSERT_TRUE (old.saveToFile (file));
    const auto oldBytes = readBytes (file);

    // Lists the folder afresh at each call and includes directories, so anything left behind fails
    // the check, as does a change to the old file's bytes.
    auto onlyTheOldFileIsLeft = [&]
    {
        const auto all = getPresetsFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        return all.size() == 1 && all[0] == file && readBytes (file) == oldBytes;
    };

#if ! JUCE_WINDOWS
    // The disk fills up halfway through the write.
    {
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write fails with an error that saveToFile can report.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit previous {};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
        // Copied so that the hard limit stays as it was. Lowering that too would keep an ordinary
        // process from raising the limit again afterwards.
        rlimit tiny = previous;
        // Smaller than the JSON of the preset, so the write begins and then fails partway.
        tiny.rlim_cur = 100;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tiny), 0);

        // The result is kept and checked later, because the limit covers every file the process
        // writes, including test output sent to one. It has to be lifted before anything is
        // reported.
        const auto saved = unusualPreset().saveToFile (file);

        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_FALSE (saved);
        EXPECT_TRUE (onlyTheOldFileIsLeft());
    }
#endif

    // The target is a folder, or sits in a folder that does not exist.
    const auto folderTarget = getPresetsFolder().getChildFile ("Folder.orvel");
    ASSERT_TRUE (folderTarget.createDirectory());
    EXPECT_FALSE (old.saveToFile (folderTarget));
    // Removed before the last check, which counts directories as well.
    ASSERT_TRUE (folderTarget.deleteRecursively());
    // Saving does not create missing parent folders; it fails.
    EXPECT_FALSE (old.saveToFile (getPresetsFolder().getChildFile ("missing/x.orvel")));
    EXPECT_TRUE (onlyTheOldFileIsLeft());
}

TEST_F (PresetFileTest, OnlyBoundedRegularFilesAreRead)
{
    Preset valid;
    valid.name = "padded";

    const auto big = getPresetsFolder().getChildFile ("big.orvel");
    // Trailing spaces keep the JSON valid, so size is the only reason to refuse this file.
    ASSERT_TRUE (big.replaceWithText (valid.toJson() + juce::String::repeatedString (" ", (int) maxPresetFileBytes)));

    const auto empty = getPresetsFolder().getChildFile ("empty.orvel");
    ASSERT_TRUE (empty.create());

    juce::Array<juce::File> refused { big, empty, getPresetsFolder(), getPresetsFolder().getChildFile ("missing.orvel") };

#if ! JUCE_WINDOWS
    // Opening a FIFO for reading normally waits until somebody opens it for writing. A loader that
    // did not check the kind of file first would hang here and not merely fail.
    const auto fifo = getPresetsFolder().getChildFile ("fifo.orvel");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // /dev/zero never reaches an end, so reading until the end of the file would not finish.
    refused.addArray ({ fifo, juce::File ("/dev/zero"), juce::File ("/dev/null") });
#endif

    for (const auto& file : refused)
    {
        Preset preset;
        preset.name = "kept";
        EXPECT_FALSE (Preset::loadFromFile (file, preset)) << file.getFullPathName();
        EXPECT_EQ (preset.name, "kept");
    }

    // Just under the limit still loads.
    ASSERT_TRUE (big.replaceWithText (valid.toJson() + juce::String::repeatedString (" ", (int) maxPresetFileBytes - 2000)));
    Preset preset;
    EXPECT_TRUE (Preset::loadFromFile (big, preset));
    EXPECT_EQ (preset.name, "padded");
}

TEST_F (PresetFileTest, FilesThatJucesParserCannotReadSafelyFailToLoad)
{
    // Uses std::string because many of the byte sequences are not valid UTF-8 and have to reach
    // the file unchanged.
    const auto repeated = [] (const std::string& part, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += part;
        return text;
    };

    // A program change loads files on the audio thread; these loads run on a
    // thread with an ordinary stack too.
    const auto loadOnAThread = [] (const juce::File& file, Preset& preset)
    {
        // The thread writes through references to this variable and to the caller's record, which
        // is sound only because join() waits for it before returning.
        bool loaded = false;
        std::thread ([&]
                     { loaded = Preset::loadFromFile (file, preset); })
            .join();
        return loaded;
    };

    const struct
    {
        const char* what;
        // The UTF-16 row passes its length of 6 explicitly, since a plain literal would stop at
        // the first zero byte.
        std::string bytes;
        bool loads;
    } cases[] = {
        // C1 9B is an overlong '[': 100,000 of them are 200 KB, under the size cap.
        { "overlong brackets", repeated ("\xc1\x9b", 100000), false },
        { "overlong quote", "{\"name\": \"a\xc0\xa2}", false },
        { "surrogate", "{\"name\": \"\xed\xa0\x80\"}", false },
        { "past U+10FFFF", "{\"name\": \"\xf4\x90\x80\x80\"}", false },
        { "UTF-16", std::string ("\xff\xfe{\0}\0", 6), false },
        { "brackets past the nesting limit", "{\"engineA\": " + repeated ("[", 64) + repeated ("]", 64) + "}", false },
        { "integer past int64", "{\"routing\": 12345678901234567890}", false },
        { "integer of 19 digits", "{\"routing\": -1234567890123456789}", false },
        { "integer of 20 digits before a fraction", "{\"masterLevel\": 12345678901234567890.5}", false },
        { "exponent past an int", "{\"masterLevel\": 1e9999999999}", false },
        { "exponent past an int in a text", "{\"engineA\": {\"time\": \" -1.5E+0004294967296\"}}", false },
        { "exponent past an int in an escaped text", "{\"engineA\": {\"time\": \"\\u0031e9999999999\"}}", false },
        { "lowest int in a flag text", "{\"engineA\": {\"enabled\": \"-2147483648\"}}", false },
        { "sign without a digit", "{\"routing\": -x}", false },
        { "nesting at the limit", "{\"engineA\": " + repeated ("[", 63) + repeated ("]", 63) + "}", true },
        { "integer of 18 digits", "{\"routing\": -123456789012345678}", true },
        { "leading zeros", "{\"routing\": 0000000000000000000000001}", true },
        { "exponent of nine digits", "{\"masterLevel\": 1e-999999999, \"engineA\": {\"time\": \"5e+000000000999999999\"}}", true },
        { "number-like name", "{\"name\": \"Take 1e12345678901 -2147483648\"}", true },
        { "byte-order mark", "\xef\xbb\xbf{\"name\": \"x\"}", true },
        { "text after the object", "{\"name\": \"x\"} [[[[ 1e9999999999", true },
    };

    const auto file = getPresetsFolder().getChildFile ("input.orvel");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        Preset preset;
        preset.name = "kept";
        // Differs from the default of 0, so a failed load that reset the record would be noticed.
        preset.routing = 1;
        EXPECT_EQ (loadOnAThread (file, preset), c.loads) << c.what;

        // Only a refused file has to leave the record alone; a file that loads replaces these
        // values.
        if (! c.loads)
        {
            EXPECT_EQ (preset.name, "kept") << c.what;
            EXPECT_EQ (preset.routing, 1) << c.what;
        }
    }
}

//==============================================================================
TEST_F (PresetFileTest, PresetsFolderIsMadeUnderTheUsersApplicationData)
{
    const auto folder = getPresetsFolder();
    EXPECT_EQ (folder, presetsFolder());
    EXPECT_TRUE (folder.isDirectory());

    // The folder is deleted between calls to show that it is created again whenever it is missing,
    // not just the first time.
    ASSERT_TRUE (folder.deleteRecursively());
    EXPECT_TRUE (getPresetsFolder().isDirectory());

    // Something that is not a folder stays as it is, and saving into it fails.
    ASSERT_TRUE (folder.deleteRecursively());
    // A plain file now occupies the folder's path. The function still returns that path, and
    // neither it nor a save may delete or overwrite the file.
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    EXPECT_EQ (getPresetsFolder(), folder);
    EXPECT_TRUE (folder.existsAsFile());
    EXPECT_FALSE (Preset().saveToFile (getPresetFileForName ("x")));
    EXPECT_EQ (readBytes (folder), "not a folder");
}

TEST_F (PresetFileTest, FileNamesFromPresetNamesStayInThePresetsFolder)
{
    // Path separators become underscores while dots stay, so "../../escaped" turns into the single
    // name ".._.._escaped". The added extension keeps "." and ".." from meaning a directory. JUCE
    // treats a path that begins with ~ as absolute outside Windows, so those rows make sure it
    // stays an ordinary character.
    const std::pair<const char*, const char*> cases[] = {
        { "Warm Vintage Tape", "Warm Vintage Tape.orvel" },
        { "../../escaped", ".._.._escaped.orvel" },
        { "/etc/passwd", "_etc_passwd.orvel" },
        { "a\\..\\b", "a_.._b.orvel" },
        { ".", "..orvel" },
        { "..", "...orvel" },
        { "~", "~.orvel" },
        { "~root", "~root.orvel" },
        { "", ".orvel" },
#if JUCE_WINDOWS
        { "a:b*c?\"d<e>f|g", "a_b_c__d_e_f_g.orvel" },
        { "tab\tand\nline", "tab_and_line.orvel" },
#endif
    };

    const auto folder = getPresetsFolder();

    for (const auto& [name, fileName] : cases)
    {
        const auto file = getPresetFileForName (name);
        // Checks the parent as well as the name, since a path that left the folder could still end
        // in the right file name.
        EXPECT_EQ (file.getParentDirectory(), folder) << name;
        EXPECT_EQ (file.getFileName(), fileName) << name;
    }

    Preset preset;
    preset.name = "../../escaped";
    // Carries the name through a real save, so the file must also appear on disk inside the
    // folder.
    ASSERT_TRUE (preset.saveToFile (getPresetFileForName (preset.name)));
    EXPECT_TRUE (folder.getChildFile (".._.._escaped.orvel").existsAsFile());
}

TEST_F (PresetFileTest, UserPresetsAreListedByNameIgnoringCase)
{
    const auto folder = getPresetsFolder();

    // Created out of order, with names that test the filter: the extension matches in any case, a
    // leading dot does not hide a preset, and other extensions are left out.
    for (auto* name : { "b.orvel", "A.orvel", "a2.orvel", ".hidden.orvel", "c.ORVEL", "notes.txt", "a.orvel", ".orvel-save-1.tmp" })
        ASSERT_TRUE (folder.getChildFile (name).create());

    // Has the right extension but is a directory, so it must not be listed.
    ASSERT_TRUE (folder.getChildFile ("folder.orvel").createDirectory());

    juce::StringArray names;

    // Names are collected in the order returned and not sorted here, so the comparison below
    // checks the order too.
    for (const auto& file : getUserPresetFiles())
        names.add (file.getFileName());

#if JUCE_WINDOWS
    // Windows file names ignore case: creating "a.orvel" found "A.orvel".
    EXPECT_EQ (names.joinIntoString (" "), ".hidden.orvel A.orvel a2.orvel b.orvel c.ORVEL");
#else
    // Names that differ only in case still need a fixed order, and the capital comes first.
    // a.orvel comes before a2.orvel because '.' sorts before '2'.
    EXPECT_EQ (names.joinIntoString (" "), ".hidden.orvel A.orvel a.orvel a2.orvel b.orvel c.ORVEL");
#endif
}
