#include "os/web/DisplayConnection.h"

#include <gdk/gdkx.h>

#include <cerrno>

namespace os::web {

namespace {

void (*gOnLost)(int) = nullptr;

// Xlib calls this first when a connection fails; GTK's own handler ends the
// process there. This one only returns: the exit handler below decides.
int onIOError(Display*) { return 0; }

// Xlib's last word on a failed connection: when it returns, Xlib marks the
// connection dead and the process goes on.
void onIOErrorExit(Display*, void*) {
  const int ioErrno = errno;
  if (gOnLost) gOnLost(ioErrno);
}

}  // namespace

void watchDisplayConnection(void (*onLost)(int ioErrno)) {
  gOnLost = onLost;
  XSetIOErrorHandler(onIOError);
  XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(gdk_display_get_default()), onIOErrorExit,
                         nullptr);
}

}  // namespace os::web
