/*
 * Tests the processor's saved-state blob: a four-byte magic number, a four-byte little-endian text
 * length, XML text and a zero byte. Each test builds or edits such blobs, feeds them to
 * setStateInformation or restoreState, and compares values and what saveState then returns. A blob
 * that must be refused has to leave the parameters, the saved bytes and softClipEnabled exactly as
 * before. An accepted blob is checked parameter by parameter and often byte for byte. The helpers
 * here forge blobs the save path cannot produce: truncated, with a rewritten length field, or with
 * raw bytes that are not UTF-8.
 */
#include "AllocationCounter.h"
#include "StateTestHelpers.h"
#include "state/StateTree.h"
#include "state/XmlParserGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// The exact XML a default-constructed processor saves: a declaration, one space, then the
// parameters in alphabetical order of id, each written with one decimal.
const char* const defaultXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Beef><PARAM id=\"depth\" value=\"3.0\"/><PARAM id=\"feed\" "
    "value=\"0.0\"/><PARAM id=\"freq\" value=\"1.0\"/><PARAM id=\"lfomix\" value=\"0.0\"/><PARAM id=\"mix\" "
    "value=\"50.0\"/><PARAM id=\"onoff\" value=\"1.0\"/><PARAM id=\"phase\" value=\"0.0\"/><PARAM id=\"sheen\" "
    "value=\"0.0\"/><PARAM id=\"time\" value=\"0.0\"/><PARAM id=\"trim\" value=\"0.0\"/><PARAM id=\"waveshape\" "
    "value=\"0.0\"/></Beef>";

/** A blob that sets "mix" to 20 when it is accepted. */
juce::MemoryBlock blobWithMix20()
{
    // A fresh source leaves every other parameter at its default, so mix is the only difference
    // from a default save; most refusal cases start from this valid blob and damage one part of
    // it.
    WendleAudioProcessor source;
    setParameter (source, "mix", 20.0f);
    return saveState (source);
}

// Overwrites bytes 4 to 7, the length field after the magic number, in little-endian order
// whatever the machine's byte order; the blob must already hold at least 8 bytes.
void setLengthField (juce::MemoryBlock& blob, juce::uint32 length)
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (static_cast<char*> (blob.getData()) + 4, &littleEndian, 4);
}

/** A host state blob around text given byte by byte, UTF-8 or not. */
juce::MemoryBlock blobWithBytes (const char* text)
{
    juce::MemoryOutputStream output;
    output.writeInt (0x21324356);
    // The length counts the text only, not the zero byte written after it; strlen also means the
    // text cannot contain a zero byte of its own.
    output.writeInt ((int) std::strlen (text));
    output.write (text, std::strlen (text));
    output.writeByte (0);
    return output.getMemoryBlock();
}

// Copies the leading numBytes into a new block; every caller here passes no more than the blob's
// size (8, half the size, size minus one).
juce::MemoryBlock firstBytes (const juce::MemoryBlock& blob, size_t numBytes)
{
    return { blob.getData(), numBytes };
}
} // namespace

TEST (StateInformation, DefaultInstanceSavesTheExactBlob)
{
    WendleAudioProcessor processor;
    const auto blob = saveState (processor);

    const auto textLength = std::strlen (defaultXml);
    juce::MemoryOutputStream expected;
    // The magic number's bytes are spelled out one by one, so this test pins the saved byte order
    // rather than relying on writeInt.
    for (const int byte : { 0x56, 0x43, 0x32, 0x21 })
        expected.writeByte ((char) byte);
    // writeInt writes little-endian, matching the order the header's magic bytes take above.
    expected.writeInt ((int) textLength);
    expected.write (defaultXml, textLength);
    expected.writeByte (0);

    EXPECT_EQ (blob, expected.getMemoryBlock());
}

TEST (StateInformation, RestoresEveryParameterIntoAFreshInstance)
{
    WendleAudioProcessor source;
    setUnusualValues (source);
    const auto blob = saveState (source);

    WendleAudioProcessor restored;
    restoreState (restored, blob);

    // Comparing the saved blob as well as the values catches anything the save writes besides
    // parameter values.
    EXPECT_EQ (allParameterValues (restored), allParameterValues (source));
    EXPECT_EQ (saveState (restored), blob);
    // A successful restore leaves currentPresetId at 1, whatever the source had.
    EXPECT_EQ (restored.currentPresetId, 1);
}

