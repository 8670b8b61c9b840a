/*
 * Exercises saving and restoring plugin state, feeding the processor both blobs it saved itself
 * and blobs assembled by hand. The free helpers build XML text and pack it into the binary
 * wrapper; tests push the result through setState and compare parameter snapshots taken before and
 * after. A refused blob must leave the processor exactly as it was, while an accepted one acts as
 * a whole state. The fixture's processor is reused across the rows of a table, so a test either
 * resets the value it watches in each pass or expects that nothing ever moves it.
 */
#include "ProcessorTestSupport.h"

#include <cmath>
#include <set>
#include <string>

namespace
{
// Packs text as four magic bytes, a 32-bit little-endian byte count, the UTF-8 text and a closing
// zero, so the blob is 9 bytes longer than the text. For example, the 7 bytes of <a></a> give a
// 16-byte blob. The count is in bytes, not characters, which matters as soon as the text is not
// plain ASCII.
juce::MemoryBlock wrapText (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    // Trims the block to the bytes written. The stream reserves spare room as it grows, and the
    // callers take getSize() as the length of the blob.
    out.flush();
    return blob;
}

/** The wrapper around raw bytes, which a String would re-encode. */
juce::MemoryBlock wrapBytes (const std::string& bytes)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) bytes.size());
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    out.flush();
    return blob;
}

// Neither argument is escaped, so a test can plant entity references or broken markup in a value.
// A caller that wants valid XML has to pass text that is legal inside double quotes.
juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// The root tag is an argument because one test needs a wrong root and another spelling of the
// right one. The children go in verbatim, with no declaration and no line break added.
juce::String document (const juce::String& rootTag, const juce::String& children)
{
    return "<" + rootTag + ">" + children + "</" + rootTag + ">";
}

void setState (OrvelAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}
} // namespace

// Helpers that compare several instances take the processor as an argument; expectSafeToPlay works
// on the fixture's own processor.
class StateTest : public ProcessorTest
{
protected:
    /** Moves every parameter off its default so that a restore that resets
        anything shows up. */
    void setDistinctValues (OrvelAudioProcessor& target, juce::int64 seed)
    {
        // A fixed seed gives the same values on every run, so a failure can be repeated from the
        // seed alone.
        juce::Random random (seed);

        // nextFloat() returns 0 up to but not including 1, which fits the normalised range that
        // setValueNotifyingHost takes.
        for (auto* parameter : target.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
    }

    // Returns plain values, not normalised ones, in getParameters() order. Two results can
    // therefore be compared index by index, and one test below relies on the position of a_time in
    // this order.
    std::vector<float> values (OrvelAudioProcessor& target) const
    {
        std::vector<float> result;

        for (auto* parameter : target.getParameters())
            result.push_back (target.getParameterValue (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID));

        return result;
    }

    /** After any restore: legal parameters and finite audio. */
    void expectSafeToPlay()
    {
        // Checked before any audio runs, so an illegal value is reported by itself and not only as
        // a bad sample later.
        expectAllParametersLegal();

        prepare (juce::AudioChannelSet::stereo());
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        // Later blocks run on whatever the earlier ones left inside the processor, which a single
        // block would not cover.
        for (int block = 0; block < 4; ++block)
        {
            // Refilled for each block because processBlock writes its output into the same buffer.
            // The second channel runs one sample ahead of the first, so the two inputs differ.
            for (int channel = 0; channel < 2; ++channel)
                for (int k = 0; k < blockSize; ++k)
                    buffer.setSample (channel, k, std::sin ((float) (k + channel) * 0.1f));

            processor->processBlock (buffer, midi);

            // ASSERT leaves this helper at the first bad sample instead of reporting thousands. It
            // does not end the calling test, which is why callers use this helper as their last
            // step.
            for (int channel = 0; channel < 2; ++channel)
                for (int k = 0; k < blockSize; ++k)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (channel, k)));
        }
    }
};

