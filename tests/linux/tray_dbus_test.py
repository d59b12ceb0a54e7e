#!/usr/bin/python3
"""The Linux tray program on a private session bus, seen by an independent client.

Each test starts its own dbus-daemon, a fresh runtime folder and the tray program; the test
itself plays the StatusNotifierWatcher (it owns org.kde.StatusNotifierWatcher and records
registrations) and the host (it reads the item's properties and menu and sends clicks),
through python3-dbus-next, not through the library the program uses.

    tray_dbus_test.py            (QUILL_TRAY and QUILL_STATUS_PIXELS name the two programs)
"""

import asyncio
import json
import os
import secrets
import shutil
import subprocess
import tempfile
import unittest
import warnings

from dbus_next import Message, MessageType, Variant
from dbus_next.aio import MessageBus
from dbus_next.service import ServiceInterface, method

TRAY = os.environ.get("QUILL_TRAY", "")
STATUS_PIXELS = os.environ.get("QUILL_STATUS_PIXELS", "")
LIMIT = 20  # seconds for anything to happen; a hung program fails instead of hanging the run

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
WATCHER_NAME = "org.kde.StatusNotifierWatcher"
BUS = ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus")
STARTING_TOOLTIP = "Quillmere \u00b7 \u6b63\u5728\u542f\u52a8\u2026"
STATUSES = ["busy", "ready", "partial", "stopped", "suspended"]


class CallFailed(Exception):
    """A D-Bus error reply."""

    def __init__(self, name, text):
        super().__init__(f"{name}: {text}")
        self.name = name


async def call(bus, destination, path, interface, member, signature="", body=()):
    """One method call; its reply's values, or CallFailed for an error reply."""
    reply = await asyncio.wait_for(
        bus.call(Message(destination=destination, path=path, interface=interface, member=member,
                         signature=signature, body=list(body))), LIMIT)
    if reply.message_type == MessageType.ERROR:
        raise CallFailed(reply.error_name, reply.body[0] if reply.body else "")
    return reply.body


def status_rgba(icon_status):
    """The status image as the portable core draws it: 4096 RGBA bytes."""
    return subprocess.run([STATUS_PIXELS, icon_status], check=True, capture_output=True).stdout


def argb(rgba):
    """RGBA pixels reordered to ARGB32 in network byte order."""
    out = bytearray(len(rgba))
    for i in range(0, len(rgba), 4):
        out[i:i + 4] = bytes([rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]])
    return bytes(out)


def item(entry_id, text, action="", enabled=True):
    return {"id": entry_id, "text": text, "enabled": enabled, "action": action}


def separator(entry_id):
    return {"id": entry_id, "text": "", "enabled": True, "separator": True}


def submenu(entry_id, text, children, enabled=True):
    return {"id": entry_id, "text": text, "enabled": enabled, "children": children}


def state(status="ready", icon_status="ready", tooltip="Quillmere", menu=None):
    return {"status": status, "iconStatus": icon_status, "tooltip": tooltip,
            "menu": menu if menu is not None else [item("logs", "Open logs", "logs")]}


# A menu with every kind of element: items with and without an action, a disabled item,
# separators at both levels, an enabled and a disabled submenu.
FULL_MENU = [
    item("logs", "Open_logs", "logs"),
    item("quiet", "No action"),
    item("off", "Off", "off", enabled=False),
    separator("sep"),
    submenu("more", "More", [item("about", "About", "about"), separator("sep2"),
                             item("child-off", "Child off", "x", enabled=False)]),
    submenu("locked", "Locked", [item("hidden", "Hidden", "hidden")], enabled=False),
]


class Watcher(ServiceInterface):
    """The notification area's watcher: records each item that registers."""

    def __init__(self):
        super().__init__(WATCHER_NAME)
        self.registered = asyncio.Queue()

    @method()
    def RegisterStatusNotifierItem(self, service: "s"):  # noqa: N802, F821 (D-Bus names and types)
        self.registered.put_nowait(service)

    @method()
    def RegisterStatusNotifierHost(self, service: "s"):  # noqa: N802, F821
        pass


