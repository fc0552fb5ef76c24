#!/usr/bin/env python3
"""Writes a Kdenlive or a Shotcut project that plays one clip through one of
our frei0r effects with the given settings, as the editor would save it.

    editor_project.py EDITOR EDITORS_DIR FILTER CLIP FRAMES WIDTH HEIGHT [ALIAS=VALUE ...]

EDITOR is kdenlive or shotcut; EDITORS_DIR holds the descriptions that
editor_effects wrote (kdenlive/effects, shotcut/filters); VALUE is the value
the user sees and sets; the others keep the defaults the descriptions give,
saved in the project as the editor saves them. What the project stores for it is worked out from
those descriptions, the way the editor does it: Kdenlive divides what a
slider shows by the parameter's factor, stores the entry of a list's
paramlist that stands where the value stands in its paramlistdisplay, and a
check box's value (or the choice a pair of them makes) as it is; Shotcut's panel stores what its toDouble() makes
of the slider's value. A description that shows a value
other than the one the module takes therefore makes the render differ.
"""
import re
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape


def kdenlive_values(editors, filter_name, settings):
    effect = ET.parse(f"{editors}/kdenlive/effects/frei0r_{filter_name}.xml").getroot()
    params = {p.get("name"): p for p in effect.findall("parameter")}
    # Kdenlive saves every parameter: those not set at their defaults.
    stored = {name: p.get("default") for name, p in params.items()}
    for alias, shown in settings.items():
        if alias not in params:
            sys.exit(f"editor_project: Kdenlive's {filter_name} has no parameter {alias}")
        p = params[alias]
        kind = p.get("type")
        if kind in ("constant", "animated", "double"):
            # Kdenlive writes a double with six decimals.
            stored[alias] = f"{float(shown) / float(p.get('factor', '1')):.6f}"
        elif kind == "list":
            entries = p.get("paramlist").split(";")
            names = p.find("paramlistdisplay").text.split(",")
            # A value among those shown, or (a choice between check boxes
            # such as FHT/DCT) the box's own 0 or 1.
            if shown in names:
                stored[alias] = entries[names.index(shown)]
            elif shown in entries:
                stored[alias] = shown
            else:
                sys.exit(f"editor_project: Kdenlive's {alias} does not list {shown}")
        elif kind == "bool":
            stored[alias] = shown
        else:
            sys.exit(f"editor_project: unexpected Kdenlive parameter type {kind} for {alias}")
    return stored


def shotcut_values(editors, filter_name, settings):
    with open(f"{editors}/shotcut/filters/ycfilter_{filter_name}/ui.qml", encoding="utf-8") as f:
        panel = f.read()
    ranges = {m.group(1): (int(m.group(2)), int(m.group(3)))
              for m in re.finditer(r"updateFilter\('([^']+)', toDouble\(value, (-?\d+), (-?\d+)\)", panel)}
    # A new filter gets the panel's defaults, which Shotcut saves with it.
    defaults = panel[panel.index("function setDefaults()"):]
    defaults = defaults[:defaults.index("}")]
    stored = dict(re.findall(r"filter\.set\('([^']+)', ([^)]+)\);", defaults))
    for alias, shown in settings.items():
        if alias in ranges:
            low, high = ranges[alias]
            # MLT keeps a double set from QML with six significant digits.
            stored[alias] = f"{(float(shown) - low) / (high - low):g}"
        elif f"filter.set('{alias}'" in panel:
            stored[alias] = shown
        else:
            sys.exit(f"editor_project: Shotcut's {filter_name} panel never sets {alias}")
    return stored


def profile(width, height):
    return (f'<profile description="{width}x{height} 25 fps" width="{width}" height="{height}" progressive="1" '
            f'sample_aspect_num="1" sample_aspect_den="1" display_aspect_num="{width}" display_aspect_den="{height}" '
            f'frame_rate_num="25" frame_rate_den="1" colorspace="601"/>')


def properties(pairs, indent):
    return "".join(f'{indent}<property name="{escape(k)}">{escape(str(v))}</property>\n' for k, v in pairs)