// Takes the blob apart by hand, without JUCE's own decoder, so that the byte layout itself is
// pinned down.
TEST_F (StateTest, BlobIsWrappedXmlWithOneParamPerParameter)
{
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    // Magic, length and closing zero take 9 bytes. This has to be an ASSERT, since the reads below
    // would run past the end of a shorter block.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The declared length leaves out the 8 header bytes and the closing zero: a 109-byte blob
    // declares 100.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    // The text is read below as a zero-terminated string starting at byte 8, so this final zero is
    // what ends it.
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)));
    // The parser accepts line breaks between elements, so the one-line layout needs a check of its
    // own.
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");

    std::set<juce::String> ids;

    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("value"));
        ids.insert (child->getStringAttribute ("id"));
    }

    std::set<juce::String> expected;

    for (auto* parameter : processor->getParameters())
        expected.insert (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID);

    // Comparing the sets catches both a missing and an extra id; the count then ties them to the
    // constant in ParameterIds.
    EXPECT_EQ (ids, expected);
    EXPECT_EQ ((int) ids.size(), ParameterIds::numParameters);
}

// Values are compared without a tolerance, so each float has to survive the trip to text and back
// unchanged.
TEST_F (StateTest, RoundTripOnAFreshInstanceRestoresEveryValueExactly)
{
    for (const juce::int64 seed : { 11, 12, 13 })
    {
        auto source = std::make_unique<OrvelAudioProcessor>();
        setDistinctValues (*source, seed);

        juce::MemoryBlock blob;
        source->getStateInformation (blob);

        // A new instance starts from defaults, so the random values can only have come from the
        // blob.
        auto restored = std::make_unique<OrvelAudioProcessor>();
        setState (*restored, blob);
        EXPECT_EQ (values (*restored), values (*source)) << "seed " << seed;

        // The defaults come back exactly too.
        juce::MemoryBlock defaults;
        // The instance now holds random values, so matching a new one afterwards shows that a
        // saved default overwrites and is not skipped.
        std::make_unique<OrvelAudioProcessor>()->getStateInformation (defaults);
        setState (*restored, defaults);
        EXPECT_EQ (values (*restored), values (*std::make_unique<OrvelAudioProcessor>()));
    }
}

TEST_F (StateTest, RootTagIsMatchedWithoutCaseAndOtherRootsChangeNothing)
{
    setDistinctValues (*processor, 21);
    const auto before = values (*processor);

    // The child is valid and would set a_time, so only the root tag can be the reason for refusing
    // this blob.
    setState (*processor, wrapText (document ("State", param ("a_time", "0.6"))));
    EXPECT_EQ (values (*processor), before);

    // A blob is a whole state: parameters missing from it take their defaults.
    setState (*processor, wrapText (document ("parameters", param ("a_time", "0.6"))));
    // Index 2 is where a_time sits in getParameters() order. Adding or moving a parameter ahead of
    // it means changing this index.
    auto expected = values (*std::make_unique<OrvelAudioProcessor>());
    expected[2] = 0.6f;
    EXPECT_EQ (values (*processor), expected);
}

