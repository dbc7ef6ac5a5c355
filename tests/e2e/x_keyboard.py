"""Real keyboard input on an X display through the XTEST extension (libXtst, via ctypes).

The keys travel the same way as a user's: X server, GDK, the GTK window's accelerators, then
the focused widget. WebDriver's own key actions are delivered to the web view directly and
never reach the window's menu accelerators.
"""

import ctypes
import ctypes.util


class XKeyboard:
    def __init__(self, display_name):
        x11_path = ctypes.util.find_library("X11") or "libX11.so.6"
        xtst_path = ctypes.util.find_library("Xtst") or "libXtst.so.6"
        try:
            self.x11 = ctypes.CDLL(x11_path)
            self.xtst = ctypes.CDLL(xtst_path)
        except OSError as error:
            raise RuntimeError(f"libX11 or libXtst cannot be loaded: {error}") from None
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open X display {display_name}")

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def move_pointer(self, x, y):
        """Without a window manager the keyboard follows the pointer: point into the window."""
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XSync(self.display, 0)

    def _keycode(self, name):
        keysym = self.x11.XStringToKeysym(name.encode())
        code = self.x11.XKeysymToKeycode(self.display, keysym) if keysym else 0
        if not code:
            raise ValueError(f"no key for {name!r} on this display")
        return code

    def press(self, *names):
        """Presses the keys in order ("Control_L", "Shift_L", "n") and lets go in reverse."""
        codes = [self._keycode(name) for name in names]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
