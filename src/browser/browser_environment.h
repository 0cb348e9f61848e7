#pragma once
// What Qt WebEngine needs from the process before the application object exists.

namespace kopirel {

// Call first thing in main(), before the Q(Gui)Application is constructed. Switches the Chromium
// sandbox off when the process runs as root (Qt WebEngine refuses to start otherwise), turns
// background networking, component updates and sync off in QTWEBENGINE_CHROMIUM_FLAGS (keeping
// flags already set there), and lets WebEngine share OpenGL contexts as it expects.
void prepareBrowserEnvironment();

}  // namespace kopirel