// Every case goes to the same processor and is compared with one snapshot from the start. Saved
// bytes are compared as well as parameter values.
TEST_F (StateTest, DamagedOrHostileBlobsChangeNothing)
{
    setDistinctValues (*processor, 31);
    const auto before = values (*processor);

    // Saved from a new instance, so applying even part of it would pull parameters from the seeded
    // values back towards defaults.
    juce::MemoryBlock valid;
    std::make_unique<OrvelAudioProcessor>()->getStateInformation (valid);
    // Points into the block above, which must stay alive and unresized until the last use near the
    // end of the test.
    const auto validBytes = static_cast<const char*> (valid.getData());
    const auto good = document ("Parameters", param ("a_time", "0.6"));

    // Leaves the text intact and overwrites only the length at offset 4, so the length alone
    // decides the outcome. Read as a signed int, 0x80000000 is -2147483648.
    const auto withLength = [&] (juce::uint32 length)
    {
        auto blob = wrapText (good);
        std::memcpy (static_cast<char*> (blob.getData()) + 4, &length, 4);
        return blob;
    };

    // Takes the blob by value and returns the patched copy. There is no bounds check: the offset
    // plus the number of bytes must stay inside the blob.
    const auto withBytes = [] (juce::MemoryBlock blob, size_t at, std::initializer_list<juce::uint8> bytes)
    {
        for (auto b : bytes)
            static_cast<juce::uint8*> (blob.getData())[at++] = b;
        return blob;
    };

    // The tags are balanced, so depth is the only thing wrong with the text. A parser that
    // recurses per level would need a stack frame for each of them.
    const auto nested = [] (int depth)
    {
        juce::MemoryOutputStream text;
        for (int i = 0; i < depth; ++i)
            text << "<a>";
        for (int i = 0; i < depth; ++i)
            text << "</a>";
        return document ("Parameters", text.toString());
    };

    // Counts down from count - 1 to 0, so the names are all different and the blob is not refused
    // for a repeated attribute. With 100 the element carries n99 to n0 besides its id and value.
    // The leading space lets the text follow another attribute directly.
    const auto manyAttributes = [] (int count)
    {
        juce::MemoryOutputStream text;
        for (int i = count; --i >= 0;)
            text << " n" << i << "=\"1\"";
        return text.toString();
    };

    const auto textOf = [] (const char* text)
    { return juce::MemoryBlock (text, std::strlen (text)); };

    // Offsets and numbers in the rows are worked out from the layout. In the truncated sequence, 8
    // + length - 1 hits the final '>' and puts 0xe2 there, the lead byte of a three-byte character
    // with nothing after it but the closing zero. In the exponent rows, 9999999999 and 4294967296
    // both exceed the largest int, 2147483647, even once leading zeros are dropped, and
    // &#49;e9999999999 only becomes such a number after the reference is decoded.
    const struct
    {
        const char* what;
        // The overlong bracket row needs wrapBytes: C0 BC is a two-byte spelling of '<', which a
        // lenient decoder would turn into a real tag.
        juce::MemoryBlock blob;
    } cases[] = {
        { "empty", juce::MemoryBlock() },
        { "header only", juce::MemoryBlock (validBytes, 8) },
        { "header and one byte", juce::MemoryBlock (validBytes, 9) },
        { "cut in half", juce::MemoryBlock (validBytes, valid.getSize() / 2) },
        { "cut before the end tag", juce::MemoryBlock (validBytes, valid.getSize() - 8) },
        { "wrong magic", withBytes (wrapText (good), 0, { 'V', 'C', '3', '!' }) },
        { "plain XML without the wrapper", textOf ("<Parameters><PARAM id=\"a_time\" value=\"0.6\"/></Parameters>") },
        { "zero length", withLength (0) },
        { "negative length", withLength (0x80000000u) },
        { "invalid UTF-8 byte", wrapText (document ("Parameters", param ("a_time", "0.6") + "<X v=\"\xff\xfe\"/>")) },
        { "truncated UTF-8 sequence", withBytes (wrapText (good), 8 + (size_t) good.length() - 1, { 0xe2 }) },
        { "UTF-16 surrogate", wrapText (document ("Parameters", param ("a_time", "0.6") + "<X v=\"\xed\xa0\x80\"/>")) },
        { "overlong encoding", wrapText (document ("Parameters", param ("a_time", "0.6") + "<X v=\"\xc0\xaf\"/>")) },
        { "not XML", wrapText ("this is not a state") },
        { "unclosed root", wrapText ("<Parameters>" + param ("a_time", "0.6")) },
        { "deep nesting", wrapText (nested (200000)) },
        { "self-referencing entity", wrapText ("<!DOCTYPE Parameters [<!ENTITY x \"&x;&x;\">]>" + document ("Parameters", param ("a_time", "&x;"))) },
        { "nested entities", wrapText ("<!DOCTYPE P [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" + document ("Parameters", param ("a_time", "&c;"))) },
        { "too many elements", wrapText (document ("Parameters", juce::String::repeatedString (param ("unknown", "1"), 20000) + param ("a_time", "0.6"))) },
        { "too many attributes on one element", wrapText (document ("Parameters", "<PARAM id=\"a_time\" value=\"0.6\"" + manyAttributes (100) + "/>")) },
        { "unterminated comment", wrapText (document ("Parameters", param ("a_time", "0.6")) + "<!-- ") },
        { "processing instruction followed by text", wrapText ("<Parameters><?x?>t</Parameters>") },
        { "processing instruction among the values", wrapText (document ("Parameters", "<?x?>" + param ("a_time", "0.6"))) },
        { "declaration after the root", wrapText (document ("Parameters", param ("a_time", "0.6")) + "<?xml version=\"1.0\"?>") },
        { "value twice", wrapText (document ("Parameters", "<PARAM id=\"a_reverse\" value=\"\" value=\"5\"/>")) },
        { "id twice", wrapText (document ("Parameters", "<PARAM id=\"a_reverse\" id=\"a_time\" value=\"1\"/>")) },
        { "exponent past an int", wrapText (document ("Parameters", param ("a_time", "1e9999999999"))) },
        { "exponent past an int on another tag", wrapText (document ("Parameters", "<X id=\"a_time\" value=\"0.5E-00004294967296\"/>")) },
        { "exponent past an int through a reference", wrapText (document ("Parameters", param ("a_time", "&#49;e9999999999"))) },
        { "markup inside an entity", wrapText (document ("Parameters", "&<PARAM id=\"a_time\" value=\"0.6\"/>;")) },
        { "unknown entity", wrapText (document ("Parameters", param ("a_time", "&zero;"))) },
        { "reference to no character", wrapText (document ("Parameters", param ("a_time", "0.6&#0;"))) },
        { "reference past U+10FFFF", wrapText (document ("Parameters", param ("a_time", "&#x110000;"))) },
        { "overlong angle bracket", wrapBytes ("<Parameters>\xc0\xbcPARAM id=\"a_time\" value=\"0.6\"/></Parameters>") },
        { "byte-order mark", wrapBytes ("\xef\xbb\xbf<Parameters><PARAM id=\"a_time\" value=\"0.6\"/></Parameters>") },
    };

    // Parameter values alone would miss a change elsewhere in the saved state, so the whole blob
    // is compared too.
    juce::MemoryBlock savedBefore;
    processor->getStateInformation (savedBefore);

    // The processor is not reset between rows, so a row that did change something makes the
    // following rows fail as well. The first name reported is the one to look at.
    for (const auto& c : cases)
    {
        setState (*processor, c.blob);
        EXPECT_EQ (values (*processor), before) << c.what;

        juce::MemoryBlock savedAfter;
        processor->getStateInformation (savedAfter);
        EXPECT_EQ (savedAfter, savedBefore) << c.what;
    }

    // Called directly because setState takes pointer and size from a block and cannot produce
    // these combinations.
    processor->setStateInformation (nullptr, 100);
    processor->setStateInformation (validBytes, -5);
    EXPECT_EQ (values (*processor), before);

    expectSafeToPlay();
}