class Tray:
    """The tray program with pipes on its standard streams."""

    def __init__(self, process):
        self.process = process

    @classmethod
    async def start(cls, env, *arguments):
        process = await asyncio.create_subprocess_exec(
            TRAY, *arguments, env=env, stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE,
            stderr=asyncio.subprocess.PIPE)
        return cls(process)

    async def line(self):
        """The next event line, parsed; None at the end of output."""
        text = await asyncio.wait_for(self.process.stdout.readline(), LIMIT)
        return json.loads(text) if text else None

    async def send(self, message):
        self.process.stdin.write((json.dumps(message) + "\n").encode())
        await self.process.stdin.drain()

    async def apply(self, message):
        """Sends a state and waits for its acknowledgement."""
        await self.send(message)
        answer = await self.line()
        if answer != {"event": "state-applied", "status": message["status"]}:
            raise AssertionError(f"expected state-applied, got {answer}")

    async def finish(self):
        """Ends input; the exit status, the rest of standard output and standard error."""
        if not self.process.stdin.is_closing():
            self.process.stdin.close()
        status = await asyncio.wait_for(self.process.wait(), LIMIT)
        return status, await self.process.stdout.read(), (await self.process.stderr.read()).decode()

    def kill(self):
        if self.process.returncode is None:
            self.process.kill()


class TrayOnPrivateBus(unittest.IsolatedAsyncioTestCase):
    """A private bus, a watcher and a host on it, and the tray program started in smoke mode."""

    start_watcher = True

    async def asyncSetUp(self):
        # dbus-next leaves a disconnected bus's socket to the garbage collector.
        warnings.simplefilter("ignore", ResourceWarning)
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.daemon.stdout.readline().decode().strip()
        self.runtime = tempfile.mkdtemp(prefix="quill-sni-")
        # Runs even when the set-up fails half-way; a tray left running ends with its bus.
        self.addCleanup(self._stop_bus)
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address, XDG_RUNTIME_DIR=self.runtime,
                        QUILLMERE_TRAY_INSTANCE_ID=secrets.token_hex(32))
        self.trays = []
        self.host = await asyncio.wait_for(MessageBus(bus_address=self.address).connect(), LIMIT)
        self.signals = asyncio.Queue()
        self.host.add_message_handler(self._on_message)
        self.watcher_bus = None
        self.watcher = None
        if self.start_watcher:
            await self.start_watcher_now()
        self.tray = await self.start_tray("--smoke")
        self.assertEqual(await self.tray.line(), {"event": "ready"})
        self.assertEqual(await self.tray.line(), {"event": "tray-visible"})
        self.item_name = f"org.kde.StatusNotifierItem-{self.tray.process.pid}-1"
        self.item_owner = (await call(self.host, *BUS, "GetNameOwner", "s", [self.item_name]))[0]
        await call(self.host, *BUS, "AddMatch", "s", [f"type='signal',sender='{self.item_owner}'"])

    async def asyncTearDown(self):
        for tray in self.trays:
            tray.kill()
            await asyncio.wait_for(tray.process.wait(), LIMIT)
        for bus in (self.host, self.watcher_bus):
            if bus and bus.connected:
                bus.disconnect()
                try:
                    await asyncio.wait_for(bus.wait_for_disconnect(), LIMIT)
                except Exception:  # noqa: BLE001 (a bus that broke on its own has nothing to wait for)
                    pass

    def _stop_bus(self):
        self.daemon.kill()
        self.daemon.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def _on_message(self, message):
        if message.message_type == MessageType.SIGNAL and message.interface in (ITEM_INTERFACE, MENU_INTERFACE):
            self.signals.put_nowait((message.member, message.body))

    async def start_tray(self, *arguments, env=None):
        tray = await Tray.start(env or self.env, *arguments)
        self.trays.append(tray)
        return tray

    async def start_watcher_now(self):
        self.watcher_bus = await asyncio.wait_for(MessageBus(bus_address=self.address).connect(), LIMIT)
        self.watcher = Watcher()
        self.watcher_bus.export("/StatusNotifierWatcher", self.watcher)
        await asyncio.wait_for(self.watcher_bus.request_name(WATCHER_NAME), LIMIT)

    async def registration(self):
        return await asyncio.wait_for(self.watcher.registered.get(), LIMIT)

    async def item(self, member, signature="", body=()):
        return await call(self.host, self.item_name, "/StatusNotifierItem", ITEM_INTERFACE, member, signature, body)

    async def menu(self, member, signature="", body=()):
        return await call(self.host, self.item_name, "/MenuBar", MENU_INTERFACE, member, signature, body)

    async def properties(self, path, interface):
        values = await call(self.host, self.item_name, path, "org.freedesktop.DBus.Properties", "GetAll", "s",
                            [interface])
        return {name: (variant.signature, variant.value) for name, variant in values[0].items()}

    async def settle(self):
        """Every signal the program sent before it answers a call that follows them."""
        await call(self.host, self.item_name, "/MenuBar", "org.freedesktop.DBus.Peer", "Ping")
        # The reply resolves after the signals before it were handed to the handler.
        await asyncio.sleep(0)
        found = []
        while not self.signals.empty():
            found.append(self.signals.get_nowait())
        return found

    async def layout(self, parent=0, depth=-1, names=()):
        revision, node = await self.menu("GetLayout", "iias", [parent, depth, list(names)])
        return (revision, node)

    async def ids_by_label(self):
        """Each menu element's label (or type) and its properties, keyed by its wire id."""
        _, root = await self.layout()
        found = {}

        def walk(node):
            for child in node[2]:
                found[child.value[0]] = child.value[1]
                walk(child.value)
        walk(root)
        return {props["label"].value if "label" in props else f"{props['type'].value}:{wire_id}": wire_id
                for wire_id, props in found.items()}

    async def click(self, wire_id, event="clicked"):
        await self.menu("Event", "isvu", [wire_id, event, Variant("i", 0), 0])


