#!/usr/bin/env python3
"""Corrects the LV2 description that JUCE 7.0.5's juce_lv2_helper writes into a bundle.

Usage: fix-lv2-description.py BUNDLE_DIR

The generator gives the scale points of a choice parameter the framework's
normalised values (0, 0.5, 1) although the parameter's range, and the value
the plug-in takes from a host's patch:Set, are plain (0 to 2): a host that
sends a labelled choice's value gets another choice. It also writes a few
statements that the LV2 specifications do not allow. This script rewrites the
files in place, so that every scale point carries the plain value of its
choice and lv2_validate finds nothing but the port properties on parameters,
which the framework's own LV2 host reads to show choices and switches.

The plug-in binary never reads these files, so nothing here changes what it
does; each edit is checked against the text the generator is known to write
and the build fails if that text is not found. Running it again on fixed
files changes nothing.
"""
import re
import sys
from pathlib import Path


class UnexpectedDescription(Exception):
    pass


def replace_once(text, old, new, what):
    """Replaces the single occurrence of old; leaves text that already holds new alone."""
    count = text.count(old)
    if count == 1:
        return text.replace(old, new)
    if count == 0 and new and new in text:
        return text
    raise UnexpectedDescription(f"{what}: expected the generator's text once, found it {count} times")


def number(text):
    return float(text)


def plain_text(value):
    return f"{value:g}"


def fix_scale_points(block):
    """Gives the scale points of one lv2:Parameter block their plain values."""
    values = re.findall(r"\trdf:value (\S+) ;", block)
    if not values:
        return block

    minimum = re.search(r"\tlv2:minimum (\S+)\s*;", block)
    maximum = re.search(r"\tlv2:maximum (\S+?)\s*;", block)
    if not minimum or not maximum:
        raise UnexpectedDescription("a parameter with scale points has no range:\n" + block)
    low, high = number(minimum.group(1)), number(maximum.group(1))

    last = len(values) - 1
    if last < 1:
        raise UnexpectedDescription("a parameter has a single scale point:\n" + block)
    normalised = [i / last for i in range(len(values))]
    plain = [low + (high - low) * i / last for i in range(len(values))]
    found = [number(value) for value in values]

    def same(a, b):
        return all(abs(x - y) <= 1e-6 * max(1.0, abs(y)) for x, y in zip(a, b))

    if same(found, plain):
        return block
    if not same(found, normalised):
        raise UnexpectedDescription("scale points are neither normalised nor plain:\n" + block)

    values_iter = iter(plain)
    return re.sub(r"(\trdf:value )\S+( ;)", lambda m: m.group(1) + plain_text(next(values_iter)) + m.group(2), block)


def fix_dsp(text, uri):
    blocks = text.split("\n\n")
    text = "\n\n".join(fix_scale_points(b) if "a lv2:Parameter ;" in b else b for b in blocks)

    # doap:maintainer and doap:release belong to a doap:Project; the category
    # lets hosts file the plug-in under choruses.
    text = replace_once(text,
                        f"<{uri}>\n\tui:ui <{uri}:UI> ;\n\ta lv2:Plugin ;\n",
                        f"<{uri}>\n\tui:ui <{uri}:UI> ;\n\ta lv2:Plugin , lv2:ChorusPlugin , doap:Project ;\n",
                        "plug-in types")

    # The company has no e-mail address; the generator writes an empty IRI,
    # which a reader resolves to the description file itself.
    if "\t\tfoaf:mbox <> ;\n" in text:
        text = text.replace("\t\tfoaf:mbox <> ;\n", "")
    return text


def fix_ui(text):
    # ui:noUserResize is a feature, not extension data; opts:interface is
    # extension data (declared as such above it), not a feature.
    text = replace_once(text, "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n",
                        "\t\topts:interface ,\n\t\tui:resize ;\n", "UI extension data")
    text = re.sub(r"(\tlv2:optionalFeature\n\t\tui:(?:resize|noUserResize) ,\n)\t\topts:interface ,\n", r"\1", text)
    if re.search(r"\tlv2:optionalFeature\n(\t\t[^\n]*\n)*?\t\topts:interface", text):
        raise UnexpectedDescription("UI optional features: opts:interface is still listed")
    return text


def fix_manifest(text, uri):
    # The wrapper stores the program number of a preset under this property;
    # describe it, so hosts and validators know what it is.
    program = f"<{uri}:Program>"
    if program not in text:
        return text
    definition = (f"{program}\n"
                  "\ta rdf:Property ,\n"
                  "\t\towl:DatatypeProperty ;\n"
                  "\trdfs:label \"program\" ;\n"
                  "\trdfs:comment \"Number of the plug-in's program that a preset selects.\" ;\n"
                  "\trdfs:range xsd:int .\n")
    if definition in text:
        return text
    text = replace_once(text, "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n",
                        "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
                        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                        "@prefix owl:   <http://www.w3.org/2002/07/owl#> .\n",
                        "manifest prefixes")
    return text.rstrip("\n") + "\n\n" + definition


def plugin_uri(manifest):
    match = re.search(r"^<([^>]+)>\n\ta lv2:Plugin ;", manifest, re.MULTILINE)
    if not match:
        raise UnexpectedDescription("manifest.ttl names no plug-in")
    return match.group(1)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    bundle = Path(sys.argv[1])
    files = {name: bundle / f"{name}.ttl" for name in ("manifest", "dsp", "ui")}
    try:
        texts = {name: path.read_text(encoding="utf-8") for name, path in files.items() if path.exists()}
        if "manifest" not in texts or "dsp" not in texts:
            raise UnexpectedDescription("the bundle has no manifest.ttl or dsp.ttl")
        uri = plugin_uri(texts["manifest"])
        fixed = {"manifest": fix_manifest(texts["manifest"], uri), "dsp": fix_dsp(texts["dsp"], uri)}
        if "ui" in texts:
            fixed["ui"] = fix_ui(texts["ui"])
    except UnexpectedDescription as error:
        print(f"fix-lv2-description: {bundle}: {error}", file=sys.stderr)
        print("fix-lv2-description: the framework's generator wrote something else than this script knows",
              file=sys.stderr)
        return 1

    for name, text in fixed.items():
        if text != texts[name]:
            files[name].write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
