#!/usr/bin/env python3
"""Shows what a screen reader sees of a running Kwerda window, through AT-SPI.

Prints the accessible tree of the application (role, name, value and the labels that
name a control), then, with --search, drives a search the way an assistive tool
can: it writes the folder and the expression into their fields, presses Start through
the button's action, prints the progress bar's changes as AT-SPI reports them and the
rows of the results list.

Either start Kwerda from the script (--start), inside a session bus and a display:

    xvfb-run -a dbus-run-session -- python3 scripts/a11y_tree.py \\
        --start build/bin/kwerda --search FOLDER EXPRESSION

(--home names the program folder; without it a temporary one is used, whose Cfg.ini
skips the first-start language question; --language English starts in that language),
or attach to a Kwerda already running with accessibility on, on the same session bus:

    QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 build/bin/kwerda --home HOME &
    python3 scripts/a11y_tree.py

Exits 0 when the window was found with a name for every control (and the search
listed rows), 1 when it did not appear within --wait seconds, 2 when a search step
failed, 3 when a control a user works with has neither a name nor a label. A Kwerda started by the
script is ended before the script exits.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    # The bindings come with the system's Python (Debian: python3-pyatspi); another
    # Python first on PATH (a virtual environment, pyenv) does not have them.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and \
            os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise


LIST_ROLES = (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE)


def find_app(name, wait):
    end = time.monotonic() + wait
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.25)
        # The desktop's list of applications is cached: let the events that change it
        # arrive, and read it afresh.
        while context.pending():
            context.iteration(False)
        desktop.clear_cache()
    return None


def value_of(node):
    try:
        v = node.queryValue()
    except NotImplementedError:
        return None
    return v.currentValue, v.minimumValue, v.maximumValue


def labels_of(node):
    out = []
    try:
        for rel in node.getRelationSet():
            if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(rel.getNTargets()):
                    out.append(rel.getTarget(i).name)
    except Exception:
        pass
    return out


def describe(node):
    role = node.getRoleName()
    text = "%s %r" % (role, node.name)
    value = value_of(node)
    if value is not None:
        text += " value=%g min=%g max=%g" % value
    labels = labels_of(node)
    if labels:
        text += " labelled-by=%r" % labels
    if node.description:
        text += " description=%r" % node.description
    return text


def dump(node, depth=0, rows=8, out=sys.stdout):
    print("  " * depth + describe(node), file=out)
    count = node.childCount
    shown = count
    # A list or table may hold a great many rows: the first few tell enough.
    if node.getRole() in LIST_ROLES:
        shown = min(count, rows)
    for i in range(shown):
        child = node.getChildAtIndex(i)
        if child is not None:
            dump(child, depth + 1, rows, out)
    if shown < count:
        print("  " * (depth + 1) + "... %d more" % (count - shown), file=out)


def walk(node):
    yield node
    if node.getRole() in LIST_ROLES:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def unnamed_controls(app):
    roles = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
             pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
             pyatspi.ROLE_ENTRY, pyatspi.ROLE_PROGRESS_BAR, *LIST_ROLES,
             pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER}
    out = []
    for node in walk(app):
        # A combo box's pop-up list is read as part of the box.
        if node.getRole() == pyatspi.ROLE_LIST and node.parent is not None and \
                node.parent.getRole() == pyatspi.ROLE_COMBO_BOX:
            continue
        if node.getRole() in roles and not node.name.strip() and not labels_of(node):
            out.append("%s under %s" % (node.getRoleName(), describe(node.parent)))
    return out


def find(root, role, name=None):
    """The first node of the role (and name) in the tree under root, or None."""
    for node in walk(root):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def set_text(node, text):
    node.queryEditableText().setTextContents(text)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def search(app, folder, expression, wait):
    """Runs one search from the window as an assistive tool would; False on a failed step."""
    # The search page's upper panel holds Start (named the same in every language), the
    # progress bar, then the folder box as its first combo box and the expression as
    # its first text of several lines.
    start = find(app, pyatspi.ROLE_PUSH_BUTTON, name="Start")
    panel = start.parent if start is not None else None
    if panel is None:
        print("search: no Start button")
        return False
    bar = find(panel, pyatspi.ROLE_PROGRESS_BAR)
    folder_box = find(panel, pyatspi.ROLE_COMBO_BOX)
    memo = None
    for node in walk(panel):
        if node.getRole() == pyatspi.ROLE_TEXT and \
                node.getState().contains(pyatspi.STATE_MULTI_LINE):
            memo = node
            break
    if bar is None or folder_box is None or memo is None:
        print("search: the page lacks its progress bar, folder box or expression field")
        return False
    fields = [n for n in walk(folder_box) if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)]
    try:
        set_text(fields[0] if fields else folder_box, folder)
        set_text(memo, expression)
    except NotImplementedError:
        print("search: the folder or expression field takes no text")
        return False

    seen = []

    def on_event(event):
        # The event carries no value of its own: the bar is read as the event arrives,
        # which during a run may already be a later state.
        if event.source == bar:
            seen.append("%s: name=%r value=%s" % (event.type.split(":")[-1], bar.name, value_of(bar)))

    pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                           "object:property-change:accessible-value",
                                           "object:value-changed")
    print("search: folder %r, expression %r, pressing %s" % (folder, expression, describe(start)))
    press(start)

    # Events arrive through the main loop; run it until the bar says the run is over
    # (its value reaches its maximum with a summary as its name) or time runs out.
    loop = GLib.MainLoop()
    end = time.monotonic() + wait

    def check():
        v = value_of(bar)
        done = v is not None and v[2] > 0 and v[0] >= v[2] and bar.name and seen
        if done or time.monotonic() > end:
            loop.quit()
            return False
        return True

    GLib.timeout_add(200, check)
    loop.run()
    pyatspi.Registry.deregisterEventListener(on_event, "object:property-change:accessible-name",
                                             "object:property-change:accessible-value",
                                             "object:value-changed")
    print("progress bar events (%d):" % len(seen))
    for line in seen[:40]:
        print("  " + line)
    print("progress bar after the run: " + describe(bar))
    results = None
    for node in walk(app):
        if node.getRole() in LIST_ROLES and node.parent is not None and \
                node.parent.getRole() != pyatspi.ROLE_COMBO_BOX:
            results = node
            break
    if results is None:
        print("search: no results list")
        return False
    print("results list: " + describe(results) + ", %d children" % results.childCount)
    rows = 0
    for i in range(results.childCount):
        row = results.getChildAtIndex(i)
        if row.getRole() in (pyatspi.ROLE_TABLE_COLUMN_HEADER, pyatspi.ROLE_TABLE_ROW_HEADER):
            print("  header: %s" % describe(row))
            continue
        if rows < 12:
            print("  row %d: %s" % (rows, describe(row)))
        rows += 1
    return rows > 0


def start(binary, home, language):
    """Starts Kwerda with accessibility on; returns the process and a folder to remove."""
    made = None
    if home is None:
        home = made = tempfile.mkdtemp(prefix="kwerda-a11y-")
    cfg = os.path.join(home, "Cfg.ini")
    if made is not None or language:
        lines = ["[Jezyk]", "PytajOWybor=0"]
        if language:
            lines.append("Wybrany=" + language)
        with open(cfg, "w", encoding="utf-8") as f:
            f.write("\r\n".join(lines) + "\r\n")
    env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.setdefault("QT_QPA_PLATFORM", "xcb")
    process = subprocess.Popen([binary, "--home", home], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return process, made


def stop(process, made):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    if made is not None:
        shutil.rmtree(made, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--app", default="Kwerda", help="the application's name on the bus")
    parser.add_argument("--start", metavar="KWERDA", help="start this kwerda executable first")
    parser.add_argument("--home", help="program folder for --start (default: a temporary one)")
    parser.add_argument("--language", help="language for --start, written into Cfg.ini")
    parser.add_argument("--wait", type=float, default=20, help="seconds to wait for the window")
    parser.add_argument("--rows", type=int, default=8, help="rows of a list to print")
    parser.add_argument("--search", nargs=2, metavar=("FOLDER", "EXPRESSION"),
                        help="run a search from the window and show what it reports")
    args = parser.parse_args()

    process, made = start(args.start, args.home, args.language) if args.start else (None, None)
    try:
        app = find_app(args.app, args.wait)
        if app is None:
            names = [a.name for a in pyatspi.Registry.getDesktop(0) if a is not None]
            print("%s did not appear on the accessibility bus (there: %s)" % (args.app, names),
                  file=sys.stderr)
            return 1
        dump(app, rows=args.rows)
        missing = unnamed_controls(app)
        print("controls without a name or label: %d %s" % (len(missing), missing))
        if args.search and not search(app, args.search[0], args.search[1], args.wait):
            return 2
        return 3 if missing else 0
    finally:
        stop(process, made)


if __name__ == "__main__":
    sys.exit(main())