class ItemTest(TrayOnPrivateBus):

    async def test_registers_its_own_name_and_serves_every_property(self):
        self.assertEqual(await self.registration(), self.item_name)
        pid = (await call(self.host, *BUS, "GetConnectionUnixProcessID", "s", [self.item_name]))[0]
        self.assertEqual(pid, self.tray.process.pid)

        stopped = argb(status_rgba("stopped"))
        self.assertEqual(await self.properties("/StatusNotifierItem", ITEM_INTERFACE), {
            "Category": ("s", "ApplicationStatus"),
            "Id": ("s", "quillmere"),
            "Title": ("s", "Quillmere"),
            "Status": ("s", "Active"),
            "WindowId": ("i", 0),
            "IconThemePath": ("s", ""),
            "Menu": ("o", "/MenuBar"),
            "ItemIsMenu": ("b", True),
            "IconName": ("s", ""),
            "IconPixmap": ("a(iiay)", [[32, 32, stopped]]),
            "OverlayIconName": ("s", ""),
            "OverlayIconPixmap": ("a(iiay)", []),
            "AttentionIconName": ("s", ""),
            "AttentionIconPixmap": ("a(iiay)", []),
            "AttentionMovieName": ("s", ""),
            "ToolTip": ("(sa(iiay)ss)", ["", [], STARTING_TOOLTIP, ""]),
        })
        self.assertEqual(await self.properties("/MenuBar", MENU_INTERFACE), {
            "Version": ("u", 3), "TextDirection": ("s", "ltr"), "Status": ("s", "normal"), "IconThemePath": ("as", []),
        })
        # The methods a host calls on a click are there and answer.
        for member in ("Activate", "SecondaryActivate", "ContextMenu"):
            self.assertEqual(await self.item(member, "ii", [10, 10]), [])
        self.assertEqual(await self.item("Scroll", "is", [1, "vertical"]), [])
        # Before any state the menu is empty.
        revision, root = await self.layout()
        self.assertEqual(root, [0, {"children-display": Variant("s", "submenu")}, []])
        self.assertEqual(await self.settle(), [])

    async def test_icon_pixmap_is_the_status_image_and_new_icon_comes_only_on_a_change(self):
        # The same picture as at start: no NewIcon.
        await self.tray.apply(state("stopped", "stopped"))
        self.assertNotIn(("NewIcon", []), await self.settle())
        previous = "stopped"
        for icon_status in ["ready", "ready", "busy", "partial", "suspended", "stopped", "busy"]:
            await self.tray.apply(state("ready", icon_status))
            signals = [signal for signal in await self.settle() if signal[0] != "NewToolTip"]
            expected = [] if icon_status == previous else [("NewIcon", [])]
            self.assertEqual(signals, expected, icon_status)
            pixmaps = (await call(self.host, self.item_name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                  "Get", "ss", [ITEM_INTERFACE, "IconPixmap"]))[0]
            self.assertEqual(pixmaps.value, [[32, 32, argb(status_rgba(icon_status))]], icon_status)
            previous = icon_status

    async def test_tooltip_is_the_fitted_text_and_new_tool_tip_comes_only_on_a_change(self):
        async def tooltip():
            value = (await self.properties("/StatusNotifierItem", ITEM_INTERFACE))["ToolTip"][1]
            self.assertEqual([value[0], value[1], value[3]], ["", [], ""])
            return value[2]

        cases = [
            (STARTING_TOOLTIP, STARTING_TOOLTIP, False),
            ("Quillmere \u00b7 ready", "Quillmere \u00b7 ready", True),
            ("Quillmere \u00b7 ready", "Quillmere \u00b7 ready", False),
            # 110 characters outside the Basic Multilingual Plane (220 UTF-16 units): whole.
            ("\U0001F600" * 110, "\U0001F600" * 110, True),
            ("x" * 111, "x" * 109 + "\u2026", True),
            ("", "", True),
        ]
        for sent, shown, changed in cases:
            await self.tray.apply(state(tooltip=sent))
            signals = [signal for signal in await self.settle() if signal[0] == "NewToolTip"]
            self.assertEqual(signals, [("NewToolTip", [])] if changed else [], sent[:20])
            self.assertEqual(await tooltip(), shown)


