// The web process's health and the hang watch: see EngineHangWatch.h.

#include "os/web/EngineHangWatch.h"

#include <algorithm>

#include "os/base/Log.h"
#include "os/web/Engine.h"

namespace os::web::enginepage {

HangWatch::~HangWatch() { stop(); }

void HangWatch::processEnded() {
  terminated_ = true;
  ++processRun_;
  panelsOpen_ = 0;
  stop();
}

void HangWatch::stop() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

void HangWatch::watch() {
  if (!view_ || webkit_web_view_get_is_web_process_responsive(view_) || panelsOpen_ > 0 ||
      terminated_) {
    stop();
    return;
  }
  if (timer_) return;
  double seconds = engineLimits().unresponsiveTimeout;
  auto ms = static_cast<guint>(std::clamp(seconds * 1000, 1.0, 1e9));
  timer_ = g_timeout_add(ms, &HangWatch::onTimeout, this);
}

gboolean HangWatch::onTimeout(gpointer data) {
  auto* self = static_cast<HangWatch*>(data);
  self->timer_ = 0;
  if (webkit_web_view_get_is_web_process_responsive(self->view_) || self->panelsOpen_ > 0 ||
      self->terminated_) {
    return G_SOURCE_REMOVE;
  }
  os::log(
      "web engine: the page's web process has not answered the engine for %.1f s; it is "
      "ended",
      engineLimits().unresponsiveTimeout);
  webkit_web_view_terminate_web_process(self->view_);
  return G_SOURCE_REMOVE;
}

// The engine times its web process's answers to input only, and WebKitGTK
// 4.1 has no call that starts that check unseen by the page: an input event
// does (the release of a Shift key, which the page's keyup listeners
// receive); an answer missing for a few seconds makes the engine report the
// process unresponsive. So it is sent only for an evaluation the page left
// unanswered for the host's long bound (EnginePage's onEvaluationCheck).
void HangWatch::askEngineWhetherThePageAnswers() {
  if (!view_ || panelsOpen_ > 0 || terminated_) return;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view_));
  if (!window) return;
  GdkEvent* event = gdk_event_new(GDK_KEY_RELEASE);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.keyval = GDK_KEY_Shift_L;
  event->key.time = GDK_CURRENT_TIME;
  if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(view_)))) {
    if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat)) gdk_event_set_device(event, keyboard);
  }
  gtk_widget_event(GTK_WIDGET(view_), event);
  gdk_event_free(event);
}

void HangWatch::panelOpened() {
  ++panelsOpen_;
  watch();
}

void HangWatch::panelClosed(std::uint64_t run) {
  if (run != processRun_ || panelsOpen_ <= 0) return;
  --panelsOpen_;
  watch();
}

}  // namespace os::web::enginepage
