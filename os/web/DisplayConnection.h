// os::web::watchDisplayConnection: the web engine's connection to its X
// display, watched (internal to os/web; Xlib stays in DisplayConnection.cpp,
// whose headers define macros such as None, Bool and Status).
#pragma once

namespace os::web {

// Main thread, after GTK has opened its display. From now on a failure of
// that connection (the server ended, or the connection broke) calls
// `onLost` with the errno of the failure, on the thread that used the
// connection (the main thread), instead of GTK's handler, which ends the
// process at once with status 1. When `onLost` returns the process goes on,
// the connection marked dead: its calls fail from then on.
void watchDisplayConnection(void (*onLost)(int ioErrno));

}  // namespace os::web
