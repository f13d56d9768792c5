#pragma once

#include <juce_core/juce_core.h>

/** Checks on host state text before it reaches the framework's XML parser.
    That parser loops forever on some damaged documents and recurses as deep
    as their elements nest, and text it reads one way and writes another
    would change a state by saving it.
*/
class XmlParserGuard
{
public:
    using CharPointer = juce::String::CharPointerType;

    /** The state is two levels deep; this leaves room for any later form. */
    static constexpr int maximumDepth = 16;

    /** Whether the text is an optional declaration and document type, then
        one complete element of plain XML: elements with quoted attributes
        given once each, text with the standard character references,
        comments and CDATA, nested no deeper than maximumDepth. Processing
        instructions never are: the parser hangs on one followed by text.
    */
    static bool isPlainXml (CharPointer text);

    /** Whether text is well-formed UTF-8 up to its first zero byte. The
        framework reads malformed sequences (overlong ones among them) one way
        and writes them another.
    */
    static bool isWellFormedUtf8 (const char* text, int numBytes);
};