def kdenlive_project(filter_name, clip, frames, width, height, stored):
    last = frames - 1
    effect = [("mlt_service", f"frei0r.{filter_name}"), ("kdenlive_id", f"frei0r.{filter_name}"),
              ("kdenlive:collapsed", "0")] + list(stored.items())
    clip_props = [("length", frames), ("eof", "pause"), ("resource", clip), ("mlt_service", "avformat-novalidate"),
                  ("seekable", "1"), ("kdenlive:id", "2"), ("kdenlive:clip_type", "2"), ("set.test_audio", "1")]
    return f"""<?xml version='1.0' encoding='utf-8'?>
<mlt LC_NUMERIC="C" producer="main_bin" version="7.12.0">
 {profile(width, height)}
 <producer id="producer0" in="0" out="{last}">
{properties(clip_props, "  ")} </producer>
 <playlist id="main_bin">
{properties([("kdenlive:docproperties.version", "1.04"), ("kdenlive:docproperties.kdenliveversion", "22.12.3"),
             ("kdenlive:docproperties.profile", "custom"), ("xml_retain", "1")], "  ")}  <entry producer="producer0" in="0" out="{last}"/>
 </playlist>
 <producer id="black_track" in="0" out="{last}">
{properties([("length", frames), ("eof", "continue"), ("resource", "black"), ("aspect_ratio", "1"),
             ("mlt_service", "color"), ("kdenlive:playlistid", "black_track"), ("mlt_image_format", "rgba"),
             ("set.test_audio", "0")], "  ")} </producer>
 <producer id="producer1" in="0" out="{last}">
{properties(clip_props, "  ")} </producer>
 <playlist id="playlist0">
  <property name="kdenlive:audio_track">0</property>
  <entry producer="producer1" in="0" out="{last}">
   <property name="kdenlive:id">2</property>
   <filter id="filter0">
{properties(effect, "    ")}   </filter>
  </entry>
 </playlist>
 <playlist id="playlist1"/>
 <tractor id="tractor0" in="0" out="{last}">
  <property name="kdenlive:trackheight">67</property>
  <property name="kdenlive:timeline_active">1</property>
  <property name="kdenlive:track_name">V1</property>
  <track hide="audio" producer="playlist0"/>
  <track hide="audio" producer="playlist1"/>
 </tractor>
 <tractor id="tractor1" global_feed="1" in="0" out="{last}">
  <property name="kdenlive:projectTractor">1</property>
  <track producer="black_track"/>
  <track producer="tractor0"/>
 </tractor>
</mlt>
"""


def shotcut_project(filter_name, clip, frames, width, height, stored):
    last = frames - 1
    effect = [("mlt_service", f"frei0r.{filter_name}"), ("shotcut:filter", f"ycfilter_{filter_name}")]
    effect += list(stored.items())
    chain = [("length", frames), ("eof", "pause"), ("resource", clip), ("mlt_service", "avformat-novalidate"),
             ("seekable", "1"), ("shotcut:caption", clip)]
    return f"""<?xml version="1.0" standalone="no"?>
<mlt LC_NUMERIC="C" version="7.12.0" title="Shotcut version 22.12.21" producer="main_bin">
  {profile(width, height)}
  <playlist id="main_bin">
    <property name="xml_retain">1</property>
  </playlist>
  <producer id="black" in="0" out="{last}">
{properties([("length", frames), ("eof", "pause"), ("resource", "0"), ("aspect_ratio", "1"), ("mlt_service", "color"),
             ("mlt_image_format", "rgba"), ("set.test_audio", "0")], "    ")}  </producer>
  <playlist id="background">
    <entry producer="black" in="0" out="{last}"/>
  </playlist>
  <chain id="chain0" out="{last}">
{properties(chain, "    ")}    <filter id="filter0">
{properties(effect, "      ")}    </filter>
  </chain>
  <playlist id="playlist0">
    <property name="shotcut:video">1</property>
    <property name="shotcut:name">V1</property>
    <entry producer="chain0" in="0" out="{last}"/>
  </playlist>
  <tractor id="tractor0" title="Shotcut version 22.12.21" in="0" out="{last}">
    <property name="shotcut">1</property>
    <track producer="background"/>
    <track producer="playlist0"/>
  </tractor>
</mlt>
"""


def main(argv):
    if len(argv) < 8 or argv[1] not in ("kdenlive", "shotcut"):
        sys.exit(__doc__)
    editor, editors, filter_name, clip = argv[1:5]
    frames, width, height = (int(a) for a in argv[5:8])
    settings = dict(a.split("=", 1) for a in argv[8:])
    if editor == "kdenlive":
        text = kdenlive_project(filter_name, clip, frames, width, height,
                                kdenlive_values(editors, filter_name, settings))
    else:
        text = shotcut_project(filter_name, clip, frames, width, height,
                               shotcut_values(editors, filter_name, settings))
    sys.stdout.write(text)


if __name__ == "__main__":
    main(sys.argv)
