// Installing the X11 services as the platform's.
#include <X11/Xlib.h>

#include "platform/x11/x11.h"

namespace rt {

void install_x11_platform() {
  // The message box may be shown from any thread while the window's thread
  // runs its event loop; Xlib must know before its first connection.
  XInitThreads();
  set_alert_function(x11_show_alert);
  set_key_state_function(x11_query_key_states);
}


}  // namespace rt
