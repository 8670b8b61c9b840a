#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A guard in front of JUCE's JSON and XML parsers for text from outside (state
    blobs, preset files, update documents).

    JUCE 7's parsers recurse once per nesting level, read overlong UTF-8 as ASCII,
    loop for ever on some markup and overflow integers on some number texts. Text
    reaches them here only when it is strict UTF-8 and every such trap is absent,
    checked on the very characters the parser will read; anything else is refused
    as if it did not parse.
*/
namespace SafeParsers
{
/** The deepest nesting of objects and arrays that JSON text may have. */
constexpr int maxJsonDepth = 64;

/** The deepest nesting of elements that XML text may have. */
constexpr int maxXmlDepth = 32;

/** Turns UTF-8 bytes into a String. The text ends at the first zero byte, and a
    leading byte-order mark is dropped, as JUCE's own loading does. Returns false,
    leaving text empty, when the bytes are not strict UTF-8: no overlong form,
    no surrogate, nothing beyond U+10FFFF, no truncated sequence.
*/
bool decodeUtf8 (const void* data, size_t numBytes, juce::String& text);

/** True when JUCE's readers of numbers in text (String::getDoubleValue,
    getIntValue and getLargeIntValue, and so var's conversions) read this text
    without undefined behaviour or a wrapped result.
*/
bool isSafeNumberText (juce::String::CharPointerType text);

/** Parses JSON text with JUCE's parser when it passes the guard. Returns false
    for refused text and for text that does not parse.
*/
bool parseJson (const juce::String& text, juce::var& result);

/** decodeUtf8 followed by parseJson. */
bool parseJson (const void* data, size_t numBytes, juce::var& result);

/** Parses XML bytes with JUCE's parser when they pass the guard: strict UTF-8,
    no processing instruction other than a leading declaration, no document type,
    no entity other than the predefined ones and character references, no
    attribute name twice in one element, every attribute value a safe number text,
    and nesting and size within bounds. Returns nullptr for anything else.
*/
std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes);
} // namespace SafeParsers