TEST (StateInformation, IgnoresUnacceptableBlobs)
{
    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> makeBlob;
    };

    // Every case must change nothing. The cases share one processor and one baseline, so a case
    // that is wrongly accepted also makes the cases after it fail.
    const Case cases[] = {
        { "nothing", [] { return juce::MemoryBlock(); } },
        { "header only", [] { return firstBytes (blobWithMix20(), 8); } },
        { "magic in big-endian order",
          []
          {
              auto blob = blobWithMix20();
              auto* bytes = static_cast<char*> (blob.getData());
              // Reversing the four header bytes gives the magic number in the other byte order,
              // which must be refused.
              std::swap (bytes[0], bytes[3]);
              std::swap (bytes[1], bytes[2]);
              return blob;
          } },
        { "zero length",
          []
          {
              auto blob = blobWithMix20();
              setLengthField (blob, 0);
              return blob;
          } },
        { "negative length",
          []
          {
              auto blob = blobWithMix20();
              // Read as a signed 32-bit length, 0xffffffff is -1.
              setLengthField (blob, 0xffffffff);
              return blob;
          } },
        { "XML cut short",
          []
          {
              const auto blob = blobWithMix20();
              // The header is only 8 bytes of several hundred, so halving the size cuts inside the
              // XML.
              return firstBytes (blob, blob.getSize() / 2);
          } },
        { "not XML", [] { return blobWithXml ("mix=20"); } },
        { "foreign root", [] { return blobWithXml ("<Other><PARAM id=\"mix\" value=\"20.0\"/></Other>"); } },
        // The framework's parser loops forever on this one.
        { "processing instruction followed by text",
          [] { return blobWithXml ("<Beef><?x?>text<PARAM id=\"mix\" value=\"20.0\"/></Beef>"); } },
        // ... and recurses once for each level of this one, past the end of the stack.
        { "elements nested a hundred thousand deep",
          []
          {
              return blobWithXml ("<Beef><PARAM id=\"mix\" value=\"20.0\"/>" +
                                  juce::String::repeatedString ("<a>", 100000) +
                                  juce::String::repeatedString ("</a>", 100000) + "</Beef>");
          } },
        { "elements nested one level too deep",
          []
          {
              // Counting the root as one level, maximumDepth levels of a inside Beef put the
              // deepest element at maximumDepth + 1.
              const auto depth = XmlParserGuard::maximumDepth;
              return blobWithXml ("<Beef><PARAM id=\"mix\" value=\"20.0\"/>" +
                                  juce::String::repeatedString ("<a>", depth) +
                                  juce::String::repeatedString ("</a>", depth) + "</Beef>");
          } },
        // The framework reads these one way and writes them another.
        { "bytes that are not UTF-8",
          [] { return blobWithBytes ("<Beef><PARAM id=\"mix\" value=\"2\xb5.0\"/></Beef>"); } },
        { "overlong UTF-8", [] { return blobWithBytes ("<Beef><PARAM id=\"mix\" value=\"2\xc0\xb0.0\"/></Beef>"); } },
        { "reference to a character UTF-8 cannot hold",
          [] { return blobWithXml ("<Beef><PARAM id=\"mix\" value=\"&#xD800;\"/></Beef>"); } },
        // The tree would take the first value and save the second.
        { "attribute given twice",
          [] { return blobWithXml ("<Beef><PARAM id=\"mix\" value=\"20.0\" value=\"30.0\"/></Beef>"); } },
        // The parser would read an entity's name up to the next ';', whatever
        // markup lies between, and expand entities of a document type.
        { "reference to an entity",
          [] {
              return blobWithXml (
                  "<!DOCTYPE Beef [<!ENTITY m \"20.0\">]><Beef><PARAM id=\"mix\" value=\"&m;\"/></Beef>");
          } },
        // Only the shape a saved state has: anything else would load now and
        // be saved in a form no earlier state had.
        { "element of another type",
          [] { return blobWithXml ("<Beef><PARAM id=\"mix\" value=\"20.0\"/><Other/></Beef>"); } },
        { "parameter in lower case", [] { return blobWithXml ("<Beef><param id=\"mix\" value=\"20.0\"/></Beef>"); } },
        { "element inside a parameter",
          [] { return blobWithXml ("<Beef><PARAM id=\"mix\" value=\"20.0\"><PARAM/></PARAM></Beef>"); } },
        { "text in the root", [] { return blobWithXml ("<Beef>x<PARAM id=\"mix\" value=\"20.0\"/></Beef>"); } },
        { "CDATA in the root",
          [] { return blobWithXml ("<Beef><![CDATA[<x>]]><PARAM id=\"mix\" value=\"20.0\"/></Beef>"); } },
        { "id given twice",
          [] {
              return blobWithXml ("<Beef><PARAM id=\"mix\" value=\"20.0\"/><PARAM id=\"mix\" value=\"30.0\"/></Beef>");
          } },
        { "parameter without a value", [] { return blobWithXml ("<Beef><PARAM id=\"mix\"/></Beef>"); } },
        { "parameter without an id", [] { return blobWithXml ("<Beef><PARAM value=\"20.0\"/></Beef>"); } },
        { "third attribute on a parameter",
          [] { return blobWithXml ("<Beef><PARAM id=\"mix\" value=\"20.0\" note=\"x\"/></Beef>"); } },
        { "attribute on the root other than the output",
          [] { return blobWithXml ("<Beef version=\"2\"><PARAM id=\"mix\" value=\"20.0\"/></Beef>"); } },
        { "output that is neither choice",
          [] { return blobWithXml ("<Beef output=\"digital\"><PARAM id=\"mix\" value=\"20.0\"/></Beef>"); } },
    };

    WendleAudioProcessor processor;
    setUnusualValues (processor);
    // Unusual values and the digital output make the baseline differ from a fresh processor, so a
    // refused blob that still reset anything to a default would show as a change.
    processor.softClipEnabled = false;
    const auto before = saveState (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto blob = c.makeBlob();
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (saveState (processor), before);
        EXPECT_FALSE (processor.softClipEnabled);
    }
}

