#pragma once
// What Qt WebEngine needs from the process before the application object exists.

namespace kopirel {

// Call first thing in main(), before the Q(Gui)Application is constructed. Switches the Chromium
// sandbox off when the process runs as root (Qt WebEngine refuses to start otherwise) and turns
// background networking, component updates and sync off in QTWEBENGINE_CHROMIUM_FLAGS (keeping
// flags already set there). Loads nothing: Qt WebEngine and the OpenGL context it shares come
// with the browser module (browser/browser_module.h).
void prepareBrowserEnvironment();

}  // namespace kopirel
