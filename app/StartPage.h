// The stand-in of the game's start page that scripts/run.sh serves in both
// modes (gamehost_servers, gamehost_road): a page titled "游戏" that defines
// the bridge functions the real page defines.
#pragma once

inline constexpr const char* kStartPageTitle = "游戏";
inline constexpr const char* kStartPage = R"(<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>游戏</title></head>
<body>
<script>
function CallbackFromIOS(text) { console.log(text); }
function send(action, data) {
  window.webkit.messageHandlers.eventComplete.postMessage(
      JSON.stringify({action: action, data: data || {}}));
}
</script>
</body>
</html>
)";