TEST (StateInformation, AcceptsBlobsWithTheRightRootAndEnoughText)
{
    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> makeBlob;
    };

    // Each case gets a fresh processor, so each one must itself set mix from its default to 20.
    const Case cases[] = {
        { "root in lower case", [] { return blobWithXml ("<beef><PARAM id=\"mix\" value=\"20.0\"/></beef>"); } },
        { "length beyond the data",
          []
          {
              auto blob = blobWithMix20();
              // A length running past the data is tolerated: the text is taken from what the blob
              // actually holds.
              setLengthField (blob, (juce::uint32) blob.getSize() + 100);
              return blob;
          } },
        { "no final zero byte",
          []
          {
              const auto blob = blobWithMix20();
              // Drops only the trailing zero byte, leaving the XML whole.
              return firstBytes (blob, blob.getSize() - 1);
          } },
        { "bytes after the text",
          []
          {
              auto blob = blobWithMix20();
              // Bytes after the terminating zero are ignored, even ones that would form a foreign
              // element.
              blob.append ("<Other/>", 8);
              return blob;
          } },
        { "one element per line, indented",
          [] {
              return blobWithXml ("<?xml version=\"1.0\"?>\n<Beef>\n  <PARAM id=\"mix\" value=\"20.0\"/>\n</Beef>\n");
          } },
        { "document type, comment and character references",
          []
          {
              // The entity is declared but never referenced. The character references resolve so
              // the first id reads mix and its value 20.0. The predefined entities give the second
              // child an id no parameter has.
              return blobWithXml ("<!DOCTYPE Beef [<!ENTITY m \"20.0\">]><Beef><!-- saved -->"
                                  "<PARAM id=\"&#109;ix\" value=\"2&#x30;.0\"/>"
                                  "<PARAM id=\"&lt;&amp;&gt;&quot;&apos;\" value=\"x\"/></Beef>");
          } },
        { "parameter written with an end tag",
          [] { return blobWithXml ("<Beef><PARAM value=\"20.0\" id=\"mix\"></PARAM></Beef>"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WendleAudioProcessor processor;
        const auto blob = c.makeBlob();
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (parameterValue (processor, "mix"), 20.0f);
    }
}

TEST (StateInformation, RestoredTreeKeepsUnknownChildrenAndAppendsMissingParameters)
{
    // The tree's own order, an unknown child, and no child for "sheen".
    const juce::String children = "<PARAM id=\"waveshape\" value=\"2.0\"/><PARAM id=\"mix\" value=\"20.0\"/>"
                                  "<PARAM id=\"extra\" value=\"x\"/><PARAM id=\"depth\" value=\"3.0\"/>"
                                  "<PARAM id=\"feed\" value=\"0.0\"/><PARAM id=\"freq\" value=\"1.0\"/>"
                                  "<PARAM id=\"lfomix\" value=\"0.0\"/><PARAM id=\"onoff\" value=\"1.0\"/>"
                                  "<PARAM id=\"phase\" value=\"0.0\"/><PARAM id=\"time\" value=\"0.0\"/>"
                                  "<PARAM id=\"trim\" value=\"0.0\"/>";
    // The trailing space matches the declaration a save writes.
    const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    WendleAudioProcessor processor;
    // The blob has no child for sheen, so the 1.0 set here must survive the restore.
    setParameter (processor, "sheen", 1.0f);
    restoreState (processor, blobWithXml (declaration + "<Beef>" + children + "</Beef>"));

    EXPECT_EQ (parameterValue (processor, "sheen"), 1.0f);
    EXPECT_EQ (parameterValue (processor, "waveshape"), 2.0f);
    EXPECT_EQ (parameterValue (processor, "mix"), 20.0f);
    // The save keeps the blob's child order and the unknown extra child, and appends sheen last
    // with its current value.
    EXPECT_EQ (xmlTextOf (saveState (processor)),
               declaration + "<Beef>" + children + "<PARAM id=\"sheen\" value=\"1.0\"/></Beef>");
}

TEST (StateInformation, ValueTextIsReadAsANumberThenFittedToTheRange)
{
    struct Case
    {
        const char* mixAttributes;
        float expectedMix;
    };

    // Mix spans 0 to 100: 500 and inf come back as the top and -3 as the bottom. Text that is no
    // number comes back as 0, and 33.333 comes back as 33.33.
    const Case cases[] = {
        { "value=\"abc\"", 0.0f },
        { "value=\"500\"", 100.0f },
        { "value=\"-3\"", 0.0f },
        { "value=\"33.333\"", 33.33f },
        { "value=\"inf\"", 100.0f },
        // The framework reads these as a number, NaN, which its clamping lets through.
        { "value=\"nan\"", 0.0f },
        { "value=\"-NaN\"", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mixAttributes);
        WendleAudioProcessor processor;
        // Starting at 73 shows whether a case changed mix at all.
        setParameter (processor, "mix", 73.0f);
        restoreState (processor,
                      blobWithXml (juce::String ("<Beef><PARAM id=\"mix\" ") + c.mixAttributes + "/></Beef>"));
        EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), c.expectedMix);
    }
}