class MenuTest(TrayOnPrivateBus):

    async def test_layout_shows_the_state(self):
        long_text = "L" * 70
        menu = FULL_MENU + [item("long", long_text, "long")]
        await self.tray.apply(state(menu=menu))
        revision, root = await self.layout()
        self.assertEqual(root[0], 0)
        self.assertEqual(root[1], {"children-display": Variant("s", "submenu")})

        def shape(node):
            wire_id, props, children = node
            self.assertGreater(wire_id, 0)
            return ({name: value.value for name, value in props.items()}, [shape(c.value) for c in children])

        self.assertEqual([shape(c.value) for c in root[2]], [
            ({"label": "Open__logs", "enabled": True}, []),
            ({"label": "No action", "enabled": True}, []),
            ({"label": "Off", "enabled": False}, []),
            ({"type": "separator"}, []),
            ({"label": "More", "enabled": True, "children-display": "submenu"}, [
                ({"label": "About", "enabled": True}, []),
                ({"type": "separator"}, []),
                ({"label": "Child off", "enabled": False}, []),
            ]),
            ({"label": "Locked", "enabled": False, "children-display": "submenu"}, [
                ({"label": "Hidden", "enabled": True}, []),
            ]),
            ({"label": "L" * 63 + "\u2026", "enabled": True}, []),
        ])
        ids = [c.value[0] for c in root[2]] + [c.value[0] for c in root[2][4].value[2]]
        self.assertEqual(len(set(ids)), len(ids), "ids are unique")

        more = root[2][4].value[0]
        # Depth and property names limit the answer.
        self.assertEqual(await self.layout(more, 0, ["label"]), (revision, [more, {"label": Variant("s", "More")}, []]))
        _, shallow = await self.layout(0, 1)
        self.assertEqual(shallow[2][4].value[2], [])
        self.assertEqual(len((await self.layout(more, 1))[1][2]), 3)
        # The other ways to read properties agree.
        about = root[2][4].value[2][0].value[0]
        self.assertEqual(await self.menu("GetGroupProperties", "aias", [[about, more], ["label"]]),
                         [[[about, {"label": Variant("s", "About")}], [more, {"label": Variant("s", "More")}]]])
        self.assertEqual((await self.menu("GetProperty", "is", [about, "enabled"]))[0], Variant("b", True))
        self.assertEqual(await self.menu("AboutToShow", "i", [0]), [False])
        self.assertEqual(await self.menu("AboutToShowGroup", "ai", [[0, more, 999999]]), [[], [999999]])
        for member, signature, body in [("GetLayout", "iias", [999999, -1, []]), ("GetProperty", "is", [999999, "label"]),
                                        ("AboutToShow", "i", [999999])]:
            with self.assertRaises(CallFailed, msg=member):
                await self.menu(member, signature, body)

    async def test_a_change_of_texts_and_enabled_states_updates_items_in_place(self):
        menu = [item("logs", "Open logs", "logs"), submenu("more", "More", [item("about", "About", "about")])]
        await self.tray.apply(state(menu=menu))
        await self.settle()
        revision, _ = await self.layout()
        ids = await self.ids_by_label()

        await self.tray.apply(state(menu=menu))
        self.assertEqual(await self.settle(), [], "the same state changes nothing")

        changed = [item("logs", "Show_logs", "logs", enabled=False),
                   submenu("more", "More", [item("about", "About Quillmere", "about")])]
        await self.tray.apply(state(menu=changed))
        signals = await self.settle()
        self.assertEqual(len(signals), 1, signals)
        member, (updated, removed) = signals[0]
        self.assertEqual(member, "ItemsPropertiesUpdated")
        self.assertEqual(removed, [])
        self.assertEqual(sorted((wire_id, {k: v.value for k, v in props.items()}) for wire_id, props in updated),
                         sorted([(ids["Open logs"], {"label": "Show__logs", "enabled": False}),
                                 (ids["About"], {"label": "About Quillmere", "enabled": True})]))
        new_revision, _ = await self.layout()
        self.assertEqual(new_revision, revision)
        self.assertEqual(set((await self.ids_by_label()).values()), set(ids.values()), "the same elements")

    async def test_a_new_shape_rebuilds_the_menu_with_a_new_revision(self):
        await self.tray.apply(state(menu=[item("logs", "Open logs", "logs")]))
        await self.settle()
        revision, _ = await self.layout()
        old = await self.ids_by_label()

        await self.tray.apply(state(menu=[item("logs", "Open logs", "logs"), separator("sep"),
                                          item("about", "About", "about")]))
        signals = await self.settle()
        new_revision, _ = await self.layout()
        self.assertGreater(new_revision, revision)
        self.assertEqual(signals, [("LayoutUpdated", [new_revision, 0])])
        new = await self.ids_by_label()
        self.assertEqual(sorted(label.split(":")[0] for label in new), ["About", "Open logs", "separator"])
        self.assertTrue(set(old.values()).isdisjoint(new.values()), "a rebuilt menu has new elements")
        # An element of the replaced menu is gone.
        with self.assertRaises(CallFailed):
            await self.click(old["Open logs"])
        await self.click(new["Open logs"])
        self.assertEqual(await self.tray.line(), {"action": "logs", "event": "menu"})

    async def test_clicked_chooses_only_enabled_items_with_an_action(self):
        await self.tray.apply(state(menu=FULL_MENU))
        ids = await self.ids_by_label()
        for label, action in [("Open__logs", "logs"), ("About", "about")]:
            await self.click(ids[label])
            self.assertEqual(await self.tray.line(), {"action": action, "event": "menu"}, label)

        separators = [wire_id for label, wire_id in ids.items() if label.startswith("separator:")]
        nothing = [ids["No action"], ids["Off"], ids["More"], ids["Locked"], ids["Hidden"], ids["Child off"], 0]
        for wire_id in nothing + separators:
            await self.click(wire_id)
        # Other events on a good item choose nothing either.
        for event in ("hovered", "opened", "closed"):
            await self.click(ids["Open__logs"], event)
        with self.assertRaises(CallFailed):
            await self.click(999999)
        # Nothing was written: the next line answers the next state (the same menu).
        await self.tray.apply(state("busy", menu=FULL_MENU))

        # EventGroup: the known ids are handled, the unknown ones reported.
        errors = await self.menu("EventGroup", "a(isvu)", [[[ids["Open__logs"], "clicked", Variant("i", 0), 0],
                                                            [999999, "clicked", Variant("i", 0), 0]]])
        self.assertEqual(errors, [[999999]])
        self.assertEqual(await self.tray.line(), {"action": "logs", "event": "menu"})
        with self.assertRaises(CallFailed):
            await self.menu("EventGroup", "a(isvu)", [[[999999, "clicked", Variant("i", 0), 0]]])

        status, rest, errors_text = await self.tray.finish()
        self.assertEqual((status, rest, errors_text), (0, b"", ""))


