#!/usr/bin/env python3
"""Start-up of the real obx-collector: from launch to the window's first paint on a private X server.

Each run starts the program with a fresh home, then watches the X server until a top-level window
titled "Corvantide Obrexa Collector" is mapped and its pixels are no longer the black root behind
it. Prints every run and the median; the target is 300 ms.

usage: collector_startup.py OBX_COLLECTOR [RUNS]
"""
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TITLE = b"Corvantide Obrexa Collector"


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def load_xlib():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                ctypes.POINTER(ctypes.c_uint)]
    xlib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
    xlib.XGetImage.restype = ctypes.c_void_p
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                               ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XGetPixel.restype = ctypes.c_ulong
    xlib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    return xlib


def collector_window(xlib, display, root):
    parent, root_back = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not xlib.XQueryTree(display, root, ctypes.byref(root_back), ctypes.byref(parent), ctypes.byref(children),
                           ctypes.byref(count)):
        return None
    found = None
    for index in range(count.value):
        name = ctypes.c_char_p()
        if xlib.XFetchName(display, children[index], ctypes.byref(name)) and name.value == TITLE:
            found = children[index]
        if name:
            xlib.XFree(name)
    if children:
        xlib.XFree(children)
    return found


def painted(xlib, display, root, window):
    attributes = WindowAttributes()
    if not xlib.XGetWindowAttributes(display, window, ctypes.byref(attributes)) or attributes.map_state != 2:
        return False
    # A point in the header, which the window paints in its own background colour.
    image = xlib.XGetImage(display, root, attributes.x + 300, attributes.y + 60, 1, 1, 0xFFFFFFFF, 2)
    if not image:
        return False
    pixel = xlib.XGetPixel(image, 0, 0)
    return pixel & 0xFFFFFF != 0


def one_run(xlib, display, root, collector, scratch):
    home = os.path.join(scratch, "home")
    runtime = os.path.join(scratch, "runtime")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "Downloads"))
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    environment = dict(os.environ, HOME=home, TMPDIR=scratch, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
                       DBUS_SESSION_BUS_ADDRESS="disabled:")
    started = time.perf_counter()
    process = subprocess.Popen([collector], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.perf_counter() - started < 30:
            window = collector_window(xlib, display, root)
            if window and painted(xlib, display, root, window):
                return (time.perf_counter() - started) * 1000
            time.sleep(0.001)
        raise SystemExit("the window was not painted within 30 seconds")
    finally:
        process.terminate()
        process.wait()


def main():
    collector = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    scratch = tempfile.mkdtemp()
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                               "-br"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    number = os.read(read, 16).decode().strip()
    os.environ["DISPLAY"] = ":" + number
    try:
        xlib = load_xlib()
        display = xlib.XOpenDisplay(os.environ["DISPLAY"].encode())
        root = xlib.XDefaultRootWindow(display)
        # The first launch warms the file cache and is not counted.
        one_run(xlib, display, root, collector, scratch)
        times = [one_run(xlib, display, root, collector, scratch) for _ in range(runs)]
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(scratch, ignore_errors=True)
    for index, milliseconds in enumerate(times, 1):
        print(f"run {index}: {milliseconds:.0f} ms")
    median = statistics.median(times)
    print(f"launch to first paint: median {median:.0f} ms, best {min(times):.0f} ms, worst {max(times):.0f} ms "
          f"over {runs} runs (target 300 ms)")


if __name__ == "__main__":
    main()
