#!/usr/bin/python3
"""Prints, as JSON lines, the accessibility tree of the application whose process id is given, as a
screen reader reads it over AT-SPI: each object's depth, role, name, a few of its attributes and
states, and the text it holds when it is a text object."""
import json
import sys

import pyatspi


def describe(obj, depth):
    try:
        attributes = dict(item.split(':', 1) for item in obj.getAttributes() if ':' in item)
    except Exception:
        attributes = {}
    states = obj.getState()
    row = {
        'depth': depth,
        'role': obj.getRoleName(),
        'name': obj.name or '',
        'attributes': {k: v for k, v in attributes.items() if k in ('level', 'tag', 'xml-roles', 'posinset', 'setsize')},
        'states': [name for name, state in (('focused', pyatspi.STATE_FOCUSED), ('selected', pyatspi.STATE_SELECTED),
                                             ('expanded', pyatspi.STATE_EXPANDED), ('expandable', pyatspi.STATE_EXPANDABLE),
                                             ('modal', pyatspi.STATE_MODAL), ('showing', pyatspi.STATE_SHOWING))
                   if states.contains(state)],
    }
    try:
        text = obj.queryText()
        row['text'] = text.getText(0, min(text.characterCount, 200))
    except Exception:
        pass
    return row


def walk(obj, depth, out, limit):
    if obj is None or len(out) >= limit:
        return
    out.append(describe(obj, depth))
    for index in range(obj.childCount):
        try:
            child = obj.getChildAtIndex(index)
        except Exception:
            continue
        walk(child, depth + 1, out, limit)


def main():
    pids = {int(pid) for pid in sys.argv[1].split(',')}
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    for app in desktop:
        if app is not None and app.get_process_id() in pids:
            walk(app, 0, out, 20000)
    for row in out:
        print(json.dumps(row, ensure_ascii=False))


main()