class WatcherTest(TrayOnPrivateBus):

    async def test_registers_again_whenever_the_watcher_comes_back(self):
        self.assertEqual(await self.registration(), self.item_name)
        for _ in range(2):
            self.watcher_bus.disconnect()
            await self.watcher_bus.wait_for_disconnect()
            await self.start_watcher_now()
            self.assertEqual(await self.registration(), self.item_name)


class LateWatcherTest(TrayOnPrivateBus):
    start_watcher = False

    async def test_runs_without_a_watcher_and_registers_when_one_appears(self):
        await self.tray.apply(state())
        await self.start_watcher_now()
        self.assertEqual(await self.registration(), self.item_name)
        await self.tray.apply(state("busy"))


class LifeTest(TrayOnPrivateBus):

    async def name_has_owner(self, name):
        return (await call(self.host, *BUS, "NameHasOwner", "s", [name]))[0]

    async def test_end_of_input_removes_the_item_and_exits_zero(self):
        await self.tray.apply(state())
        status, rest, errors = await self.tray.finish()
        self.assertEqual((status, rest, errors), (0, b"", ""))
        self.assertFalse(await self.name_has_owner(self.item_name))
        self.assertFalse(await self.name_has_owner(self.item_owner))

    async def test_a_second_start_with_the_same_identity_is_a_duplicate(self):
        names_before = set((await call(self.host, *BUS, "ListNames"))[0])
        for arguments in ([], ["--smoke"]):
            second = await self.start_tray(*arguments)
            status, output, errors = await second.finish()
            self.assertEqual((status, output, errors), (0, b'{"event":"duplicate"}\n', ""))
        self.assertEqual(set((await call(self.host, *BUS, "ListNames"))[0]), names_before, "no second item")
        await self.tray.apply(state("busy"))

    async def test_the_guard_lives_in_a_private_temporary_folder_without_a_runtime_folder(self):
        env = dict(self.env, QUILLMERE_TRAY_INSTANCE_ID=secrets.token_hex(32))
        del env["XDG_RUNTIME_DIR"]
        first = await self.start_tray(env=env)
        self.assertEqual(await first.line(), {"event": "ready"})
        folder = f"/tmp/quillmere-{os.getuid()}"
        self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
        self.assertTrue(os.path.exists(f"{folder}/Quillmere.Tray.{env['QUILLMERE_TRAY_INSTANCE_ID']}.lock"))
        second = await self.start_tray(env=env)
        self.assertEqual(await second.finish(), (0, b'{"event":"duplicate"}\n', ""))
        self.assertEqual((await first.finish())[0], 0)
        os.remove(f"{folder}/Quillmere.Tray.{env['QUILLMERE_TRAY_INSTANCE_ID']}.lock")

    async def test_start_up_failures(self):
        identity_message = ("Start the native tray through the Quillmere controller; its local instance identity "
                            "is missing or invalid\n")
        for identity in ["", "A" * 64, "0" * 63, "../" + "0" * 61]:
            tray = await self.start_tray(env=dict(self.env, QUILLMERE_TRAY_INSTANCE_ID=identity))
            self.assertEqual(await tray.finish(), (1, b"", identity_message), identity)

        missing = os.path.join(self.runtime, "missing")
        tray = await self.start_tray(env=dict(self.env, XDG_RUNTIME_DIR=missing))
        self.assertEqual(await tray.finish(), (1, b"", "Quillmere tray single-instance guard failed: "
                                                         "No such file or directory (os error 2)\n"))

        # No session bus: neither an address nor a socket in the runtime folder.
        env = dict(self.env, QUILLMERE_TRAY_INSTANCE_ID=secrets.token_hex(32))
        del env["DBUS_SESSION_BUS_ADDRESS"]
        tray = await self.start_tray(env=env)
        status, output, errors = await tray.finish()
        self.assertNotIn(status, (0, 1))
        self.assertEqual(output, b"")
        self.assertIn("create tray icon: cannot connect to the session D-Bus", errors)

    async def test_losing_the_bus_ends_the_program_with_status_one(self):
        await self.tray.apply(state())
        self.daemon.kill()
        self.daemon.wait()
        status = await asyncio.wait_for(self.tray.process.wait(), LIMIT)
        self.assertEqual(status, 1)

    async def test_sleeps_without_wake_ups_while_idle(self):
        await self.tray.apply(state())
        await self.settle()
        # The reply to settle's call leaves the program before it has gone back to sleep;
        # give it that moment, so that only a wake-up with nothing to do counts.
        await asyncio.sleep(0.2)
        path = f"/proc/{self.tray.process.pid}/task/{self.tray.process.pid}/status"

        def switches():
            with open(path) as status:
                return [line for line in status if "ctxt_switches" in line]
        before = switches()
        await asyncio.sleep(1.0)
        self.assertEqual(switches(), before, "the main thread woke up with nothing to do")


if __name__ == "__main__":
    if not TRAY or not STATUS_PIXELS:
        raise SystemExit("set QUILL_TRAY and QUILL_STATUS_PIXELS")
    unittest.main(verbosity=2)
