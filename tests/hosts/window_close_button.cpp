// The close button, as a window manager passes it on: a WM_DELETE_WINDOW message to the window.
// Apart from the tests, so that Xlib's macros meet no other header.
#include <X11/Xlib.h>

#include <string>

namespace tolv {

bool PressCloseButton(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
  XCloseDisplay(d);  // sends it
  return sent;
}

}  // namespace tolv