// An unusable value keeps the parameter's current value. That differs from a parameter missing
// from the blob, which goes back to its default.
TEST_F (StateTest, ValuesThatAreNotFiniteNumbersAreIgnoredAndTheRestApplies)
{
    // Numbers that fit a float are clamped to the range, so a_algo 12 becomes 8 and spill_fade_in
    // 0 becomes 5. For master_level, 3e38 still fits and is clamped to 2, while 1e39 does not and
    // is ignored.
    const struct
    {
        const char* id;
        const char* text;
        float expected; // NAN: the value from before the restore
    } cases[] = {
        { "a_time", "nan", NAN },
        { "a_time", "NaN", NAN },
        { "a_time", "inf", NAN },
        { "a_time", "-inf", NAN },
        { "a_time", "infinity", NAN },
        { "a_time", "1e999", NAN },
        { "master_level", "1e39", NAN }, // finite as a double, not as a float
        { "a_time", "abc", NAN },
        { "a_time", "", NAN },
        { "a_time", "0.5abc", NAN },
        { "a_time", "0x1p-1", NAN },
        { "a_time", "-", NAN },
        { "a_time", ".", NAN },
        { "a_time", "1e", NAN },
        { "a_time", " 0.25 ", 0.25f },
        { "a_time", "2.5e-1", 0.25f },
        { "a_time", "5", 1.0f },
        { "a_time", "-0.5", 0.0f },
        { "master_level", "-3", 0.0f },
        { "master_level", "3e38", 2.0f },
        { "a_algo", "12", 8.0f },
        { "b_subdiv", "-4", 0.0f },
        { "midi_channel", "99", 16.0f },
        { "spill_tail_ms", "1e9", 10000.0f },
        { "spill_fade_in", "0", 5.0f },
        { "a_enable", "7", 1.0f },
    };

    for (const auto& c : cases)
    {
        // Set back to 0.1 in each pass, so that the 0.9 found afterwards must come from this
        // pass's blob and not from the one before.
        processor->setParameterValue ("b_wet", 0.1f);
        setNormalised (c.id, 0.3f);
        // Read back because the range changes the number: 0.3 of master_level's range of 0 to 2 is
        // 0.6.
        const auto before = processor->getParameterValue (c.id);

        setState (*processor, wrapText (document ("Parameters", param (c.id, c.text) + param ("b_wet", "0.9"))));

        EXPECT_FLOAT_EQ (processor->getParameterValue (c.id), std::isnan (c.expected) ? before : c.expected)
            << c.id << " = \"" << c.text << "\"";
        EXPECT_FLOAT_EQ (processor->getParameterValue ("b_wet"), 0.9f) << "the rest of the blob still applies";
    }

    // A restored state saves back legal values only.
    setState (*processor, wrapText (document ("Parameters", param ("a_time", "7") + param ("a_wet", "nan"))));
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    // JUCE's own decoder expects the same magic and length layout that wrapText builds.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    for (auto* child : xml->getChildIterator())
    {
        // Looks at the saved text, not the live parameter, so a nan or a 7 left in the stored tree
        // would show even when the parameter itself is legal.
        const auto value = child->getStringAttribute ("value");
        EXPECT_TRUE (std::isfinite (value.getDoubleValue())) << child->getStringAttribute ("id") << " = " << value;
        if (child->getStringAttribute ("id") == "a_time")
        {
            EXPECT_FLOAT_EQ (value.getFloatValue(), 1.0f);
        }
    }

    expectSafeToPlay();
}