TEST (StateInformation, FactoryPresetOrderAndItsTestChildAreSaved)
{
    WendleAudioProcessor processor;
    // Loading preset 4 must add a child with id test after the regular parameters.
    processor.loadFactoryPreset (4);

    const auto xml = juce::parseXML (xmlTextOf (saveState (processor)));
    ASSERT_NE (xml, nullptr);

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
        ids.add (child->getStringAttribute ("id"));

    EXPECT_EQ (ids.joinIntoString (" "), "depth feed freq lfomix mix onoff phase time trim waveshape sheen test");
    // The test value keeps every digit of the stored float, unlike the one-decimal values above.
    EXPECT_TRUE (
        xmlTextOf (saveState (processor)).endsWith ("<PARAM id=\"test\" value=\"60.28999710083008\"/></Beef>"));
}

TEST (StateInformation, StateWithoutATreeSavesABlobThatRestoringIgnores)
{
    WendleAudioProcessor processor;
    setUnusualValues (processor);
    const auto good = saveState (processor);

    // An empty tree is not valid, so the save below has nothing to write but the declaration.
    processor.parameters.replaceState ({});
    const auto empty = saveState (processor);

    const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    EXPECT_EQ (empty, blobWithXml (declaration));

    restoreState (processor, empty);
    // That blob has no Beef root, so restoring it is refused and the tree stays invalid.
    EXPECT_FALSE (processor.parameters.state.isValid());

    // A sound blob brings the tree back.
    WendleAudioProcessor fresh;
    // Restoring defaults first shows a valid blob brings the tree back. Good then restores the
    // unusual values on top.
    restoreState (processor, saveState (fresh));
    EXPECT_EQ (allParameterValues (processor), allParameterValues (fresh));
    restoreState (processor, good);
    EXPECT_EQ (saveState (processor), good);
}

