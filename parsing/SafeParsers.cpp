#include "parsing/SafeParsers.h"

#include <cstring>
#include <limits>

namespace SafeParsers
{
namespace
{
    using CharPointer = juce::String::CharPointerType;

    // JUCE parses a JSON integer into an int64 digit by digit before it looks for
    // a fraction or an exponent: 18 significant digits always fit, 19 may not.
    constexpr int maxJsonIntegerDigits = 18;

    // String::getDoubleValue accumulates the exponent in an int (nine digits always
    // fit) and adds one to it per integer digit beyond 18; without an exponent it
    // writes that count with three digits, so more than 999 of them misread.
    constexpr int maxExponentDigits = 9;
    constexpr int maxIntegerDigits = 18 + 999;

    // A saved state is two levels deep with 72 elements of at most two attributes.
    // Far more only ever comes from a damaged or hostile project: every new element
    // or attribute name goes into a process-wide sorted pool, so a flood of names
    // costs time that grows faster than the text.
    constexpr int maxXmlElements = 16384;
    constexpr int maxXmlAttributes = 65536;
    constexpr int maxAttributesPerElement = 64;

    bool isStrictUtf8 (const juce::uint8* text, size_t size)
    {
        size_t i = 0;

        while (i < size)
        {
            const auto lead = text[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            int length = 0;
            juce::uint32 codePoint = 0, minimum = 0;

            if ((lead & 0xe0) == 0xc0)
            {
                length = 2;
                codePoint = lead & 0x1fu;
                minimum = 0x80;
            }
            else if ((lead & 0xf0) == 0xe0)
            {
                length = 3;
                codePoint = lead & 0x0fu;
                minimum = 0x800;
            }
            else if ((lead & 0xf8) == 0xf0)
            {
                length = 4;
                codePoint = lead & 0x07u;
                minimum = 0x10000;
            }
            else
            {
                return false;
            }

            if (size - i < (size_t) length)
                return false;

            for (int k = 1; k < length; ++k)
            {
                const auto next = text[i + (size_t) k];

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += (size_t) length;
        }

        return true;
    }

    bool isAsciiDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    /** Counts a run of ASCII digits without its leading zeros and moves past it. */
    int skipDigits (CharPointer& p)
    {
        int significant = 0;

        for (; isAsciiDigit (*p); ++p)
            if (significant > 0 || *p != '0')
                ++significant;

        return significant;
    }

    /** Skips an optional fraction and exponent; returns the exponent's significant digits. */
    int skipFractionAndExponent (CharPointer& p)
    {
        if (*p == '.')
        {
            ++p;
            skipDigits (p);
        }

        if (*p != 'e' && *p != 'E')
            return 0;

        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        return skipDigits (p);
    }

    //==============================================================================
    /** Skips one number literal as JUCE's JSON parser reads it; false when the
        parser could not read it safely.
    */
    bool skipJsonNumber (CharPointer& p)
    {
        if (*p == '-')
        {
            // The parser skips white space after the sign and then takes the next
            // character as a digit without looking at it.
            ++p;
            p = p.findEndOfWhitespace();
        }

        if (! isAsciiDigit (*p))
            return false;

        const auto start = p;

        if (skipDigits (p) > maxJsonIntegerDigits)
            return false;

        if (*p != '.' && *p != 'e' && *p != 'E')
            return true;

        // From here the parser reads the number again with String's double reader.
        if (! isSafeNumberText (start))
            return false;

        skipFractionAndExponent (p);
        return true;
    }

    /** Nesting and number literals, on the characters the parser reads. Strings
        are skipped the way the parser reads them, with either quote character.
    */
    bool hasSafeJsonSyntax (CharPointer p)
    {
        int depth = 0;

        for (;;)
        {
            const auto c = *p;

            if (c == 0)
                return true;

            if (c == '"' || c == '\'')
            {
                ++p;

                for (;;)
                {
                    const auto d = p.getAndAdvance();

                    // Unterminated: the parser fails here.
                    if (d == 0)
                        return true;

                    if (d == c)
                        break;

                    if (d == '\\')
                    {
                        if (*p == 0)
                            return true;

                        ++p;
                    }
                }
            }
            else if (c == '{' || c == '[')
            {
                if (++depth > maxJsonDepth)
                    return false;

                ++p;
            }
            else if (c == '}' || c == ']')
            {
                // The parser reads one top-level value and nothing after it.
                if (--depth <= 0)
                    return true;

                ++p;
            }
            else if (c == '-' || isAsciiDigit (c))
            {
                if (! skipJsonNumber (p))
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    /** Every string value of a parsed document, read as a number by var's
        conversions, must read safely.
    */
    bool hasSafeStrings (const juce::var& value)
    {
        if (value.isString())
            return isSafeNumberText (value.toString().getCharPointer());

        if (auto* array = value.getArray())
        {
            for (const auto& element : *array)
                if (! hasSafeStrings (element))
                    return false;
        }
        else if (auto* object = value.getDynamicObject())
        {
            for (const auto& property : object->getProperties())
                if (! hasSafeStrings (property.value))
                    return false;
        }

        return true;
    }

    //==============================================================================
    /** Walks XML text in the subset JUCE's writer produces, deciding every step on
        ASCII characters only, so it reads the structure exactly as the parser does.
    */
    class XmlScanner
    {
    public:
        explicit XmlScanner (CharPointer text) : p (text) {}

        bool scanDocument()
        {
            skipSpace();

            // The only processing instruction allowed: the leading declaration.
            if (startsWith ("<?xml"))
            {
                p += 5;

                if (! skipPast ("?>"))
                    return false;
            }

            if (! skipSpaceAndComments())
                return false;

            if (*p != '<' || ! scanElement (1))
                return false;

            // The parser reads nothing after the root element; a damaged tail
            // still marks the blob as damaged.
            while (*p != 0)
            {
                if (startsWith ("<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (*p == '<')
                {
                    return false;
                }
                else
                {
                    ++p;
                }
            }

            return true;
        }

    private:
        static bool isNameChar (juce::juce_wchar c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit (c)
                   || c == '_' || c == ':' || c == '.' || c == '-';
        }

        static bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        bool startsWith (const char* text) const
        {
            auto q = p;

            for (; *text != 0; ++text, ++q)
                if (*q != (juce::juce_wchar) (juce::uint8) *text)
                    return false;

            return true;
        }

        bool skipPast (const char* text)
        {
            for (; *p != 0; ++p)
            {
                if (startsWith (text))
                {
                    p += (int) std::strlen (text);
                    return true;
                }
            }

            return false;
        }

        void skipSpace()
        {
            while (isSpace (*p))
                ++p;
        }

        bool skipSpaceAndComments()
        {
            for (;;)
            {
                skipSpace();

                if (! startsWith ("<!--"))
                    return true;

                p += 4;

                if (! skipPast ("-->"))
                    return false;
            }
        }

        void skipName()
        {
            while (isNameChar (*p))
                ++p;
        }

        /** The predefined entities and character references of a scalar value;
            anything else could make the parser expand markup out of text.
        */
        bool skipReference()
        {
            ++p;

            for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                if (startsWith (name))
                {
                    p += (int) std::strlen (name);
                    return true;
                }
            }

            if (*p != '#')
                return false;

            ++p;
            const bool hex = *p == 'x';

            if (hex)
                ++p;

            juce::uint32 value = 0;
            int digits = 0;

            for (;; ++p)
            {
                const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                       : (isAsciiDigit (*p) ? (int) (*p - '0') : -1);

                if (digit < 0)
                    break;

                if (++digits > (hex ? 6 : 7))
                    return false;

                value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
            }

            if (digits == 0 || *p != ';')
                return false;

            ++p;
            return value != 0 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
        }

        bool skipAttributeValue()
        {
            const auto quote = *p;
            ++p;

            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                    return false;

                if (c == quote)
                {
                    ++p;
                    return true;
                }

                if (c == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }

        bool scanElement (int depth)
        {
            if (depth > maxXmlDepth || ++elements > maxXmlElements)
                return false;

            ++p;

            if (! isNameChar (*p))
                return false;

            skipName();

            for (int own = 0;;)
            {
                const bool spaced = isSpace (*p);
                skipSpace();

                if (startsWith ("/>"))
                {
                    p += 2;
                    return true;
                }

                if (*p == '>')
                {
                    ++p;
                    break;
                }

                if (! spaced || ! isNameChar (*p))
                    return false;

                skipName();
                skipSpace();

                if (*p != '=')
                    return false;

                ++p;
                skipSpace();

                if ((*p != '"' && *p != '\'') || ! skipAttributeValue())
                    return false;

                if (++own > maxAttributesPerElement || ++attributes > maxXmlAttributes)
                    return false;
            }

            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                    return false;

                if (c == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else if (c != '<')
                {
                    ++p;
                }
                else if (startsWith ("</"))
                {
                    // The parser ends the element at the next '>', whatever it names.
                    return skipPast (">");
                }
                else if (startsWith ("<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    p += 9;

                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (! scanElement (depth + 1))
                {
                    // Also a processing instruction: followed by text inside an
                    // element, it sends the parser round for ever.
                    return false;
                }
            }
        }

        CharPointer p;
        int elements = 0, attributes = 0;
    };

    /** JUCE keeps both of two attributes of one name (lookups read the first, the
        writer writes both), and hands attribute values to String's number readers.
    */
    bool hasSafeAttributes (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);

            for (int k = 0; k < i; ++k)
                if (element.getAttributeName (k) == name)
                    return false;

            if (! isSafeNumberText (element.getAttributeValue (i).getCharPointer()))
                return false;
        }

        for (auto* child : element.getChildIterator())
            if (! child->isTextElement() && ! hasSafeAttributes (*child))
                return false;

        return true;
    }
} // namespace

//==============================================================================
bool decodeUtf8 (const void* data, size_t numBytes, juce::String& text)
{
    text = {};

    if (data == nullptr || numBytes == 0)
        return numBytes == 0;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto* zero = static_cast<const juce::uint8*> (std::memchr (bytes, 0, numBytes));
    auto length = zero != nullptr ? (size_t) (zero - bytes) : numBytes;

    if (length > (size_t) std::numeric_limits<int>::max() || ! isStrictUtf8 (bytes, length))
        return false;

    if (length >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        length -= 3;
    }

    text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) length);
    return true;
}

bool isSafeNumberText (CharPointer p)
{
    // The prefix that getDoubleValue, getIntValue and getLargeIntValue read.
    p = p.findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    // The integer readers wrap in unsigned arithmetic and then negate: a value
    // that wraps to the lowest int or int64 overflows there.
    juce::uint32 low32 = 0;
    juce::uint64 low64 = 0;
    int significant = 0;

    for (; isAsciiDigit (*p); ++p)
    {
        const auto digit = (juce::uint32) (*p - '0');
        low32 = low32 * 10u + digit;
        low64 = low64 * 10u + digit;

        if (significant > 0 || digit != 0)
            ++significant;
    }

    if (negative && (low32 == 0x80000000u || low64 == 0x8000000000000000ull))
        return false;

    if (significant > maxIntegerDigits)
        return false;

    return skipFractionAndExponent (p) <= maxExponentDigits;
}

bool parseJson (const juce::String& text, juce::var& result)
{
    result = juce::var();

    if (! hasSafeJsonSyntax (text.getCharPointer()))
        return false;

    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed() || ! hasSafeStrings (parsed))
        return false;

    result = parsed;
    return true;
}

bool parseJson (const void* data, size_t numBytes, juce::var& result)
{
    juce::String text;
    result = juce::var();
    return decodeUtf8 (data, numBytes, text) && parseJson (text, result);
}

std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes)
{
    juce::String text;

    // JUCE's XML loading keeps a byte-order mark, which then fails to parse.
    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
        return {};

    if (! decodeUtf8 (data, numBytes, text) || ! XmlScanner (text.getCharPointer()).scanDocument())
        return {};

    auto xml = juce::parseXML (text);

    if (xml == nullptr || ! hasSafeAttributes (*xml))
        return {};

    return xml;
}
} // namespace SafeParsers