// A check limited to PARAM children would let a nan in through any other tag, since the restore
// goes by id.
TEST_F (StateTest, ValuesOnChildrenOfAnyTagAreCheckedLikeParamValues)
{
    // The parameter tree takes the value of any child whose id matches.
    const struct
    {
        const char* tag;
        const char* text;
        float expected; // NAN: the value from before the restore
    } cases[] = {
        { "X", "nan", NAN },
        { "param", "inf", NAN },
        { "X", "abc", NAN },
        { "X", "0.6", 0.6f },
        { "Extra", "7", 1.0f },
        { "X", "-2147483648", NAN }, // wraps in String::getIntValue: the blob is refused
    };

    for (const auto& c : cases)
    {
        // Earlier rows leave 0.6 or 1 behind, so the starting point is set again for each row.
        setNormalised ("a_time", 0.3f);
        const auto before = processor->getParameterValue ("a_time");

        // Built by hand because param() always writes the PARAM tag.
        setState (*processor, wrapText (document ("Parameters", juce::String ("<") + c.tag + " id=\"a_time\" value=\"" + c.text + "\"/>")));
        EXPECT_FLOAT_EQ (processor->getParameterValue ("a_time"), std::isnan (c.expected) ? before : c.expected) << c.tag << " = " << c.text;
        expectAllParametersLegal();
    }

    expectSafeToPlay();
}

