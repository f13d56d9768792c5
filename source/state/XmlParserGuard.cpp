#include "state/XmlParserGuard.h"

#include <cstring>

namespace
{
using CharPointer = XmlParserGuard::CharPointer;

/** A character of an element or attribute name, as the framework's parser reads names. */
bool isNameCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

bool startsWith (CharPointer text, const char* prefix)
{
    return text.compareUpTo (juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

bool skipPast (CharPointer& text, const char* end)
{
    const auto index = text.indexOf (juce::CharPointer_ASCII (end));
    if (index < 0)
        return false;

    text += index + (int) std::strlen (end);
    return true;
}

/** A comment or CDATA section after its "<". True only if one was skipped
    whole; a section without its end stays where it starts, for the caller to
    refuse.
*/
bool skipSection (CharPointer& text, const char* start, const char* end)
{
    if (!startsWith (text, start))
        return false;

    auto afterStart = text + (int) std::strlen (start);
    if (!skipPast (afterStart, end))
        return false;

    text = afterStart;
    return true;
}

bool skipName (CharPointer& text)
{
    if (!isNameCharacter (*text))
        return false;

    while (isNameCharacter (*text))
        ++text;

    return true;
}

/** A character that UTF-8 can hold, and so a saved state. */
bool isUnicodeScalarValue (juce::int64 c)
{
    return c >= 0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff);
}

/** A character reference after its "&": one of the five named ones, or the
    number of a character that UTF-8 can hold, with digits the parser reads in
    full. The parser would take anything else up to the next ';' as the name
    of an entity, however much markup lies in between.
*/
bool skipReference (CharPointer& text)
{
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (text.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
        {
            text += (int) std::strlen (name);
            return true;
        }

    if (*text != '#')
        return false;

    ++text;
    const bool hexadecimal = *text == 'x' || *text == 'X';
    if (hexadecimal)
        ++text;

    const int maximumDigits = hexadecimal ? 8 : 12;
    const int base = hexadecimal ? 16 : 10;
    juce::int64 character = 0;
    int digits = 0;

    for (; digits < maximumDigits && *text != ';'; ++digits, ++text)
    {
        const auto digit = hexadecimal ? juce::CharacterFunctions::getHexDigitValue (*text)
                                       : (juce::CharacterFunctions::isDigit (*text) ? (int) (*text - '0') : -1);
        if (digit < 0)
            return false;

        character = character * base + digit;
    }

    if (digits == 0 || *text != ';' || !isUnicodeScalarValue (character))
        return false;

    ++text;
    return true;
}

/** Character data up to the next '<' (text) or the closing quote (an attribute value). */
bool skipCharacterData (CharPointer& text, juce::juce_wchar end)
{
    for (;;)
    {
        const auto c = *text;
        if (c == end)
            return true;
        if (c == 0)
            return false;

        ++text;
        if (c == '&' && !skipReference (text))
            return false;
    }
}

/** The rest of a start tag after its name: attributes, then '>' or "/>".
    A name given twice is refused: the tree would take the first value and
    save the last, so the state would change by being saved.
*/
bool skipAttributes (CharPointer& text, bool& isEmptyElement)
{
    juce::StringArray names;

    for (;;)
    {
        text.incrementToEndOfWhitespace();

        if (*text == '>' || (*text == '/' && text[1] == '>'))
        {
            isEmptyElement = *text == '/';
            text += isEmptyElement ? 2 : 1;
            return true;
        }

        const auto nameStart = text;
        if (!skipName (text))
            return false;

        const juce::String name (nameStart, text);
        if (names.contains (name))
            return false;

        names.add (name);

        text.incrementToEndOfWhitespace();
        if (text.getAndAdvance() != '=')
            return false;

        text.incrementToEndOfWhitespace();
        const auto quote = text.getAndAdvance();
        if ((quote != '"' && quote != '\'') || !skipCharacterData (text, quote))
            return false;

        ++text;
    }
}

/** A document type after the declaration, as the parser skips it: up to the
    '>' that balances its '<'. Its entities are never expanded, since only
    the standard references pass.
*/
bool skipDocumentType (CharPointer& text)
{
    text.incrementToEndOfWhitespace();
    if (!startsWith (text, "<!DOCTYPE"))
        return true;

    text += 9;
    for (int open = 1; open > 0;)
    {
        const auto c = text.getAndAdvance();
        if (c == 0)
            return false;

        open += c == '<' ? 1 : (c == '>' ? -1 : 0);
    }

    return true;
}
} // namespace

bool XmlParserGuard::isPlainXml (CharPointer text)
{
    text.incrementToEndOfWhitespace();

    if (startsWith (text, "<?xml") && !skipPast (text, "?>"))
        return false;

    if (!skipDocumentType (text))
        return false;

    for (int depth = 0;;)
    {
        if (!skipCharacterData (text, '<'))
            return false;

        ++text;

        if (skipSection (text, "!--", "-->") || skipSection (text, "![CDATA[", "]]>"))
            continue;

        if (*text == '/')
        {
            if (--depth < 0 || !skipPast (text, ">"))
                return false;
        }
        else
        {
            bool isEmptyElement = false;
            if (!skipName (text) || !skipAttributes (text, isEmptyElement))
                return false;

            if (!isEmptyElement && ++depth > XmlParserGuard::maximumDepth)
                return false;
        }

        // The parser reads nothing after the outermost element.
        if (depth == 0)
            return true;
    }
}

bool XmlParserGuard::isWellFormedUtf8 (const char* text, int numBytes)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text);

    for (int i = 0; i < numBytes && bytes[i] != 0;)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const int length = (lead & 0xe0) == 0xc0 ? 2 : ((lead & 0xf0) == 0xe0 ? 3 : ((lead & 0xf8) == 0xf0 ? 4 : 0));
        if (length == 0 || length > numBytes - i)
            return false;

        // The smallest character a sequence of each length may hold, so that
        // no character has two spellings.
        constexpr juce::int64 smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        juce::int64 character = lead & (0x7f >> length);

        for (int k = 1; k < length; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

            character = (character << 6) | (bytes[i + k] & 0x3f);
        }

        if (character < smallest[length] || !isUnicodeScalarValue (character))
            return false;

        i += length;
    }

    return true;
}