TEST (StateInformation, RefusesAttributesTheFrameworkWouldReadAsBinaryData)
{
    // The framework reads a "base64:" attribute as binary data whose size is
    // the number before the first dot, and allocates that size before it
    // decodes anything: -4 asks for 2^64 - 4 bytes, 2000000000 for 2 GB.
    const char* const texts[] = {
        "<Beef><PARAM id=\"mix\" base64:value=\"-4.A\"/></Beef>",
        "<Beef><PARAM id=\"mix\" base64:value=\"2000000000.\"/></Beef>",
        "<Beef><PARAM id=\"mix\" base64:value=\"2000000000.A\"/></Beef>",
        "<Beef><PARAM id=\"mix\" base64:value=\"-1.\"/></Beef>",
        "<Beef><PARAM id=\"mix\" base64:value=\"4.AAAAAA\"/></Beef>",
        "<Beef><PARAM base64:id=\"-4.A\" value=\"20.0\"/></Beef>",
        "<Beef><PARAM id=\"mix\" value=\"20.0\" base64:value=\"-4.A\"/></Beef>",
        "<Beef base64:output=\"-4.A\"><PARAM id=\"mix\" value=\"20.0\"/></Beef>",
        "<Beef base64:=\"2000000000.\"><PARAM id=\"mix\" value=\"20.0\"/></Beef>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Beef><PARAM id=\"mix\" value=\"20.0\"/>"
        "<PARAM id=\"feed\" base64:value=\"-4.A\"/></Beef>",
    };

    WendleAudioProcessor processor;
    setUnusualValues (processor);
    processor.softClipEnabled = false;
    const auto before = saveState (processor);

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        const auto blob = blobWithXml (text);
        // The scope wraps only the call, so only allocations this thread makes while parsing are
        // counted.
        size_t largestAllocation = 0;
        {
            const AllocationCounter::Scope allocations;
            EXPECT_NO_THROW (processor.setStateInformation (blob.getData(), (int) blob.getSize()));
            largestAllocation = allocations.largestSize();
        }

        EXPECT_EQ (saveState (processor), before);
        EXPECT_FALSE (processor.softClipEnabled);
        // Without the counter (sanitizers, or not glibc) only the state checks run.
        if (AllocationCounter::isAvailable())
        {
            // Each text names a size of 2 GB or more, or a size the framework would read as
            // enormous. A largest allocation under 16 KB shows none of those sizes was ever
            // requested.
            EXPECT_LT (largestAllocation, 16u * 1024u);
        }

        // Should these be accepted again, the next case would commit gigabytes.
        if (HasFailure())
            break;
    }
}

TEST (StateInformation, SavesTheDigitalOutputAndRestoresEitherChoice)
{
    WendleAudioProcessor digital;
    setUnusualValues (digital);
    digital.softClipEnabled = false;
    // Saving with softClipEnabled false and then true gives the digital and analog forms of the
    // same state.
    const auto digitalBlob = saveState (digital);
    digital.softClipEnabled = true;
    const auto analogBlob = saveState (digital);

    // "Analog" adds nothing, so its state is the one saved before the choice was kept.
    EXPECT_EQ (xmlTextOf (digitalBlob), xmlTextOf (analogBlob).replace ("<Beef>", "<Beef output=\"Digital\">"));

    WendleAudioProcessor restored;
    restoreState (restored, digitalBlob);
    EXPECT_FALSE (restored.softClipEnabled);
    EXPECT_EQ (allParameterValues (restored), allParameterValues (digital));
    EXPECT_EQ (saveState (restored), digitalBlob);

    restoreState (restored, analogBlob);
    EXPECT_TRUE (restored.softClipEnabled);
    EXPECT_EQ (saveState (restored), analogBlob);

    restored.softClipEnabled = false;
    // An explicit output="Analog" is also accepted and turns soft clipping back on.
    restoreState (restored, blobWithXml ("<Beef output=\"Analog\"><PARAM id=\"mix\" value=\"20.0\"/></Beef>"));
    EXPECT_TRUE (restored.softClipEnabled);
    EXPECT_EQ (parameterValue (restored, "mix"), 20.0f);
}