// The counterpart to the damaged blobs: checks on the text must not become so strict that harmless
// XML is refused.
TEST_F (StateTest, TextAroundTheValuesThatJuceWritesOrReadsSafelyStillApplies)
{
    // Several rows need decoding to reach 0.6: &#48; is '0' and &#x36; is '6', and
    // 600000000e-000000009 is 600000000 divided by 1000000000. Nine exponent digits always fit an
    // int, which is why they pass here while ten nines are refused above.
    const struct
    {
        const char* what;
        juce::String text;
        float expected;
    } cases[] = {
        { "declaration and white space", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n " + document ("Parameters", "\n  " + param ("a_time", "0.6") + "\n") + "\n", 0.6f },
        { "comments, text and CDATA", "<!-- saved -->" + document ("Parameters", "<!-- a -->x &amp; &#233; &#x1F3B8;<![CDATA[<b>]]>" + param ("a_time", "0.6")) + "<!-- end -->", 0.6f },
        { "references in a value", document ("Parameters", param ("a_time", "&#48;.&#x36;")), 0.6f },
        { "exponents of nine digits", document ("Parameters", param ("a_time", "600000000e-000000009") + param ("b_time", "1e-999999999")), 0.6f },
        { "single quotes and spaces around =", document ("Parameters", "<PARAM id = 'a_time' value='0.6' />"), 0.6f },
    };

    for (const auto& c : cases)
    {
        // Starts away from the expected 0.6, so a blob that was refused cannot pass by accident.
        setNormalised ("a_time", 0.3f);
        setState (*processor, wrapText (c.text));
        EXPECT_FLOAT_EQ (processor->getParameterValue ("a_time"), c.expected) << c.what;
    }
}

TEST_F (StateTest, LongLengthAndHugeBlobsStillApply)
{
    // A declared length past the end of the data reads what is there.
    auto blob = wrapText (document ("Parameters", param ("a_time", "0.6")));
    // The largest positive signed 32-bit value, so this tests a length that is too long and not a
    // negative one.
    const juce::uint32 tooLong = 0x7fffffff;
    std::memcpy (static_cast<char*> (blob.getData()) + 4, &tooLong, 4);
    setState (*processor, blob);
    EXPECT_FLOAT_EQ (processor->getParameterValue ("a_time"), 0.6f);

    // Thousands of unknown elements, a long comment and a long value around
    // one real value: megabytes of text.
    juce::MemoryOutputStream children;
    // 10000 elements must be accepted while the 20000 in the damaged cases must be refused, so an
    // element limit has to lie between the two.
    for (int i = 0; i < 10000; ++i)
        children << "<PARAM id=\"unknown_" << i << "\" value=\"1\"/>";
    // 8 << 20 is 8388608 characters, and the attribute below adds another 4194304.
    children << "<!--" << juce::String::repeatedString ("x", 8 << 20) << "-->";
    children << "<Extra note=\"" << juce::String::repeatedString ("y", 4 << 20) << "\"/>";
    // Placed last, so it only takes effect if everything before it was read through.
    children << param ("b_time", "0.7");
    setState (*processor, wrapText (document ("Parameters", children.toString())));
    EXPECT_FLOAT_EQ (processor->getParameterValue ("b_time"), 0.7f);

    expectSafeToPlay();
}
